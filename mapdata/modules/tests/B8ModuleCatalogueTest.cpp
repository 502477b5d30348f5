/*
 * Checks the module trees built by FillVectorModules, FillMapBooks and FillImageModules. The
 * vector tests flatten the tree into a list of layers and compare ids, captions and entry names,
 * mostly by counting names against small masks. The map-book tests write a list file and dummy
 * books into a temporary user and application folder, fill one module folder from them and compare
 * the tree as a line of text. The image test walks groups and modules and collects the image
 * layers. Layer pointers are borrowed from the tree, so the filled folder has to stay alive while
 * they are used.
 */
#include "mapdata/modules/B8ModuleCatalogue.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "platform/core/tests/support/TempDir.h"

namespace {

using testsupport::ModulesTestLocator;
using testsupport::TempDir;

// Walks depth first in child order, which the tests on the order of heights rely on. Layer folders
// are entered but not returned themselves; an ordinary layer is returned and not entered, even
// when it has children.
std::vector<TDMOLayerProxy*> Layers(TQC* node) {
    std::vector<TDMOLayerProxy*> out;
    for (int i = 0; i < node->GetChildCount(); ++i) {
        TQCItem* child = node->GetChild(i);
        auto* layer = dynamic_cast<TDMOLayerProxy*>(child);
        if (layer && !layer->IsLayerFolder()) out.push_back(layer);
        if (auto* c = dynamic_cast<TQC*>(child); c && (!layer || layer->IsLayerFolder())) {
            auto more = Layers(c);
            out.insert(out.end(), more.begin(), more.end());
        }
    }
    return out;
}

class VectorCatalogue : public ::testing::Test {
protected:
    // The caller must keep the returned folder, because the lists made by Layers point into it.
    std::unique_ptr<TB8ModuleFolder> Fill(const std::string& prefix, bool offshore) {
        auto folder = NewItem<TB8ModuleFolder>();
        FillVectorModules(folder.get(), &TB8VectorModule::StaticClass(), prefix, offshore);
        return folder;
    }
    // Whether a name matches any of the masks ('*' any run, '#' one digit
    // or more, nothing else special).
    static bool Matches(std::string_view name, std::string_view mask) {
        // An empty mask matches only an empty name, so a mask has to cover the name to its end.
        if (mask.empty()) return name.empty();
        if (mask[0] == '*') {
            // The end position is tried as well, which lets a '*' at the end of a mask match
            // nothing.
            for (size_t i = 0; i <= name.size(); ++i)
                if (Matches(name.substr(i), mask.substr(1))) return true;
            return false;
        }
        if (mask[0] == '#') {
            size_t n = 0;
            while (n < name.size() && std::isdigit(static_cast<unsigned char>(name[n]))) ++n;
            // Each possible length of the digit run is tried. For "TMNI_Cont120.dme" and
            // "TMNI_Cont#.dme" the lengths 1 and 2 leave a digit where the mask wants '.', and
            // length 3 matches. "TMNI_Contour120.dme" fails at once, as no digit follows "Cont",
            // so the two families are counted apart.
            for (size_t i = 1; i <= n; ++i)
                if (Matches(name.substr(i), mask.substr(1))) return true;
            return false;
        }
        return !name.empty() && name[0] == mask[0] && Matches(name.substr(1), mask.substr(1));
    }
    static bool MatchesAny(const std::string& name, std::initializer_list<const char*> masks) {
        for (const char* m : masks)
            if (Matches(name, m)) return true;
        return false;
    }
    // Layers with that many entry names, each matching one of the masks.
    static int Count(const std::vector<TDMOLayerProxy*>& layers, std::initializer_list<const char*> masks,
                     size_t names = 0) {
        int n = 0;
        for (TDMOLayerProxy* l : layers) {
            const TQStringList& f = l->GetFileNames();
            // Zero for names accepts a layer with however many entry names.
            if (names && f.size() != names) continue;
            // The test for empty is needed because all_of is true for an empty list, which would
            // count layers without entry names.
            if (!f.empty() && std::all_of(f.begin(), f.end(), [&](const std::string& s) { return MatchesAny(s, masks); }))
                ++n;
        }
        return n;
    }
    // Counts entry names, not layers: a layer with two matching names adds 2.
    static int CountNames(const std::vector<TDMOLayerProxy*>& layers, std::initializer_list<const char*> masks) {
        int n = 0;
        for (TDMOLayerProxy* l : layers)
            for (const std::string& s : l->GetFileNames()) n += MatchesAny(s, masks);
        return n;
    }
    // Heights of the layers with one entry name of the form prefix + height + suffix.
    static std::vector<int> Heights(const std::vector<TDMOLayerProxy*>& layers, const std::string& prefix,
                                    const std::string& suffix) {
        std::vector<int> out;
        for (TDMOLayerProxy* l : layers) {
            const TQStringList& f = l->GetFileNames();
            // A single name marks a layer that has only one island's entry, so the contours shared
            // by both islands drop out here.
            if (f.size() != 1 || f[0].rfind(prefix, 0) != 0 || !Matches(f[0], prefix + "#" + suffix)) continue;
            // stoi stops at the first character that is not a digit, so "2820.dme" gives 2820.
            out.push_back(std::stoi(f[0].substr(prefix.size())));
        }
        return out;
    }
};

TEST_F(VectorCatalogue, FourModulesWithTheGeneratedFamilies) {
    auto folder = Fill("TM", false);
    ASSERT_EQ(folder->GetChildCount(), 4);
    auto* topo = static_cast<TB8VectorModule*>(folder->GetChild(0));
    auto* seabed = static_cast<TB8VectorModule*>(folder->GetChild(2));
    auto* cons = static_cast<TB8VectorModule*>(folder->GetChild(3));
    // The display name is checked on all four modules, while the module at index 1 gets no further
    // check of its own here.
    for (int i = 0; i < 4; ++i) EXPECT_NE(folder->GetChild(i)->GetDisplayName().find("Brakon"), std::string::npos);
    EXPECT_EQ(seabed->GetModuleCode(), 112);

    const auto all = Layers(folder.get());
    const auto relief = Layers(topo);
    // Contours every 20 m without the hundreds: both islands, then the South Island alone.
    EXPECT_EQ(Count(relief, {"TMNI_Cont#.dme", "TMSI_Cont#.dme"}, 2), 108);
    std::vector<int> siOnly = Heights(relief, "TMSI_Cont", ".dme");
    // From 2820 to 3680 there are nine hundreds with four heights each (20, 40, 60 and 80), which
    // makes 36. The two above 3700 are 3720 and 3740.
    ASSERT_EQ(siOnly.size(), 36u + 2u);
    EXPECT_EQ(siOnly.front(), 2820);
    EXPECT_EQ(siOnly[35], 3680);
    EXPECT_EQ(siOnly[36], 3720);
    EXPECT_EQ(siOnly[37], 3740);
    EXPECT_TRUE(std::none_of(siOnly.begin(), siOnly.end(), [](int h) { return h % 100 == 0; }));
    // Height surfaces and contour lines.
    EXPECT_EQ(Count(relief, {"TMNI_Contour#.dme", "TMSI_Contour#.dme"}, 2), 27);
    EXPECT_EQ(Heights(relief, "TMSI_Contour", ".dme").size(), 10u);
    EXPECT_EQ(Count(relief, {"TMNI_ContLine#.dmx", "TMSI_ContLine#.dmx"}, 2), 32);
    EXPECT_EQ(Heights(relief, "TMSI_ContLine", ".dmx"),
              (std::vector<int>{2800, 2900, 3000, 3100, 3200, 3300, 3400, 3500, 3600, 3700}));
    // Seabed contours and conservation areas.
    const auto sea = Layers(seabed);
    // The numbers fit 20 contours in 10 m steps down to 200 m and 107 in 50 m steps from 250 m to
    // 5550 m. The 40 for the South Island alone then run from 3600 m to 5550 m.
    EXPECT_EQ(sea.size(), 127u);
    EXPECT_EQ(Count(sea, {"TMSISeaCont-#.dmx"}, 1), 40) << "South Island only beyond 3550 m";
    const auto areas = Layers(cons);
    // Five groups of 21 areas each, as the loop below checks group by group.
    EXPECT_EQ(areas.size(), 105u);
    EXPECT_EQ(cons->GetChildCount(), 5);
    for (int g = 0; g < 5; ++g) EXPECT_EQ(static_cast<TQC*>(cons->GetChild(g))->GetChildCount(), 21);

    // No layer shares its unique id; no offshore entries without Offshore.
    std::set<int32_t> ids;
    // The second member of the insert result is false for an id that is already in the set, and
    // the message then names the later of the two layers.
    for (TDMOLayerProxy* l : all) EXPECT_TRUE(ids.insert(l->GetUniqueLayerID()).second) << l->GetDisplayName();
    EXPECT_EQ(CountNames(all, {"*OE_*", "*OW_*"}), 0);
}

TEST_F(VectorCatalogue, RowsAndSectionBases) {
    auto folder = Fill("TM", false);
    const auto all = Layers(folder.get());
    std::map<int32_t, TDMOLayerProxy*> byID;
    // A repeated id would silently replace the earlier layer here; the test above is the one that
    // checks ids for being unique.
    for (TDMOLayerProxy* l : all) byID[l->GetUniqueLayerID()] = l;
    // Only the presence of these ids is checked, so that a moved section shows up by its number
    // before the single rows below are compared.
    for (int32_t base : {110000, 111000, 112030, 113000, 114000, 115000, 210000, 212000, 214000, 216000, 310000,
                         350000, 410000, 500100, 110901, 110902, 210901})
        EXPECT_TRUE(byID.count(base)) << base;
    // The rivers layer holds its sheets; the counter skips 8 after it.
    TDMOLayerProxy* rivers = byID.at(111001);
    EXPECT_EQ(rivers->GetDisplayName(), "Rivers");
    EXPECT_EQ(rivers->GetFileNames().size(), 16u);
    EXPECT_EQ(rivers->GetFileNames().front(), "TMNI_Rivers0.dme");
    EXPECT_EQ(rivers->GetFileNames().back(), "TMSI_Rivers8.dme");
    // After 111001 the ids 111002 to 111009 are left out, eight in all, and the next layer gets
    // 111010.
    EXPECT_TRUE(byID.count(111010));
    EXPECT_FALSE(byID.count(111002));

    // A contour row: caption, label in the extended text, island expansion.
    EXPECT_EQ(byID.at(210901)->GetDisplayName(), "Spot Heights");
    EXPECT_EQ(byID.at(110901)->GetFileNames(), TQStringList{"TMNZ_Coast.dme"});
    TDMOLayerProxy* c120 = byID.at(210000);
    EXPECT_EQ(c120->GetDisplayName(), "120m Contour") << "a fixed row leaves the counter alone";
    EXPECT_EQ(c120->GetExtendedText(), "120m");
    EXPECT_EQ(c120->GetFileNames(), (TQStringList{"TMNI_Cont120.dme", "TMSI_Cont120.dme"}));
    // Contours from 120 m to 2780 m without the hundreds make 27 times 4 = 108 rows, and the 38 of
    // the South Island bring them to 146. Counted from 0, the last one is row 145.
    EXPECT_EQ(byID.at(210000 + 145)->GetDisplayName(), "3740m Contour");

    // Seabed rows: caption, label, layer ids 8000 for every fifth 10 m contour and every 500 m.
    int major = 0;
    for (TDMOLayerProxy* l : all) {
        if (l->GetLayerID() != 8000 && l->GetLayerID() != 8001) continue;
        // The comparison adds 1 for layer id 8000 and 0 for 8001.
        major += l->GetLayerID() == 8000;
    }
    // Four come from the 10 m series (50, 100, 150 and 200 m) and eleven from the 500 m steps, 500
    // to 5500 m.
    EXPECT_EQ(major, 4 + 11);
    // The twenty 10 m rows take offsets 0 to 19, so the 250 m contour is the first of the wider
    // steps.
    TDMOLayerProxy* sea250 = byID.at(410000 + 20);
    EXPECT_EQ(sea250->GetDisplayName(), "-250m Seabed Contour");
    EXPECT_EQ(sea250->GetExtendedText(), "-250m");
    EXPECT_EQ(sea250->GetFileNames(), (TQStringList{"TMNISeaCont-250.dmx", "TMSISeaCont-250.dmx"}));

    // Conservation rows: caption with the group, entries without the projection prefix.
    TDMOLayerProxy* np = byID.at(500100);
    EXPECT_EQ(np->GetDisplayName(), "National Park (Northland)");
    EXPECT_EQ(np->GetLayerID(), -1);
    EXPECT_EQ(np->GetFileNames(), TQStringList{"TMNI_ConsNLNP.dmx"});

    // Property: address sheets per island, parcel sheets, one centreline entry.
    EXPECT_EQ(byID.at(310000)->GetFileNames().size(), 7u);
    EXPECT_EQ(byID.at(350000)->GetFileNames().size(), 6u);
    EXPECT_EQ(byID.at(310001)->GetFileNames().size(), 6u);
    EXPECT_EQ(byID.at(350004)->GetFileNames(), TQStringList{"TMSI_RoadCL.dmx"});
}

// The same catalogue with another prefix and the offshore flag set: some layers gain OE and OW
// entries, each up to its own greatest height.
TEST_F(VectorCatalogue, OffshoreEntriesForWebMercator) {
    auto folder = Fill("WM", true);
    const auto all = Layers(folder.get());
    // From 120 m to 680 m without the hundreds there are six hundreds with four heights each, 24
    // names.
    EXPECT_EQ(CountNames(all, {"WMOE_Cont#.dme"}), 24) << "at most 680 m";
    // 120 m to 580 m gives 20 names, and 620 m and 640 m make it 22.
    EXPECT_EQ(CountNames(all, {"WMOW_Cont#.dme"}), 22) << "at most 620 m, and 640 m";
    EXPECT_EQ(CountNames(all, {"WMOE_ContLine#.dmx"}), 12) << "below 701 m";
    EXPECT_EQ(CountNames(all, {"WMOW_ContLine#.dmx"}), 11) << "below 641 m";
    EXPECT_EQ(CountNames(all, {"WMOE_Rivers0.dme", "WMOW_Rivers0.dme"}), 2);
    // Returns the names of the first layer with that caption. An unknown caption gives an empty
    // list, so the comparison fails instead of the test crashing.
    auto names = [&](const std::string& caption) {
        for (TDMOLayerProxy* l : all)
            if (l->GetDisplayName() == caption) return l->GetFileNames();
        return TQStringList{};
    };
    // The order counts too: North Island, South Island, then the OE and OW entries.
    EXPECT_EQ(names("640m Contour"),
              (TQStringList{"WMNI_Cont640.dme", "WMSI_Cont640.dme", "WMOE_Cont640.dme", "WMOW_Cont640.dme"}));
    // 660 m is above the last OW contour but still within the OE range, which leaves three names;
    // 720 m is above both and keeps the two islands.
    EXPECT_EQ(names("660m Contour").size(), 3u);
    EXPECT_EQ(names("720m Contour").size(), 2u);
    // The conservation entries keep their fixed prefix.
    EXPECT_EQ(CountNames(all, {"TMNI_Cons*", "TMSI_Cons*"}), 105 + 21);
}

// ---- the map-book list ------------------------------------------------------

class MapBookList : public ::testing::Test {
protected:
    // Both MapBooks folders exist but are empty at the start of each test; list file and books are
    // added by the test itself.
    void SetUp() override {
        locator_ = ModulesTestLocator::Install(dir_ / "user/", dir_ / "app/");
        platform::ForceDirectories(dir_ / "user/MapBooks");
        platform::ForceDirectories(dir_ / "app/MapBooks");
        folder_ = NewItem<TB8ModuleFolder>();
    }
    // The folder and its items are released before the controller instance is deleted, so no item
    // is left alive at that point.
    void TearDown() override {
        folder_.reset();
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
    }
    void List(const std::vector<std::string>& lines, const std::string& header = cB8MapBookListHeader) {
        std::string text = header + "\r\n";
        for (const std::string& l : lines) text += l + "\r\n";
        testsupport::WriteFile(dir_ / (std::string("user/MapBooks/") + cB8MapBookListFile), text);
    }
    // One byte is far too short for a map book header. The expected trees therefore rest on file
    // names alone, not on what the books contain.
    void Book(const std::string& where, const std::string& name) { testsupport::WriteFile(dir_ / (where + "/MapBooks/" + name), "x"); }
    // The tree as text: folders in brackets, books as caption=file|hint.
    static std::string Tree(TQC* node) {
        std::string s;
        for (int i = 0; i < node->GetChildCount(); ++i) {
            TQCItem* c = node->GetChild(i);
            if (!s.empty()) s += " ";
            if (auto* book = dynamic_cast<TB8MapbookModule*>(c)) {
                std::string hint;
                book->GetHint(false, hint);
                s += c->GetDisplayName() + "=" + ExtractFileName(book->GetFileName()) + (hint.empty() ? "" : "|" + hint);
            } else {
                s += "[" + c->GetDisplayName() + ": " + Tree(static_cast<TQC*>(c)) + "]";
            }
        }
        return s;
    }

