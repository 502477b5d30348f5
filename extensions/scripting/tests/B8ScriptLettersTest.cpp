// Letters beyond Windows-1252 at the entry points of scripts: typed in the
// script window, sent over the script server, and handed to the map data.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextBlock>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <stdlib.h>

#include "extensions/scripting/B8ClassScriptEngine.h"
#include "extensions/scripting/B8ClassScriptTCPServer.h"
#include "extensions/scripting/B8GuiScriptForm.h"
#include "foundation/net/QTCPClient.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8UserQMO.h"
#include "display/render/B8ControlerRenderData.h"
#include "platform/core/CodePage.h"
#include "platform/core/GuiThreadCall.h"

namespace script_letters {

// Turns the UTF-8 of this source into the program's own text, the form that the engine and the
// trees take. Letters outside the code page must survive this and the way back through U.
std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
// The way back, for comparing with the UTF-8 literals and for readable failure messages.
std::string U(const std::string& program) { return platform::Cp1252ToUtf8(program); }

// Declares the test's thread to be the GUI thread and runs calls still queued, so that nothing
// left from an earlier test runs in the middle of this one.
struct ScriptLetters : ::testing::Test {
    void SetUp() override {
        platform::SetGuiThread();
        platform::RunGuiThreadCalls();
        TB8ClassScriptEngine::Instance()->TimeStamp = [] { return std::string("T"); };
    }
    void TearDown() override { TB8ClassScriptEngine::ReleaseInstance(); }
};

// The texts of the table: kept whole through the run and into the log.
const char* const kNames[] = {"Whangārei", "Ōtaki", "Tāmaki Makaurau", "Māngere Bridge", "日本", "Ωμέγα", "Crème"};


// StrToInt fails on each name and quotes it in its message. Finding the name in the log therefore
// proves that it came whole through the editor, the engine and the error text.
TEST_F(ScriptLetters, TheWindowKeepsTypedLettersInTheLogAndPutsTheCaretOnTheError) {
    TB8GuiScriptForm form;
    for (const char* name : kNames) {
        // The window adds to its log from run to run, so it is emptied to leave just this name's
        // lines for the check and the failure message.
        form.MemoLog->clear();
        form.MemoScript->setPlainText(QString::fromUtf8("var I: Integer;\nbegin\n  I := StrToInt('") +
                                      QString::fromUtf8(name) + "');\nend.");
        form.ButtonRunScriptClick();
        const QString log = form.MemoLog->toPlainText();
        EXPECT_TRUE(log.contains(QString::fromUtf8("'") + QString::fromUtf8(name) + "' is not a valid integer value"))
            << name << ": " << log.toStdString();
    }
    // A compile error after held letters: the caret lands on it, in the
    // window's characters (a letter beyond the first plane is two of them).
    struct Row {
        const char* line;
        int column; // of the ';' the compiler stops at
    };
    // Columns count from 0. In the first row the opening quote is at 7, the five letters at 8 to
    // 12, the closing quote at 13 and the ';' at 17. In the third row the musical sign fills 8 and
    // 9, so x is at 10 and the ';' at 15.
    const Row rows[] = {{"  I := 'Ōtaki' + ;", 17}, {"  I := '日本' + ;", 14}, {"  I := '𝄞x' + ;", 15}, {"  I := 'Crème' + ;", 17}};
    for (const auto& row : rows) {
        form.MemoScript->setPlainText(QString::fromUtf8("var I: String;\nbegin\n") + QString::fromUtf8(row.line) +
                                      "\nend.");
        form.ButtonRunScriptClick();
        // Block 2 is the third line, after the var line and begin.
        EXPECT_EQ(form.MemoScript->textCursor().blockNumber(), 2) << row.line;
        EXPECT_EQ(form.MemoScript->textCursor().positionInBlock(), row.column) << row.line;
    }
}

TEST_F(ScriptLetters, TheServerRunsHeldLettersAndAnswersThemInTheLog) {
    char tmpl[] = "/tmp/scriptlettersXXXXXX";
    // mkdtemp replaces the X characters in the array itself, so the template has to be writable
    // and not a literal.
    const std::string dir = mkdtemp(tmpl);
    {
        // Port 0 lets the system choose a free port, which GetPort then tells. The inner block
        // destroys the server before its token directory is removed.
        TB8ClassScriptTCPServer server(0);
        server.TokenFile = dir + "/script-server.token";
        server.RunScript = [&](const TQStringList& script, TQStringList& log) {
            // These scripts fail at run time, so this answers false, yet the log with the quoted
            // name must still reach the client.
            return TB8ClassScriptEngine::Instance()->RunScript(script, log, true) == 0;
        };
        server.SetActive(true);
        for (const char* name : kNames) {
            // The request carries the program's own text, as the window gives it.
            const std::string script = P(std::string("var I: Integer;\r\nbegin\r\n  I := StrToInt('") + name + "');\r\nend.");
            std::string reply;
            std::atomic<bool> done{false};
            // The request runs in a thread of its own, since this thread has to carry out the
            // script that the server hands to the GUI thread.
            std::thread client([&] {
                TQTCPClient c("127.0.0.1", server.GetPort());
                c.OnData = [&](TQTCPClient*, int32_t, const std::string& d) { reply = d; };
                int32_t argument = cScriptRequestArgument;
                // An exception leaving a thread's function would end the whole program. Caught
                // here, a failure shows as a missing reply in the check below.
                try {
                    c.RequestEx(argument, cQTCPTaggedDataStreamQuery, &script, server.Token());
                } catch (...) {
                }
                // Set last and after a failure too, so the loop below can end in both cases.
                done = true;
            });
            // Joining at once would block, as the client waits for a script that only this loop
            // can run. The bound lets a stuck request leave the loop after about 20 seconds of
            // sleeping.
            for (int i = 0; i < 100000 && !done; ++i)
                if (platform::RunGuiThreadCalls() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            // After the join the client thread no longer writes to reply, so it can be read.
            client.join();
            EXPECT_NE(U(reply).find(std::string("'") + name + "' is not a valid integer value"), std::string::npos)
                << name << ": " << U(reply);
        }
        server.SetActive(false);
    }
    std::filesystem::remove_all(dir);
}

// Follows the names from a script's text into the trees and from a marker back into a script,
// where Copy and Length must count letters and not bytes.
TEST_F(ScriptLetters, NamesAScriptGivesReachTheMapDataWhole) {
    auto shapes = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto markers = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    TB8ControlerDataAccess::Instance()->UserObjectsRoot = shapes.get();
    TB8ControlerRenderData::Instance()->MapMarkersRoot = markers.get();
    auto* marker = dynamic_cast<TB8MapMarker*>(markers->AddChildOfClass(&TB8MapMarker::StaticClass()));
    marker->SetObjectID(5);
    marker->SetDisplayName(P("Ōtaki"));
    // The trees are not emptied between names. GetFolder(7) makes the folder in the first round
    // and finds it in the later ones, so child 0 stays the same item and is renamed.
    for (const char* name : kNames) {
        const TQStringList script = {
            "var F: TSCBrakonUserMapDataFolder; M: TSCBrakonMapMarker; N: String;", "begin",
            P(std::string("  N := '") + name + "';"),
            "  F := BRAKONDATA.USERSHAPES.GetFolder(7); F.FOLDERNAME := N;",
            "  F.GetLayer(8).LAYERNAME := Copy(N, 2, 3);",
            // The marker's own name, read by the script, counted in letters.
            "  M := BRAKONDATA.MARKERS.FindMarker(5); M.MARKERTEXT := M.MARKERNAME + IntToStr(Length(M.MARKERNAME));",
            "end."};
        TQStringList log;
        ASSERT_EQ(TB8ClassScriptEngine::Instance()->RunScript(script, log, true), 0) << name;
        auto* folder = dynamic_cast<TB8UserQMOFolder*>(shapes->GetChild(0));
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(U(folder->GetDisplayName()), name);
        // As UTF-32 each letter is one element, so substr can serve as the measure for the
        // script's Copy.
        const std::u32string letters = QString::fromUtf8(name).toStdU32String();
        // Copy counts from 1 and substr from 0, so Copy(N, 2, 3) matches substr(1, 3): "Ōtaki"
        // gives "tak". Where fewer letters are left, both stop at the end, so "日本" gives "本".
        EXPECT_EQ(U(folder->GetChild(0)->GetDisplayName()),
                  QString::fromStdU32String(letters.substr(1, 3)).toStdString())
            << name;
        // The length is 5 letters, although the UTF-8 form of the name has 6 bytes.
        EXPECT_EQ(U(marker->GetText()), "Ōtaki5");
    }
    // The singletons hold plain pointers, which have to go before the two local trees are
    // destroyed.
    TB8ControlerDataAccess::Instance()->UserObjectsRoot = nullptr;
    TB8ControlerRenderData::Instance()->MapMarkersRoot = nullptr;
}

} // namespace script_letters
