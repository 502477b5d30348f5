/*
 * Tests the encumbrance data and the legend viewer against real files in a temporary folder. The
 * fixture installs a locator that sends "DCDB" lookups to that folder, so a test decides what the
 * loader finds by calling Write, or by not calling it. Dialogs, message boxes and the opening of
 * files are replaced by hooks that record what they were given. Several of these hooks are global
 * and capture a test's local variables by reference, so each such test has to remove them before
 * it ends.
 */
#include "places/cadastral/B8ControlerEncumbranceData.h"

#include <gtest/gtest.h>

#include <QTextBrowser>
#include <QWidget>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QControlerIO.h"
#include "places/cadastral/B8GuiHTMLViewerFm.h"
#include "places/cadastral/tests/support/DcdbFiles.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/FileDialog.h"
#include "shell/B8ControlerIO.h"
#include "shell/sidebar/B8ControlerGUIBase.h"

using namespace dcdbtest;
using testsupport::TempDir;

namespace {

// Sends lookups of the kind "DCDB" to the test folder by bare file name and gives other names back
// unchanged. Folder and name are simply joined, so Folder must end with a separator.
class TDcdbLocator : public TQControlerIO {
public:
    // Static because the fixture sets it before the locator exists, and the factory that creates
    // the locator captures nothing.
    static std::string Folder;
    std::string FindInKindFolder(const std::string& name, bool, const std::string& kind, int) override
    {
        return kind == "DCDB" ? Folder + std::filesystem::path(name).filename().string() : name;
    }
};
std::string TDcdbLocator::Folder;

class Encumbrance : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDcdbLocator::Folder = Dir.Path();
        // An existing locator has to go first, so that the next call creates the one for the test;
        // deleting a null pointer does nothing.
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new TDcdbLocator()); });
    }
    void TearDown() override
    {
        // The shared data object keeps what it loaded, so it is released here; otherwise the next
        // test would meet this one's parcels.
        TB8ControlerEncumbranceData::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
    }
    std::string Write(const EncumbranceFile& f)
    {
        WriteBytes(Dir / "TMDcdbTitle.enc", BuildEncumbrance(f));
        return Dir / "TMDcdbTitle.enc";
    }
    TempDir Dir;
};

// Counts matches by searching again one character after each hit, so overlapping ones count too:
// "aa" occurs twice in "aaa".
int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

} // namespace

TEST_F(Encumbrance, CategoryOfEqualsAPlainScan)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        EncumbranceFile f;
        const int n = 1 + static_cast<int>(rng() % 50);
        int32_t id = -20;
        // Ids rise by 1 to 4 from -20, so they are sorted and unique, have gaps, and start below
        // zero. Categories run from 0 to 255 and cannot be mistaken for -1, the answer for an
        // absent parcel.
        for (int i = 0; i < n; ++i) f.Parcels.push_back({id += 1 + static_cast<int32_t>(rng() % 4), uint8_t(rng())});
        TB8ControlerEncumbranceData data;
        ASSERT_TRUE(data.LoadFrom(Write(f)));
        // Two keys beyond each end are tried as well as every key between, which covers hits, gaps
        // and both edges of the list.
        for (int32_t key = f.Parcels.front().first - 2; key <= f.Parcels.back().first + 2; ++key) {
            int expected = -1;
            for (const auto& [pid, cat] : f.Parcels)
                if (pid == key) expected = cat;
            ASSERT_EQ(data.CategoryOf(key), expected) << "n=" << n << " key=" << key;
        }
        EXPECT_EQ(data.CategoryOf(INT32_MIN), -1);
        EXPECT_EQ(data.CategoryOf(INT32_MAX), -1);
    }
}