    // Declared first and so destroyed last, after the folder that was filled from it.
    TempDir dir_;
    ModulesTestLocator* locator_ = nullptr;
    std::unique_ptr<TB8ModuleFolder> folder_;
};

TEST_F(MapBookList, FoldersBooksCommentsAndKeywordsInAnyCase) {
    // Mixes what the reader has to accept (commas or blanks between fields, quoted or bare words,
    // keywords in any case) with lines it has to pass over: a comment, a blank line, an unknown
    // keyword and a book without a file name.
    List({"// the books", "", "  Book, \"Tramping Guide\", TMTramps.bmb, \"Walks and huts\"",
          "FOLDERSTART \"City Guides\" \"Guides to cities\"", "book \"Auckland Guide\" TMAkl.bmb",
          "FolderStart Inner", "Book X TMX.bmb", "FolderEnd", "Nonsense line here", "Book TooFew",
          "folderend", "Book \"Last\" TMLast.bmb"});
    // None of the listed books exists on disk, yet all of them appear: a listed book is not
    // checked for presence. With no files to scan, there is no "Other Books" folder either.
    FillMapBooks(folder_.get(), "TM");
    EXPECT_EQ(Tree(folder_.get()), "Tramping Guide=TMTramps.bmb|Walks and huts "
                                   "[City Guides: Auckland Guide=TMAkl.bmb [Inner: X=TMX.bmb]] Last=TMLast.bmb");
    std::string hint;
    // Child 0 is the book "Tramping Guide", so the first folder is child 1.
    static_cast<TB8ModuleFolder*>(folder_->GetChild(1))->GetHint(false, hint);
    EXPECT_EQ(hint, "Guides to cities");
}

TEST_F(MapBookList, EdgeCasesOfTheListAndTheScan) {
    // Each row sets up a list and some book files and gives the expected tree. A header of "x"
    // makes the list unusable, which leaves the result to the scan of the folders.
    struct Row {
        const char* what;
        std::vector<std::string> lines;
        std::string header;
        std::vector<std::pair<std::string, std::string>> books; // folder ("user"/"app"), name
        std::string prefix;
        std::string expected;
    } rows[] = {
        {"another version text: only the scan", {"Book A TMA.bmb"}, "Brakon Mapbook List (version 1.11)",
         {{"user", "TMScanned.bmb"}}, "TM", "[Other Books: TMScanned=TMScanned.bmb]"},
        {"header compared trimmed and in any case", {"Book A TMA.bmb"}, "  brakon MAPBOOK list (VERSION 1.12) ",
         {}, "TM", "A=TMA.bmb"},
        {"a header alone is not used", {}, cB8MapBookListHeader, {{"user", "TMOnly.bmb"}}, "TM",
         "[Other Books: TMOnly=TMOnly.bmb]"},
        {"unclosed folder keeps the rest", {"FolderStart F", "Book A TMA.bmb", "Book B TMB.bmb"},
         cB8MapBookListHeader, {}, "TM", "[F: A=TMA.bmb B=TMB.bmb]"},
        {"folder start on the last line", {"Book A TMA.bmb", "FolderStart Empty"}, cB8MapBookListHeader, {},
         "TM", "A=TMA.bmb [Empty: ]"},
        {"FolderEnd at the top ends the list", {"Book A TMA.bmb", "FolderEnd", "Book B TMB.bmb"},
         cB8MapBookListHeader, {}, "TM", "A=TMA.bmb"},
        {"named and present once", {"Book Named tmnamed.BMB"}, cB8MapBookListHeader,
         {{"user", "TMNamed.bmb"}, {"user", "TMOther.bmb"}}, "TM",
         "Named=tmnamed.BMB [Other Books: TMOther=TMOther.bmb]"},
        {"same name in user and app: the user's", {}, "x", {{"user", "TMTwice.bmb"}, {"app", "TMTwice.bmb"}},
         "TM", "[Other Books: TMTwice=TMTwice.bmb]"},
        {"other prefixes are not scanned", {}, "x", {{"user", "WMBook.bmb"}, {"user", "TMBook.txt"}}, "TM", ""},
        {"empty prefix: old versions, V3 kept", {}, "x", {{"app", "V3Book.bmb"}}, "", "[Other Books: V3Book=V3Book.bmb]"},
        {"empty prefix: other letters are old", {}, "x", {{"app", "WMOld.bmb"}}, "",
         "[Other Books: [Old Versions: WMOld=WMOld.bmb]]"},
    };
    for (const Row& r : rows) {
        // Both folders are emptied for each row; otherwise books of an earlier row would turn up
        // in the scan.
        platform::DeleteTree(dir_ / "user/MapBooks");
        platform::DeleteTree(dir_ / "app/MapBooks");
        platform::ForceDirectories(dir_ / "user/MapBooks");
        platform::ForceDirectories(dir_ / "app/MapBooks");
        List(r.lines, r.header);
        for (const auto& [where, name] : r.books) Book(where, name);
        // The same folder is filled again for each row, so the comparison also shows that a new
        // fill replaces the old children instead of adding to them.
        FillMapBooks(folder_.get(), r.prefix);
        EXPECT_EQ(Tree(folder_.get()), r.expected) << r.what;
    }
    // The user's copy carries its full path.
    Book("user", "TMTwice.bmb");
    // The list of the last row still has the unusable header "x", and its WMOld.bmb lacks the
    // prefix TM. The scan therefore yields this one book, and child 0 is the "Other Books" folder.
    Book("app", "TMTwice.bmb");
    FillMapBooks(folder_.get(), "TM");
    auto* other = static_cast<TQC*>(folder_->GetChild(0));
    EXPECT_EQ(static_cast<TB8MapbookModule*>(other->GetChild(0))->GetFileName(), dir_ / "user/MapBooks/TMTwice.bmb");
}

TEST_F(MapBookList, ReadsAtMostAThousandLinesAndNotifiesOnce) {
    std::vector<std::string> lines;
    for (int i = 2; i <= 1000; ++i) lines.push_back("Book B" + std::to_string(i) + " TM" + std::to_string(i) + ".bmb");
    lines.push_back("Book Late TMLate.bmb"); // line 1001
    List(lines);
    int notified = 0;
    // Subscribed before the fill, so that a notification for each added book would raise the count
    // above 1.
    TQObserverManager::Instance()->Subscribe(folder_.get(), folder_.get(),
                                             TQObserverHandler([&](auto*, auto*, auto) { ++notified; }, "count"), 0xFFFF, true);
    FillMapBooks(folder_.get(), "TM");
    EXPECT_EQ(folder_->GetChildCount(), 999);
    EXPECT_EQ(folder_->GetChild(998)->GetDisplayName(), "B1000");
    EXPECT_EQ(notified, 1);
    // The handler holds a reference to the local counter, while the folder lives on until
    // TearDown, so the subscription has to end here.
    TQObserverManager::Instance()->UnsubscribeAll(folder_.get());
}

} // namespace

