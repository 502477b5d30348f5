// Letters beyond Windows-1252 through the clipboard: the text clipboard both
// ways, the location lines, and a layer copied and pasted by name.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <string>

#include "foundation/objects/QCCopyPasteControler.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/core/CodePage.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Timer.h"
#include "shell/clipboard/B8ControlerClipboard.h"

namespace clipboard_letters {

// The set covers letters inside Windows-1252 ("Crème"), letters outside it, and one character
// beyond the 16-bit range (𝄞), which QString holds as two units.
const char* const kNames[] = {"Whangārei", "Ōtaki", "Tāmaki Makaurau", "Māngere Bridge", "日本", "Ωμέγα 𝄞", "Crème"};

QClipboard* System() { return QGuiApplication::clipboard(); }


// Each name goes out and comes back through the real system clipboard, so a letter lost in either
// direction shows up.
TEST(ClipboardLetters, TextGoesOutAndComesInWhole) {
    ASSERT_NE(System(), nullptr);
    for (const char* name : kNames) {
        // Ours to another program: the system sees the real letters.
        platform::SetClipboardText(platform::Utf8ToCp1252(name));
        EXPECT_EQ(System()->text().toStdString(), name);
        // Another program's to ours: the program's text, and back out unchanged.
        System()->setText(QString::fromUtf8(name) + "\r\n");
        const std::string pasted = platform::ClipboardText();
        EXPECT_EQ(pasted, platform::Utf8ToCp1252(std::string(name) + "\r\n"));
        EXPECT_EQ(platform::Cp1252ToUtf8(pasted), std::string(name) + "\r\n");
    }
    // 1252 text keeps its bytes.
    System()->setText(QString::fromUtf8("Crème €"));
    // In Windows-1252 è is byte E8 and € is byte 80; the m after \xE8 is no hex digit, so the
    // escape ends there.
    EXPECT_EQ(platform::ClipboardText(), "Cr\xE8me \x80");
}

TEST(ClipboardLetters, LocationLinesAndCopiedLayersKeepTheirNames) {
    platform::TFakeTimers timers;
    TB8ControlerClipboard* clip = TB8ControlerClipboard::Instance();
    clip->FormatPoint = [](TPoint p) { return std::to_string(p.X) + " " + std::to_string(p.Y); };
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    auto* folder = dynamic_cast<TB8UserQMOFolder*>(root->AddChildOfClass(&TB8UserQMOFolder::StaticClass()));
    ASSERT_NE(folder, nullptr);
    for (const char* name : kNames) {
        const std::string held = platform::Utf8ToCp1252(name);
        clip->SetAutoClear(true);
        clip->SetAutoCopy(true);
        clip->Beep = false;
        // The lambda refers to this pass's held, so it has to be set again in each pass before a
        // line is copied.
        clip->SheetNameAt = [&](TPoint) { return held; };
        clip->CopyLocationDetails({3, 4}, false, true, 7.5);
        EXPECT_EQ(System()->text().toStdString(), std::string("3 4,8m ") + name + "\r\n");
        // Without this second the next name's text would begin with this name's line.
        timers.Advance(1000); // the lines are cleared
        ASSERT_TRUE(clip->GetLines().empty());

        auto* layer = dynamic_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
        ASSERT_NE(layer, nullptr);
        layer->SetDisplayName(held);
        ASSERT_TRUE(clip->Copy(layer, -1)) << name;
        // The paste appends, so the old count is the new child's index: in the first pass the
        // layer is child 0 and its copy is child 1.
        const int before = folder->GetChildCount();
        ASSERT_EQ(clip->Paste(folder), 3) << name;
        ASSERT_EQ(folder->GetChildCount(), before + 1);
        EXPECT_EQ(platform::Cp1252ToUtf8(folder->GetChild(before)->GetDisplayName()), name);
    }
    // Released while root still lives, because the clipboard keeps a plain pointer to the last
    // copied item.
    TB8ControlerClipboard::ReleaseInstance();
    TQCCopyPasteControler::ReleaseInstance();
}

} // namespace clipboard_letters
