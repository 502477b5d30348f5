/*
 * Tests the tree of scheme entries, where each entry names a scheme file, folders group them, and
 * the root can hold one user folder beside the installed ones. The main path is export and import:
 * the root writes itself with file names cut to their last part, has its full names back in memory
 * afterwards, and the written file then replaces the installed folders of another root. The export
 * command gets its file name from an input query callback set for the whole program, so the test
 * that installs one clears it at the end.
 */
#include "mapdata/trees/B8SchemeEntries.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/app/QDialogs.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/trees/tests/support/TreeFiles.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::ChildNames;
using testsupport::LoadTree;
using testsupport::SaveTree;
using testsupport::TempDir;

namespace {

// Returns the new folder so that calls can be nested, as in AddEntry(AddSchemeFolder(...), ...).
// The parent must take scheme folders, since the cast is used unchecked.
TB8SchemeEntryFolder* AddSchemeFolder(TQC* parent, const std::string& name)
{
    auto* f = dynamic_cast<TB8SchemeEntryFolder*>(parent->AddChildOfClass(&TB8SchemeEntryFolder::StaticClass()));
    f->SetDisplayName(name);
    return f;
}

// Passes file on as given, with or without a path, which lets the export test mix both kinds.
TB8SchemeEntry* AddEntry(TQC* parent, const std::string& name, const std::string& file)
{
    auto* e = dynamic_cast<TB8SchemeEntry*>(parent->AddChildOfClass(&TB8SchemeEntry::StaticClass()));
    e->SetDisplayName(name);
    e->SetSchemeFileName(file);
    return e;
}

// Collects the file names of the entries at every depth below root, in the traveler's order, and
// skips folders. An entry in a nested folder comes before those of the next top-level folder, so
// the result also checks the order of the tree.
std::vector<std::string> FileNames(TQCItem* root)
{
    std::vector<std::string> names;
    for (TQCFastTraveler t(root); !t.Done; t.Next())
        if (auto* e = dynamic_cast<TB8SchemeEntry*>(t.Current))
            names.push_back(e->GetSchemeFileName());
    return names;
}

// Reads one 32-bit word in the machine's own byte order; word 2 covers bytes 8 to 11. memcpy
// avoids a misaligned read. Nothing checks the length here, so the caller must first make sure
// that the string is long enough.
int32_t HeaderWord(const std::string& bytes, size_t word)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + 4 * word, 4);
    return v;
}

} // namespace

TEST(MapStyles, NewEntryAndUserStyles)
{
    auto e = NewItem<TB8SchemeEntry>();
    EXPECT_EQ(e->GetSchemeFileName(), "");
    EXPECT_EQ(e->GetComment(), "");
    EXPECT_EQ(e->GetShortComment(), "");
    EXPECT_EQ(e->GetPreferredProjection(), 0);
    EXPECT_EQ(e->GetPropertyString(TB8SchemeEntry::piPreferredProjection), "Unknown");
    // 9 is refused and the value stays 0, while 5 below is accepted and reads as EPSG3857.
    e->SetPropertyNumber(TB8SchemeEntry::piPreferredProjection, 9);
    EXPECT_EQ(e->GetPreferredProjection(), 0);
    e->SetPropertyNumber(TB8SchemeEntry::piPreferredProjection, 5);
    EXPECT_EQ(e->GetPropertyString(TB8SchemeEntry::piPreferredProjection), "EPSG3857");

    auto root = NewItem<TB8SchemeEntryRoot>();
    // The entry lies in a subfolder of the user folder and still counts as a user scheme, so the
    // test for it must look beyond the direct parent.
    TB8SchemeEntry* mine = AddEntry(AddSchemeFolder(root->EnsureUserFolder(), "Tramping"), "Topo", "topo.sch");
    TB8SchemeEntry* installed = AddEntry(AddSchemeFolder(root.get(), "Standard"), "Roads", "roads.rqs");
    EXPECT_TRUE(mine->IsUserScheme());
    EXPECT_FALSE(installed->IsUserScheme());
    std::string info;
    root->GetInfoText(info);
    EXPECT_EQ(info, "Click button to load scheme");
}