// Six groups, fifteen modules, 120 image layers with unique ids and compiled
// image files of the projection; one module holds two sub-folders, one is empty.
TEST(ImageCatalogue, GroupsModulesAndLayers) {
    auto folder = NewItem<TB8ModuleFolder>();
    FillImageModules(folder.get(), &TB8ModuleFolder::StaticClass(), &TB8ImageModule::StaticClass(), "TM");
    ASSERT_EQ(folder->GetChildCount(), 6);
    int modules = 0, empty = 0, withFolders = 0;
    std::set<int32_t> ids;
    std::vector<TQMOGeoImageProxy*> images;
    // A std::function, because the lambda calls itself through the captured variable. Images are
    // tested first and not entered; other containers are searched further down.
    std::function<void(TQC*)> collect = [&](TQC* node) {
        for (int i = 0; i < node->GetChildCount(); ++i) {
            if (auto* img = dynamic_cast<TQMOGeoImageProxy*>(node->GetChild(i))) images.push_back(img);
            else if (auto* sub = dynamic_cast<TQC*>(node->GetChild(i))) collect(sub);
        }
    };
    for (int g = 0; g < 6; ++g) {
        auto* group = dynamic_cast<TB8ModuleFolder*>(folder->GetChild(g));
        ASSERT_NE(group, nullptr);
        for (int m = 0; m < group->GetChildCount(); ++m) {
            auto* module = dynamic_cast<TB8ImageModule*>(group->GetChild(m));
            ASSERT_NE(module, nullptr);
            ++modules;
            EXPECT_GT(module->GetModuleCode(), 0);
            // The comparison adds 1 for a module without children.
            empty += module->GetChildCount() == 0;
            int subFolders = 0;
            for (int i = 0; i < module->GetChildCount(); ++i)
                subFolders += dynamic_cast<TQGeoImageProxyFolder*>(module->GetChild(i)) != nullptr;
            // Only direct children of the module were counted, and a module with any other number
            // of sub-folders adds nothing.
            withFolders += subFolders == 2;
            collect(module);
        }
    }
    EXPECT_EQ(modules, 15);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(withFolders, 1);
    // Asserted before the loop below, so that a wrong total stops the test ahead of the checks on
    // each image.
    ASSERT_EQ(images.size(), 120u);
    for (TQMOGeoImageProxy* img : images) {
        ids.insert(img->GetLayerID());
        EXPECT_FALSE(img->GetGrayscale());
        EXPECT_EQ(img->GetSourceFile().rfind("TM", 0), 0u) << img->GetSourceFile();
        EXPECT_EQ(img->GetSourceFile().substr(img->GetSourceFile().size() - 4), ".cmi");
        EXPECT_FALSE(img->GetDisplayName().empty());
    }
    // The set drops repeated ids, so a size of 120 for 120 images means that no two share one.
    EXPECT_EQ(ids.size(), 120u);
}