TEST_F(Encumbrance, DamagedOrForeignFilesLoadNothing)
{
    auto none = [](Bytes&) {};
    auto keep = [](EncumbranceFile&) {};
    // Header alters the fields before the file is built, Cut alters the finished bytes; each case
    // uses one and leaves the other idle. The file has three parcels, so a count of 100 points
    // past its end.
    const struct {
        const char* What;
        void (*Header)(EncumbranceFile&);
        void (*Cut)(Bytes&);
    } cases[] = {
        {"wrong magic", [](EncumbranceFile& f) { f.Magic = 0x14C92888; }, none},
        {"count past the end", [](EncumbranceFile& f) { f.Count = 100; }, none},
        {"negative count", [](EncumbranceFile& f) { f.Count = -1; }, none},
        {"names past the end", [](EncumbranceFile& f) { f.NamesOffset = 0xFFFFFFFF; }, none},
        {"last name unterminated", keep, [](Bytes& b) { b.pop_back(); }},
        {"too large", keep, [](Bytes& b) { b.resize(30000001, '\0'); }},
        {"header only", keep, [](Bytes& b) { b.resize(23); }},
    };
    for (const auto& c : cases) {
        EncumbranceFile f;
        f.Parcels = {{5, 1}, {9, 2}, {12, 3}};
        c.Header(f);
        Bytes b = BuildEncumbrance(f);
        c.Cut(b);
        WriteBytes(Dir / "TMDcdbTitle.enc", b);
        TB8ControlerEncumbranceData data;
        EXPECT_FALSE(data.LoadFrom(Dir / "TMDcdbTitle.enc")) << c.What;
        // Parcel 9 is in the list written to the file, so -1 shows that a failed load leaves no
        // partial data behind.
        EXPECT_EQ(data.CategoryOf(9), -1) << c.What;
    }
    // Exactly 30,000,000 bytes still loads.
    EncumbranceFile f;
    f.Parcels = {{5, 1}};
    Bytes b = BuildEncumbrance(f);
    // Together with the case of 30000001 bytes above, this fixes the size limit as inclusive. The
    // added zero bytes after the names do not disturb the load.
    b.resize(30000000, '\0');
    WriteBytes(Dir / "TMDcdbTitle.enc", b);
    TB8ControlerEncumbranceData data;
    EXPECT_TRUE(data.LoadFrom(Dir / "TMDcdbTitle.enc"));
    EXPECT_EQ(data.CategoryOf(5), 1);
}

TEST_F(Encumbrance, AFailedLoadAtStartStaysFailedForTheRun)
{
    TB8ControlerEncumbranceData data;
    // No file has been written yet, so this first attempt fails. The object remembers that: the
    // valid file written next does not help it, while a fresh object reads the same file and finds
    // category 7.
    EXPECT_FALSE(data.EnsureLoaded());
    EncumbranceFile f;
    f.Parcels = {{5, 7}};
    Write(f);
    EXPECT_FALSE(data.EnsureLoaded());
    EXPECT_EQ(data.CategoryOf(5), -1);
    TB8ControlerEncumbranceData fresh;
    EXPECT_TRUE(fresh.EnsureLoaded());
    EXPECT_EQ(fresh.CategoryOf(5), 7);
}

TEST_F(Encumbrance, LegendHasTwentyOneRowsAndEscapesNames)
{
    EncumbranceFile f;
    f.Parcels = {{5, 7}};
    Write(f);
    TB8ControlerEncumbranceData* data = TB8ControlerEncumbranceData::Instance();
    data->RegisterMessageHandlers();
    // Read after Post has come back, so the form must outlive the callback; it is not touched
    // again once the data object is released below.
    TB8GuiLegendViewerForm* shown = nullptr;
    data->OnShowModal = [&](TB8GuiLegendViewerForm& form) { shown = &form; };
    // What the map menu's "Encumbrance Legend.." posts.
    TB8ControlerMsg::Instance()->Post(nullptr, {msgShowEncumbranceLegend});
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle().toStdString(), "Brakon Encumbrancee Legend");
    const std::string page = shown->GetSource();
    EXPECT_EQ(CountOf(page, "<tr>"), 21);
    // GetSource holds the raw HTML, so the sign is looked for as "&gt;"; the plain-text checks
    // further down look for ">" itself.
    for (const char* band : {"Encumbrancee with &gt;1000 listed encumbrances", "Encumbrancee with &gt;1 listed encumbrances",
                             "Encumbrancee has 1 listed encumbrance"})
        EXPECT_EQ(CountOf(page, band), 1) << band;
    data->UnregisterMessageHandlers();
    TB8ControlerEncumbranceData::ReleaseInstance();

    // Characters with a meaning in HTML: unescaped, "<NZ>" would be parsed as a tag and not appear
    // as text. Finding the names unchanged in the plain text shows that they were escaped once,
    // not twice.
    f.Names[0] = "Bank & Trust <NZ>";
    f.Names[15] = "Last \"one\"";
    Write(f);
    // A new object, because one that has already loaded would still show the names of the first
    // file.
    TB8ControlerEncumbranceData named;
    TB8GuiLegendViewerForm* form = nullptr;
    named.OnShowModal = [&](TB8GuiLegendViewerForm& fm) { form = &fm; };
    named.ShowLegend();
    ASSERT_NE(form, nullptr);
    const std::string text = form->HTMLViewer->toPlainText().toStdString();
    EXPECT_NE(text.find("Property Encumbrancee Legend"), std::string::npos);
    EXPECT_NE(text.find("Bank & Trust <NZ>"), std::string::npos) << text;
    EXPECT_NE(text.find("Last \"one\""), std::string::npos) << text;
    EXPECT_NE(text.find("Encumbrancee with >100 listed encumbrances"), std::string::npos) << text;
}

