/*
 * Tests saved locations: the values of a new location, the user's own folder among the installed
 * ones, storing and loading, importing an installed file, and the notices the setters send. The
 * helpers build small trees of folders and locations, which the tests save to a temporary
 * directory and read into a second root. One rule runs through the folder tests: the user folder
 * and what lies in it outlast a load or an import, while installed folders are replaced.
 */
#include "mapdata/trees/B8Goto.h"

#include <gtest/gtest.h>

#include "mapdata/trees/tests/support/TreeFiles.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::ChildNames;
using testsupport::LoadTree;
using testsupport::SaveTree;
using testsupport::TempDir;

namespace {

TB8GotoFolder* AddFolder(TQC* parent, const std::string& name)
{
    auto* folder = dynamic_cast<TB8GotoFolder*>(parent->AddChildOfClass(&TB8GotoFolder::StaticClass()));
    folder->SetDisplayName(name);
    return folder;
}

// The default left edge gives a location a position of its own without each test having to name
// one.
TB8Goto* AddGoto(TQC* parent, const std::string& name, int32_t left = 17000000)
{
    auto* g = dynamic_cast<TB8Goto*>(parent->AddChildOfClass(&TB8Goto::StaticClass()));
    g->SetDisplayName(name);
    g->SetViewLeft(left);
    return g;
}

// An installed locations file: the given folders, each with one location.
std::string WriteInstalled(const TempDir& dir, const std::string& name, const std::vector<std::string>& folders)
{
    auto root = NewItem<TB8GotoRoot>();
    for (const std::string& f : folders)
        AddGoto(AddFolder(root.get(), f), f + " view");
    const std::string file = dir / name;
    // EXPECT rather than ASSERT, since this function returns a value. The root is gone on return;
    // the file is all that stays.
    EXPECT_EQ(SaveTree(root.get(), file), "");
    return file;
}

} // namespace

TEST(SavedLocations, NewLocation)
{
    auto g = NewItem<TB8Goto>();
    EXPECT_EQ(g->GetCoordinateProjection(), 2);
    // Right is left plus width and bottom is top minus height. With all four at -1 that gives -1 +
    // -1 = -2 and -1 - -1 = 0.
    EXPECT_EQ(g->GetViewRect(), (TRect{-1, -1, -2, 0}));
    EXPECT_EQ(g->GetAnimationTime(), 5000);
    EXPECT_EQ(g->GetAnimationDelay(), 0);
    EXPECT_TRUE(g->GetAnimationDecelerate());
    EXPECT_EQ(g->GetPropertyString(TB8Goto::piCoordinateProjection), "NZTM");
    EXPECT_EQ(g->GetPropertyCount(), 13);
    // The known codes run from 0 to 5, the positions in the list checked below. A 6 is ignored and
    // the old value stays; it is not moved to the nearest code.
    g->SetPropertyNumber(TB8Goto::piCoordinateProjection, 6);
    EXPECT_EQ(g->GetCoordinateProjection(), 2);
    g->SetPropertyNumber(TB8Goto::piCoordinateProjection, 1);
    EXPECT_EQ(g->GetPropertyString(TB8Goto::piCoordinateProjection), "NZMG");
    TQStringList list;
    g->GetPropertyListItems(TB8Goto::piCoordinateProjection, list);
    EXPECT_EQ(list, (TQStringList{"Unknown", "NZMG", "NZTM", "WGS84", "NZGD49", "EPSG3857"}));
}

TEST(SavedLocations, UserLocationsLieInsideTheUserFolder)
{
    auto root = NewItem<TB8GotoRoot>();
    TB8GotoFolder* user = root->EnsureUserFolder();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(root->GetUserFolderItem(), user);
    // This location lies two levels below the user folder, so the test covers more than its direct
    // children. The other two lie in an installed folder and directly below the root.
    TB8Goto* mine = AddGoto(AddFolder(user, "Tramps"), "Hut");
    TB8Goto* installed = AddGoto(AddFolder(root.get(), "Cities"), "Wellington");
    TB8Goto* loose = AddGoto(root.get(), "Loose");
    EXPECT_TRUE(mine->IsUserLocation());
    EXPECT_FALSE(installed->IsUserLocation());
    EXPECT_FALSE(loose->IsUserLocation());
    // A user folder deleted leaves nothing behind that points to it.
    delete user;
    EXPECT_EQ(root->GetUserFolderItem(), nullptr);
}

