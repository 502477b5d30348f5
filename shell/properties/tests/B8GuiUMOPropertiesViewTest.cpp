/*
 * Covers the panel for a user's map collections, which combines the style pickers with a notes
 * editor and a list of linked files. Showing an item fills the editors from it; edits stay in the
 * editors until Commit writes them to the collection they were loaded from. A commit therefore has
 * to come before the next item is shown, and deleting the shown collection has to discard the
 * edits. Opening a link goes through a check of the file on disk, then to a callback that the
 * tests use to record the path.
 */
#include "shell/properties/B8GuiUMOPropertiesView.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <deque>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "foundation/app/QAppServices.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

namespace fs = std::filesystem;

namespace {

// Keeps each message text and answers from a queue. With an empty queue the answer is OK, which
// suits plain notices; a test that expects a question queues Yes or No just before it.
class ScriptedBoxes : public TQDialogService {
public:
    std::deque<TQMsgResult> Answers;
    std::vector<std::string> Texts;
    std::string OpenChoice;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override
    {
        Texts.push_back(text);
        if (Answers.empty())
            return TQMsgResult::OK;
        const TQMsgResult r = Answers.front();
        Answers.pop_front();
        return r;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    // An empty OpenChoice plays the part of a cancelled file dialog.
    bool ExecuteOpenDialog(TQOpenDialogState& st) override
    {
        st.FileName = OpenChoice;
        return !OpenChoice.empty();
    }
};

struct UmoPanel {
    QStackedWidget notebook;
    QTabBar tabs;
    ScriptedBoxes boxes;
    // Declared after the notebook, the tabs and the dialogs it is given, so it is destroyed before
    // them.
    TB8ManagerUMOProperties manager;
    std::vector<std::string> opened;
    UmoPanel()
    {
        manager.SetDialogService(&boxes);
        // Records the path instead of starting a program.
        manager.Opener = [this](const std::string& p) { opened.push_back(p); };
        manager.Build(&notebook, &tabs, 0xFFFFFF);
    }
    // Commit runs first because ShowItem replaces the contents of the editors; pending edits must
    // reach the old target before that.
    void Show(TQCItem* item, int index = -1)
    {
        manager.Commit();
        manager.ShowItem(item, index);
    }
    void Select(int row) { manager.Files()->setCurrentRow(row); }
};

// Real files in a folder named after the process id, so that test processes running side by side
// do not share it. The folder and its contents are removed with the object.
struct LinkTargets {
    fs::path dir = fs::temp_directory_path() / ("umo-props-" + std::to_string(::getpid()));
    LinkTargets() { fs::create_directories(dir); }
    ~LinkTargets() { fs::remove_all(dir); }
    std::string File(const std::string& name, bool executable = false)
    {
        const fs::path p = dir / name;
        std::ofstream(p) << "x";
        // Adds the owner's execute bit to the permissions the file already has.
        if (executable)
            fs::permissions(p, fs::perms::owner_exec, fs::perm_options::add);
        return p.string();
    }
};

} // namespace

TEST(UMOProperties, TargetsAndTabs)
{
    UmoPanel p;
    EXPECT_EQ(p.notebook.count(), 3);
    EXPECT_EQ(p.tabs.count(), 3);
    EXPECT_EQ(p.tabs.tabText(2), "File Links");
    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 1, "installed layer");
    // An installed layer is not a target of this panel, so the index 3 is dropped with it and
    // becomes -1.
    p.Show(layer.get(), 3);
    EXPECT_EQ(p.manager.Target(), nullptr);
    EXPECT_EQ(p.manager.ObjectIndex(), -1);
    EXPECT_EQ(p.manager.View()->GetTarget(), nullptr);

    auto icons = NewItem<TQMOIconProxy>(nullptr, 2, "icons");
    icons->SetDescription({"first", "second"});
    icons->SetMediaFiles({"/nowhere/a.pdf"});
    p.Show(icons.get(), 0);
    EXPECT_FALSE(p.tabs.isHidden());
    // The description is a list of strings, shown as one line each.
    EXPECT_EQ(p.manager.Notes()->toPlainText(), "first\nsecond");
    EXPECT_EQ(p.manager.Files()->count(), 1);
    EXPECT_GT(p.manager.FileScrollRange(), 8);
    // What the pickers offer depends on the kind of item: here text colour but neither line colour
    // nor transparency. The user collection below allows line colour and transparency.
    EXPECT_FALSE(p.manager.View()->ExtPicker->GetTransparencyAvailable());
    EXPECT_TRUE(p.manager.View()->TextPicker->GetEnabled());
    EXPECT_FALSE(p.manager.View()->LinePicker->GetEnabled());