TEST_F(Encumbrance, LegendWithoutDataSaysSo)
{
    // No file is written in this test, so the legend has to show its message in place of the
    // table.
    TB8ControlerEncumbranceData data;
    TB8GuiLegendViewerForm* form = nullptr;
    data.OnShowModal = [&](TB8GuiLegendViewerForm& fm) { form = &fm; };
    data.ShowLegend();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->HTMLViewer->toPlainText().trimmed().toStdString(), "Failed to load encumbrance data.");
    EXPECT_EQ(CountOf(form->GetSource(), "<tr>"), 0);
}

TEST_F(Encumbrance, ViewerSavesThePageAndTellsWhenItCannot)
{
    TB8GuiLegendViewerForm form;
    form.SetLines({"<html>", "<body>", "A &amp; B", "</body>", "</html>"});
    std::string opened, told, answer = Dir / "legend.html";
    form.Opener = [&](const std::string& p) { opened = p; return true; };
    form.OnMessage = [&](const std::string& t) { told = t; };
    std::vector<std::string> proposed;
    // Stands in for the user. It reads answer by reference, so changing that variable steers the
    // next save, and proposed keeps the name the dialog offered before it was overwritten.
    SetFileDialogRunner([&](TQFileDialog& d) {
        EXPECT_EQ(d.Title, "Select HTML Filename");
        proposed.push_back(d.FileName);
        d.FileName = answer;
        return true;
    });
    EXPECT_TRUE(form.SaveAsHTML());
    EXPECT_EQ(opened, answer);
    // The file must equal Source byte for byte, with "\r\n" after each of the five lines and
    // "&amp;" left as it is.
    EXPECT_EQ(testsupport::ReadFile(answer), form.GetSource());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(proposed, (std::vector<std::string>{"EncumbranceeLegend.html"}));

    opened.clear();
    // The folder does not exist, so the write fails: the user is told and the opener is not
    // called.
    answer = Dir / "no-such-folder/legend.html";
    EXPECT_FALSE(form.SaveAsHTML());
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(told.find("could not be saved"), std::string::npos);

    form.SelectAll();
    form.CopySelectedText();
    SetFileDialogRunner(nullptr);
}