TEST(SavedLocations, FileRoundTripAndTheUserFolder)
{
    TempDir dir;
    auto root = NewItem<TB8GotoRoot>();
    // The root saved here never had EnsureUserFolder called on it, which is why the file lacks a
    // user folder.
    TB8Goto* g = AddGoto(AddFolder(root.get(), "Cities"), "Nelson", 16200000);
    g->SetViewTop(54300000);
    g->SetViewWidth(20000);
    g->SetViewHeight(15000);
    g->SetCoordinateProjection(1);
    g->SetAlignProjection(true);
    g->SetComment("top of the south");
    g->SetInfoText("sunny");
    g->SetAnimationTime(3000);
    g->SetAnimationDelay(250);
    g->SetAnimationDecelerate(false);
    g->SetFrameCount(7); // working values are not stored
    ASSERT_EQ(SaveTree(root.get(), dir / "TMBrakon.gto"), "");

    auto loaded = NewItem<TB8GotoRoot>();
    ASSERT_EQ(LoadTree(loaded.get(), dir / "TMBrakon.gto"), "");
    // Loading a file without a user folder adds one with the standard comment.
    ASSERT_EQ(ChildNames(loaded.get()), (std::vector<std::string>{"Cities", "My Saved Locations"}));
    TB8GotoFolder* user = loaded->GetUserFolderItem();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetComment(), "Organize your own saved locations in this folder");
    auto* h = dynamic_cast<TB8Goto*>(dynamic_cast<TQC*>(loaded->GetChild(0))->GetChild(0));
    ASSERT_NE(h, nullptr);
    // The rectangle is worked out from the stored edges and sizes: 16200000 + 20000 = 16220000 on
    // the right, 54300000 - 15000 = 54285000 at the bottom. Top is the larger number, as northings
    // grow upwards.
    EXPECT_EQ(h->GetViewRect(), (TRect{16200000, 54300000, 16220000, 54285000}));
    EXPECT_EQ(h->GetCoordinateProjection(), 1);
    EXPECT_TRUE(h->GetAlignProjection());
    EXPECT_EQ(h->GetComment(), "top of the south");
    // The short comment comes from the info text, not from the comment.
    EXPECT_EQ(h->GetShortComment(), "sunny");
    EXPECT_EQ(h->GetAnimationTime(), 3000);
    EXPECT_EQ(h->GetAnimationDelay(), 250);
    EXPECT_FALSE(h->GetAnimationDecelerate());
    EXPECT_EQ(h->GetFrameCount(), 0);

    // A stored user folder is found again, in any letter case.
    user->SetDisplayName("MY SAVED LOCATIONS");
    ASSERT_EQ(SaveTree(loaded.get(), dir / "again.gto"), "");
    auto again = NewItem<TB8GotoRoot>();
    ASSERT_EQ(LoadTree(again.get(), dir / "again.gto"), "");
    // Still two children: had the name been compared by case, loading would have added a second
    // user folder.
    EXPECT_EQ(again->GetChildCount(), 2);
    ASSERT_NE(again->GetUserFolderItem(), nullptr);
    EXPECT_EQ(again->GetUserFolderItem()->GetDisplayName(), "MY SAVED LOCATIONS");
}

TEST(SavedLocations, ImportReplacesInstalledFoldersInFileOrder)
{
    TempDir dir;
    auto root = NewItem<TB8GotoRoot>();
    // One installed folder lies before the user folder and one after it, so the import has to
    // remove on both sides of the one it keeps.
    AddFolder(root.get(), "Old Installed");
    TB8GotoFolder* user = root->EnsureUserFolder();
    AddGoto(user, "My Hut");
    AddFolder(root.get(), "Old Installed Too");

    const std::string two = WriteInstalled(dir, "TMBrakon.gtv", {"Cities", "Parks"});
    ASSERT_TRUE(TB8GotoRoot::ImportFromFile(root.get(), two));
    EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"Cities", "Parks", "My Saved Locations"}));
    // The same object as before, not a copy, so pointers to the user folder stay valid across an
    // import.
    EXPECT_EQ(root->GetUserFolderItem(), user);
    EXPECT_EQ(user->GetChildCount(), 1);
    auto* cities = dynamic_cast<TQC*>(root->GetChild(0));
    ASSERT_EQ(cities->GetChildCount(), 1);
    EXPECT_EQ(cities->GetChild(0)->GetDisplayName(), "Cities view");
    // The imported items must carry the depths of their new place: folders 1, locations 2.
    EXPECT_EQ(cities->GetDepth(), 1);
    EXPECT_EQ(cities->GetChild(0)->GetDepth(), 2);

    // A file holding only a user folder changes nothing.
    const std::string onlyUser = WriteInstalled(dir, "user.gtv", {"My Saved Locations"});
    EXPECT_FALSE(TB8GotoRoot::ImportFromFile(root.get(), onlyUser));
    EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"Cities", "Parks", "My Saved Locations"}));
    // Neither does a missing or a damaged file.
    EXPECT_FALSE(TB8GotoRoot::ImportFromFile(root.get(), dir / "missing.gtv"));
    std::string bytes = testsupport::ReadFile(two);
    // Cutting the end off a good file gives one that starts well and fails while being read; the
    // tree must be untouched even then.
    bytes.resize(bytes.size() - 7);
    testsupport::WriteFile(dir / "cut.gtv", bytes);
    EXPECT_FALSE(TB8GotoRoot::ImportFromFile(root.get(), dir / "cut.gtv"));
    EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"Cities", "Parks", "My Saved Locations"}));
}

TEST(SavedLocations, SettersNotifyOnlyChanges)
{
    auto g = NewItem<TB8Goto>();
    int value = 0, info = 0;
    TQObserverHandler h([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) {
        // One notice can carry several flags, so each is tested by its bit and counted on its own.
        value += (f & cfValue) ? 1 : 0;
        info += (f & cfInfoText) ? 1 : 0;
    }, "n");
    TQObserverManager::Instance()->Subscribe(&value, g.get(), h, 0xFFFF, true);
    g->SetViewLeft(5);
    g->SetViewLeft(5);
    g->SetComment("x");
    g->SetHint(false, "y"); // the hint is the comment, stored silently
    g->SetInfoText("z");
    g->SetInfoText("z");
    g->SetFrameCount(3);
    g->SetPathLength(2.5);
    // Eight calls give two value notices and one info text notice. Setting the same value again
    // sends nothing.
    EXPECT_EQ(value, 2);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(g->GetComment(), "y");
    TQObserverManager::Instance()->UnsubscribeAll(&value);
}