    auto user = NewItem<TB8UserQMO>(nullptr, 3, "user");
    p.Show(user.get());
    // Without the tabs the other pages could not be reached, so the panel also has to be on page
    // 0.
    EXPECT_TRUE(p.tabs.isHidden());
    EXPECT_EQ(p.notebook.currentIndex(), 0);
    EXPECT_TRUE(p.manager.View()->LinePicker->GetEnabled());
    EXPECT_TRUE(p.manager.View()->ExtPicker->GetTransparencyAvailable());
    EXPECT_TRUE(p.manager.View()->LinePicker->GetSingleValue());

    auto folder = NewItem<TB8UserQMOFolder>(nullptr, 4, "f");
    p.Show(folder.get());
    EXPECT_TRUE(p.manager.View()->FillPicker->GetEnabled());
    // A folder keeps its pickers enabled, but they stand for several collections and not for a
    // single value.
    EXPECT_FALSE(p.manager.View()->ExtPicker->GetSingleValue());
}

// The transparency picker's object kind is that of the object at the shown
// index, the first and the last object included; outside them it is 0.
TEST(UMOProperties, ObjectKindFollowsTheShownIndex)
{
    UmoPanel p;
    auto user = NewItem<TB8UserQMO>(nullptr, 3, "user");
    const TQMOBlock block = testsupport::MOBlockBuilder()
                                .Points(mokPolyline, {{0, 0}, {100, 100}})
                                .Points(mokPolygon, {{0, 0}, {100, 0}, {0, 100}})
                                .Points(mokPolypoint, {{50, 50}, {60, 60}})
                                .Build();
    user->SetMapData(static_cast<int32_t>(block.size()), block.data());
    // Object numbers start at 1. The block holds three objects, so 1 to 3 give their kinds, while
    // -1, 0 and 4 lie outside and give 0.
    const std::pair<int, int> rows[] = {{-1, 0}, {0, 0}, {1, mokPolyline}, {2, mokPolygon}, {3, mokPolypoint}, {4, 0}};
    for (auto [index, kind] : rows) {
        p.Show(user.get(), index);
        EXPECT_EQ(p.manager.View()->ExtPicker->GetObjectKind(), kind) << "object " << index;
    }
}

TEST(UMOProperties, NotesCommittedToTheFirstCollection)
{
    UmoPanel p;
    auto a = NewItem<TQMOIconProxy>(nullptr, 1, "a");
    auto b = NewItem<TQMOIconProxy>(nullptr, 2, "b");
    p.Show(a.get());
    p.manager.Notes()->setPlainText("note for a");
    EXPECT_TRUE(p.manager.NotesModified());
    // Show commits before it switches, so the note goes to a. In the other order it would be lost
    // or end up in b.
    p.Show(b.get());
    EXPECT_EQ(a->GetDescription(), (TQStringList{"note for a"}));
    EXPECT_TRUE(b->GetDescription().empty());
    EXPECT_FALSE(p.manager.NotesModified());
}

TEST(UMOProperties, DeletingTheShownCollectionDropsPendingEdits)
{
    UmoPanel p;
    auto a = NewItem<TQMOIconProxy>(nullptr, 1, "a");
    p.Show(a.get());
    p.manager.Notes()->setPlainText("pending");
    // The deleted collection can no longer take the note, so the panel clears its target and the
    // modified flag together.
    a.reset();
    EXPECT_EQ(p.manager.Target(), nullptr);
    EXPECT_EQ(p.manager.View()->GetTarget(), nullptr);
    EXPECT_FALSE(p.manager.NotesModified());
    p.manager.Commit(); // touches nothing
    auto b = NewItem<TQMOIconProxy>(nullptr, 2, "b");
    // The text typed for a must not reach b, even though Show commits once more on the way.
    p.Show(b.get());
    EXPECT_TRUE(b->GetDescription().empty());
}