TEST(MapStyles, ExportCutsPathsAndImportsAgain)
{
    TempDir dir;
    auto root = NewItem<TB8SchemeEntryRoot>();
    TB8SchemeEntryFolder* standard = AddSchemeFolder(root.get(), "Standard");
    AddEntry(standard, "Roads", "/opt/brakon/Schemes/roads.rqs");
    // A path with backslashes beside one with slashes: both must be cut, whichever platform the
    // test runs on.
    AddEntry(AddSchemeFolder(standard, "Night"), "Dark", "C:\\Program Files\\Brakon\\dark.sch");
    AddEntry(AddSchemeFolder(root.get(), "Outdoors"), "Topo", "topo.sch");
    AddEntry(root->EnsureUserFolder(), "Mine", "/home/me/mine.sch");
    const std::vector<std::string> before = FileNames(root.get());

    const std::string file = dir / "My Map Styles.sev";
    ASSERT_TRUE(root->ExportWithoutPaths(file));
    EXPECT_EQ(FileNames(root.get()), before); // full paths back afterwards
    const std::string bytes = testsupport::ReadFile(file);
    // Guards the header read that follows, which does not check the length.
    ASSERT_GE(bytes.size(), 40u);
    EXPECT_EQ(HeaderWord(bytes, 2), 0); // file-type code 0

    auto written = NewItem<TB8SchemeEntryRoot>();
    ASSERT_EQ(LoadTree(written.get(), file, 0), "");
    EXPECT_EQ(FileNames(written.get()),
              (std::vector<std::string>{"roads.rqs", "dark.sch", "topo.sch", "mine.sch"}));

    // The exported file imports into another root: its installed folders
    // replace the others in file order, the target's own folder stays.
    auto target = NewItem<TB8SchemeEntryRoot>();
    // This folder must vanish with the import, while the user folder made next stays with its
    // entry. The exported mine.sch does not come along: the list below ends with kept.sch.
    AddSchemeFolder(target.get(), "Old");
    AddEntry(target->EnsureUserFolder(), "Kept", "kept.sch");
    ASSERT_TRUE(TB8SchemeEntryRoot::ImportFromFile(target.get(), file));
    EXPECT_EQ(ChildNames(target.get()), (std::vector<std::string>{"Standard", "Outdoors", "My Map Styles"}));
    EXPECT_EQ(FileNames(target.get()), (std::vector<std::string>{"roads.rqs", "dark.sch", "topo.sch", "kept.sch"}));
    // The root must still know its user folder after its other children were exchanged, and the
    // entry in it must still count as the user's own.
    ASSERT_NE(target->GetUserFolderItem(), nullptr);
    EXPECT_TRUE(dynamic_cast<TB8SchemeEntry*>(target->GetUserFolderItem()->GetChild(0))->IsUserScheme());

    // A folder that cannot be made (a file stands in its place) fails the
    // export, and the paths stay.
    testsupport::WriteFile(dir / "plain", "x");
    EXPECT_FALSE(root->ExportWithoutPaths(dir / "plain/styles.sev"));
    EXPECT_EQ(FileNames(root.get()), before);
}

TEST(MapStyles, LoadedRootGetsItsUserFolder)
{
    TempDir dir;
    auto root = NewItem<TB8SchemeEntryRoot>();
    AddEntry(AddSchemeFolder(root.get(), "Standard"), "Roads", "roads.rqs");
    // EnsureUserFolder was not called on this root, so the second folder found below comes from
    // loading.
    ASSERT_EQ(SaveTree(root.get(), dir / "Brakon.se"), "");
    auto loaded = NewItem<TB8SchemeEntryRoot>();
    ASSERT_EQ(LoadTree(loaded.get(), dir / "Brakon.se"), "");
    EXPECT_EQ(ChildNames(loaded.get()), (std::vector<std::string>{"Standard", "My Map Styles"}));
    TB8SchemeEntryFolder* user = loaded->GetUserFolderItem();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetComment(), "Organize your own map styles in this folder");
    EXPECT_TRUE(user->IsUserFolder());
}

TEST(MapStyles, ExportCommandAsksForTheFileName)
{
    TempDir dir;
    auto root = NewItem<TB8SchemeEntryRoot>();
    AddEntry(root->EnsureUserFolder(), "Mine", "/x/mine.sch");
    EXPECT_EQ(root->GetActionCount(), 1);
    EXPECT_EQ(root->GetActionImageIndex(0), 18);
    EXPECT_EQ(root->GetActionCaption(0), "Export scheme entries without pathnames");
    // Without a runner the command has no way to ask for a name and reports false.
    SetInputQueryRunner(nullptr);
    EXPECT_FALSE(root->ExecuteAction(0)); // no input box installed

    std::string asked;
    const std::string target = dir / "styles.sev";
    // The text arrives holding the suggested name and leaves holding the answer, so it is recorded
    // before it is replaced. Returning true accepts it.
    SetInputQueryRunner([&](const std::string& caption, const std::string& prompt, std::string& text) {
        asked = caption + "|" + prompt + "|" + text;
        text = target;
        return true;
    });
    EXPECT_TRUE(root->ExecuteAction(0));
    EXPECT_EQ(asked, "Scheme entries filename|Specify filename|My Map Styles");
    EXPECT_FALSE(testsupport::ReadFile(target).empty());
    // A runner that returns false stands for a cancelled question, and the command reports false
    // too.
    SetInputQueryRunner([](const std::string&, const std::string&, std::string&) { return false; });
    EXPECT_FALSE(root->ExecuteAction(0));
    // The runner is shared by the whole program, so later tests must not find this one.
    SetInputQueryRunner(nullptr);
}