// What the legend's message handler and the viewer's "Save as HTML..."
// raise is reported through the program's error path, not thrown into the
// event loop.
TEST_F(Encumbrance, FailuresOfTheLegendAndItsSavingAreReported)
{
    std::vector<std::string> reported;
    platform::SetEventErrorHandler([&](const std::string& m) { reported.push_back(m); });
    TB8ControlerEncumbranceData data;
    // Throws from inside the message handler, at the point where the legend would be shown.
    data.OnShowModal = [](TB8GuiLegendViewerForm&) -> void { throw std::runtime_error("the legend cannot be shown"); };
    data.RegisterMessageHandlers();
    EXPECT_NO_THROW(TB8ControlerMsg::Instance()->Post(nullptr, {msgShowEncumbranceLegend}));
    data.UnregisterMessageHandlers();

    TB8GuiLegendViewerForm form;
    form.SetLines({"<html>", "</html>"});
    form.Opener = [](const std::string&) -> bool { throw std::runtime_error("no program opens the page"); };
    SetFileDialogRunner([&](TQFileDialog& d) {
        d.FileName = Dir / "legend.html";
        return true;
    });
    // Triggers the menu action and does not call SaveAsHTML, because only the action's handler
    // wraps the save in RunReportingErrors; a direct call would let the opener's exception
    // through.
    EXPECT_NO_THROW(form.PMISaveHTML->trigger());
    SetFileDialogRunner(nullptr);
    platform::SetEventErrorHandler(nullptr);
    EXPECT_EQ(reported, (std::vector<std::string>{"the legend cannot be shown", "no program opens the page"}));
}

TEST_F(Encumbrance, ViewerSaveDialogAsksBeforeReplacingAFile)
{
    // Through the shell's own runner down to the platform's dialog.
    TB8ControlerIO::InstallFileDialogs();
    std::vector<platform::FileDialogSpec> asked;
    platform::SetFileDialogAnswer([&](platform::FileDialogSpec& spec) -> std::optional<bool> {
        asked.push_back(spec);
        // Answers as a user who cancels, so SaveAsHTML gives false, while the copy in asked keeps
        // what the dialog would have shown.
        return false;
    });
    TB8GuiLegendViewerForm form;
    form.SetLines({"<html>", "</html>"});
    EXPECT_FALSE(form.SaveAsHTML());
    platform::SetFileDialogAnswer(nullptr);
    SetFileDialogRunner(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    const platform::FileDialogSpec& spec = asked[0];
    EXPECT_TRUE(spec.Save);
    EXPECT_EQ(spec.Title, "Select HTML Filename");
    EXPECT_EQ(spec.DefaultExt, "html");
    EXPECT_EQ(spec.FileName, "EncumbranceeLegend.html");
    EXPECT_EQ(spec.Filter, "HTML Files|*.html");
    // Compared for equality, so a missing or an additional option bit fails the test. The form
    // sets ofPathMustExist, which has to arrive as the platform's fdoPathMustExist.
    EXPECT_EQ(spec.Options, uint32_t(platform::fdoPathMustExist | platform::fdoOverwritePrompt));
}

TEST_F(Encumbrance, ViewerOpensCentredOnTheMainWindow)
{
    struct Gui : TB8ControlerGUIBase {
    };
    // Noted before the next call can create an instance, so that the test releases only one it
    // made itself.
    const bool ours = TB8ControlerGUIBase::AccessInstance(0) == nullptr;
    TB8ControlerGUIBase* gui =
        TB8ControlerGUIBase::AccessInstance(1, [] { return std::unique_ptr<TB8ControlerGUIBase>(new Gui); });
    QWidget* previous = gui->HostForm();
    QWidget main;
    gui->AttachToForm(&main);
    main.show();
    TB8GuiLegendViewerForm form;
    // Two places of the main window: the viewer follows it each time it opens.
    for (const QRect& at : {QRect(40, 30, 900, 700), QRect(300, 200, 600, 520)}) {
        main.setGeometry(at);
        form.show();
        const QPoint centre = form.frameGeometry().center(), want = main.frameGeometry().center();
        // One pixel of tolerance, because halving whole numbers can round: a frame 468 wide
        // centred on x = 489 starts at 255 and ends at 722, which gives 488 as its centre.
        EXPECT_LE(std::abs(centre.x() - want.x()), 1) << at.x();
        EXPECT_LE(std::abs(centre.y() - want.y()), 1) << at.y();
        EXPECT_EQ(form.size(), QSize(467, 471));
        form.hide();
    }
    // The main window is a local variable, so the earlier host form is put back before it is
    // destroyed.
    gui->AttachToForm(previous);
    if (ours) TB8ControlerGUIBase::ReleaseInstance();
}