TEST(UMOProperties, FileLinks)
{
    LinkTargets tmp;
    const std::string doc = tmp.File("plan.pdf");
    const std::string script = tmp.File("run.sh");
    const std::string tool = tmp.File("tool", true);
    UmoPanel p;
    auto icons = NewItem<TQMOIconProxy>(nullptr, 1, "icons");
    icons->SetMediaFiles({"/moved/away.pdf", doc, script, tool});
    p.Show(icons.get());

    p.Select(0);
    p.manager.OpenSelectedFile();
    // A missing file is reported by name, and its link stays in the list for the user to remove.
    EXPECT_EQ(p.boxes.Texts.back(), "Linked file moved or deleted (/moved/away.pdf)");
    EXPECT_EQ(p.manager.Files()->count(), 4);
    p.Select(1);
    p.manager.OpenSelectedFile();
    EXPECT_EQ(p.opened, std::vector<std::string>{doc});
    // The two rows are refused for different reasons: run.sh has no execute bit and is caught by
    // its extension, while tool has no extension and is caught by the bit.
    for (int row : {2, 3}) {
        p.Select(row);
        p.manager.OpenSelectedFile();
    }
    EXPECT_EQ(p.opened.size(), 1u); // neither the script nor the executable

    p.Select(1);
    // The question names the file. No keeps all four links, and Yes removes the selected one.
    p.boxes.Answers = {TQMsgResult::No};
    p.manager.DeleteSelectedFiles();
    EXPECT_EQ(p.boxes.Texts.back(), "Remove \"" + doc + "\"?");
    EXPECT_EQ(p.manager.Files()->count(), 4);
    p.boxes.Answers = {TQMsgResult::Yes};
    p.manager.DeleteSelectedFiles();
    EXPECT_EQ(p.manager.Files()->count(), 3);
    EXPECT_TRUE(p.manager.FilesModified());

    p.boxes.OpenChoice = doc;
    p.manager.AddFileLink();
    EXPECT_EQ(p.manager.Files()->count(), 4);
    p.manager.Commit();
    // The collection gets the new list on Commit. The document was removed from the second place
    // and added again at the end, so it now comes last.
    EXPECT_EQ(icons->GetMediaFiles(), (TQStringList{"/moved/away.pdf", script, tool, doc}));
}

TEST(UMOProperties, SafeToOpenRule)
{
    LinkTargets tmp;
    std::string why;
    EXPECT_TRUE(IsLinkedFileSafeToOpen(tmp.File("a.txt"), why));
    EXPECT_FALSE(IsLinkedFileSafeToOpen(tmp.File("b.desktop"), why));
    // The extension is compared without regard to case.
    EXPECT_FALSE(IsLinkedFileSafeToOpen(tmp.File("c.EXE"), why));
    EXPECT_FALSE(IsLinkedFileSafeToOpen(tmp.File("d", true), why));
    EXPECT_FALSE(why.empty());
    // A folder is refused as well, although it exists on disk.
    EXPECT_FALSE(IsLinkedFileSafeToOpen(tmp.dir.string(), why)); // a folder
}

// Notes and file names are held as Windows-1252: the panel shows them as
// the characters they are and stores what is typed back in that code page.
TEST(UMOProperties, NotesAndFileNamesInTheProgramsCodePage)
{
    LinkTargets tmp;
    const std::string native = tmp.File("Caf\u00E9 plan.pdf"); // the file system's UTF-8 name
    // The same name in two encodings: the accented letter is the single byte E9 here and two bytes
    // in the UTF-8 name on disk.
    const std::string stored = tmp.dir.string() + "/Caf\xE9 plan.pdf";
    const std::string added = tmp.dir.string() + "/Cr\xE8me.pdf";
    tmp.File("Cr\u00E8me.pdf");
    UmoPanel p;
    auto icons = NewItem<TQMOIconProxy>(nullptr, 1, "icons");
    icons->SetDescription({"Caf\xE9", "plain"});
    icons->SetMediaFiles({stored});
    p.Show(icons.get());
    EXPECT_EQ(p.manager.Notes()->toPlainText().toStdString(), "Caf\u00E9\nplain");
    ASSERT_EQ(p.manager.Files()->count(), 1);
    EXPECT_EQ(p.manager.Files()->item(0)->text().toStdString(), native);

    // The stored name is found on disk and handed on as the program's text.
    p.Select(0);
    p.manager.OpenSelectedFile();
    // No message means that the file was found, so the stored name was converted to UTF-8 for the
    // lookup. The opener still gets the stored bytes.
    EXPECT_TRUE(p.boxes.Texts.empty());
    EXPECT_EQ(p.opened, std::vector<std::string>{stored});

    p.manager.Notes()->setPlainText(QString::fromUtf8("Cr\u00E8me \u20AC5"));
    p.boxes.OpenChoice = added;
    p.manager.AddFileLink();
    ASSERT_EQ(p.manager.Files()->count(), 2);
    EXPECT_EQ(p.manager.Files()->item(1)->text().toStdString(), tmp.dir.string() + "/Cr\u00E8me.pdf");
    p.manager.Commit();
    // The euro sign is byte 80 in Windows-1252. The literal is split before the 5 because a hex
    // escape takes in every hex digit that follows, and \x805 would be a different value.
    EXPECT_EQ(icons->GetDescription(), (TQStringList{"Cr\xE8me \x80" "5"}));
    EXPECT_EQ(icons->GetMediaFiles(), (TQStringList{stored, added}));
}
