// The road-address index and the street search window: prefix ranges,
// damaged indexes, street-number points, the list with its place names,
// typing on a fake clock, the placement kept and the views posted.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "places/B8PlacesInstall.h"
#include "places/search/B8ControlerLocationNames.h"
#include "places/search/B8GuiAddressSearchFm.h"
#include "places/search/QIOFileAddressSearchLib.h"
#include "places/search/tests/support/SearchFileBuilders.h"
#include "places/search/tests/support/SearchLocator.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/FormPlacement.h"
#include "platform/gui/Timer.h"
#include "shell/mainwindow/B8GuiMainFm.h"

using searchfiles::AddressFile;
using searchfiles::Road;
using testsupport::TempDir;

namespace {

// The point lies in the middle of bounds 1000 wide and 600 high, and Top is greater than Bottom
// because y grows upwards. With the default point 1000, 1000 the bounds are 500..1500 by
// 700..1300. The view tests below compute their expected edges from these sizes, so changing them
// changes those numbers too.
Road MakeRoad(const std::string& name, int32_t x = 1000, int32_t y = 1000)
{
    Road r;
    r.Name = name;
    r.Left = x - 500;
    r.Right = x + 500;
    r.Top = y + 300;
    r.Bottom = y - 300;
    r.X = x;
    r.Y = y;
    return r;
}

// The index always goes to the same path under the folder, so a second call in one test replaces
// the first index. Any question about the earlier one must be asked before that. The roads come by
// value: sorting here leaves the caller's vector in its own order.
std::string WriteIndex(const TempDir& dir, std::vector<Road> roads, bool sort = true)
{
    if (sort) searchfiles::SortRoads(roads);
    AddressFile file;
    file.Roads = std::move(roads);
    platform::ForceDirectories(dir / "Search");
    const std::string path = dir / "Search/TMBrakonRoadAdresses.dat";
    testsupport::WriteFile(path, file.Bytes());
    return path;
}

// The start values tell failures apart: -9 means the header was refused, -5 that the lookup left
// its results unset, and -1 is the lookup's own answer for no match. FindAddressIndexRange takes
// last before first, while the pair returned here is first, then last.
std::pair<int32_t, int32_t> Range(const std::string& path, const std::string& prefix, bool* matched = nullptr)
{
    TQAddressIndexHeader header;
    if (!ReadAddressIndexHeader(path, header)) return {-9, -9};
    int32_t first = -5, last = -5;
    const bool m = FindAddressIndexRange(path, header, prefix, last, first);
    if (matched) *matched = m;
    return {first, last};
}

// What the bus carried to the main map.
struct ViewPosts {
    // The handler is registered under this object's address and captures it, so the destructor has
    // to take it off the bus again; otherwise a later post would write into a dead vector. For the
    // same reason an object of this type must not be copied or moved.
    ViewPosts()
    {
        TB8ControlerMsg::Instance()->AddRectHandler(this, {msgMapSetView},
                                                    [this](void*, const TRect& r, int32_t) { Rects.push_back(r); });
    }
    ~ViewPosts() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
    std::vector<TRect> Rects;
};

// sendEvent delivers the press before it returns, so a caller can check the outcome on the next
// line without running the event loop. The text matters beside the key code: a line edit inserts
// the event's text, so a letter sent without it would type nothing.
void Key(QWidget* target, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
}

std::vector<std::string> Rows(const TB8GuiAddressSearchForm& form)
{
    std::vector<std::string> rows;
    for (int i = 0; i < form.ListBoxRoads->count(); ++i) rows.push_back(form.ListBoxRoads->item(i)->text().toStdString());
    return rows;
}

} // namespace

TEST(AddressIndex, PrefixRanges)
{
    // Sorted, the roads take the places 0 to 7 in the order written here. A blank sorts before a
    // letter, which puts both "MAIN ..." names at 4 and 5 ahead of MAINLINE DRIVE at 6; "main"
    // therefore covers 4..6 and "Main S" just 5.
    TempDir dir;
    const std::string path =
        WriteIndex(dir, {MakeRoad("ABBEY ROAD"), MakeRoad("ABC STREET"), MakeRoad("ABD AVENUE"), MakeRoad("B STREET"),
                         MakeRoad("Main Road"), MakeRoad("MAIN STREET"), MakeRoad("MAINLINE DRIVE"),
                         MakeRoad("ZETLAND STREET")});
    struct Case {
        const char* prefix;
        int32_t first, last;
        bool matched;
    };
    // Case and outer blanks of the prefix do not count: "  main  " finds the same 4..6 as "MAIN",
    // and a prefix of blanks acts like an empty one, which matches the whole index. A prefix
    // longer than the name it starts like, as "ABBEY ROADS", matches nothing. "AC" and "C" fall
    // into gaps between entries, "0" before the first and "ZZ" after the last.
    const Case cases[] = {
        {"AB", 0, 2, true},         {"ABC", 1, 1, true},       {"ABD", 2, 2, true},     {"B", 3, 3, true},
        {"abbey", 0, 0, true},      {"ABBEY ROAD", 0, 0, true}, {"ABBEY ROADS", -1, -1, false},
        {"main", 4, 6, true},       {"MAIN", 4, 6, true},      {"Main S", 5, 5, true},  {"  main  ", 4, 6, true},
        {"Z", 7, 7, true},          {"zetland street", 7, 7, true}, {"ZZ", -1, -1, false}, {"0", -1, -1, false},
        {"AA", -1, -1, false},      {"AC", -1, -1, false},     {"C", -1, -1, false},    {"", 0, 7, true},
        {"   ", 0, 7, true},
    };
    for (const Case& c : cases) {
        bool matched = false;
        const auto [first, last] = Range(path, c.prefix, &matched);
        EXPECT_EQ(first, c.first) << "'" << c.prefix << "'";
        EXPECT_EQ(last, c.last) << "'" << c.prefix << "'";
        EXPECT_EQ(matched, c.matched) << "'" << c.prefix << "'";
    }
    // Every entry matching, and a single entry.
    const std::string same = WriteIndex(dir, std::vector<Road>(7, MakeRoad("QUEEN STREET")));
    // Seven equal names check that the lookup runs out to both ends of a group of equals instead
    // of stopping at whichever entry it meets first.
    EXPECT_EQ(Range(same, "Queen"), std::make_pair(0, 6));
    const std::string one = WriteIndex(dir, {MakeRoad("QUAY")});
    EXPECT_EQ(Range(one, "q"), std::make_pair(0, 0));
    EXPECT_EQ(Range(one, "R"), std::make_pair(-1, -1));
    const std::string none = WriteIndex(dir, {});
    // With no entries an empty prefix gives 0, -1: the range starts at 0 and its last entry is the
    // count less one. That differs from the -1, -1 of a prefix that matches nothing, yet a loop
    // from first to last runs zero times for both.
    EXPECT_EQ(Range(none, ""), std::make_pair(0, -1));
    EXPECT_EQ(Range(none, "A"), std::make_pair(-1, -1));
}

TEST(AddressIndex, RangeEqualsPlainScan)
{
    TempDir dir;
    // The fixed seed gives the same names and prefixes on each run, so a failing set number and
    // prefix can be reproduced.
    std::mt19937 random(99);
    // Few letters in both cases and names of one to four characters make many duplicates and many
    // names that begin other names, where the ends of a range are hardest to find. Names draw on
    // all six characters, prefixes on the first five, so a prefix holds no blank.
    const char letters[] = "ABMab ";
    for (int set = 0; set < 40; ++set) {
        std::vector<Road> roads;
        const int count = 1 + int(random() % 60);
        for (int i = 0; i < count; ++i) {
            std::string name;
            for (int k = 1 + int(random() % 4); k > 0; --k) name += letters[random() % 6];
            roads.push_back(MakeRoad(name));
        }
        // The scan below reports positions in this vector, so it must have the same order as the
        // file. WriteIndex would sort its own copy alone, hence the sort here and the false passed
        // to it.
        searchfiles::SortRoads(roads);
        const std::string path = WriteIndex(dir, roads, false);
        for (int q = 0; q < 30; ++q) {
            std::string prefix;
            for (int k = 1 + int(random() % 3); k > 0; --k) prefix += letters[random() % 5];
            const std::string key = AddressIndexKey(prefix);
            // The expected range comes from looking at each road in turn: first is set once, last
            // moves on with each match, and both stay -1 when there is none, which is also what
            // the lookup has to return.
            int32_t first = -1, last = -1;
            for (int i = 0; i < count; ++i)
                if (AddressIndexKey(roads[size_t(i)].Name).compare(0, key.size(), key) == 0 &&
                    roads[size_t(i)].Name.size() >= key.size()) {
                    if (first < 0) first = i;
                    last = i;
                }
            EXPECT_EQ(Range(path, prefix), std::make_pair(first, last)) << "set " << set << " '" << prefix << "'";
        }
    }
}

TEST(AddressIndex, DamagedIndexes)
{
    TempDir dir;
    AddressFile file;
    file.Roads = {MakeRoad("ALPHA"), MakeRoad("BETA")};
    // The offsets used below follow from the layout: a header of 28 bytes with the entry count at
    // 8, then entries of 48 bytes with the name's offset at 32 and its length at 36. BETA is the
    // second entry, so its name offset lies at 28 + 48 + 32 = 108.
    const std::string good = file.Bytes();
    const std::string path = dir / "a.dat";
    struct Case {
        const char* what;
        std::string bytes;
        bool header;
        std::pair<int32_t, int32_t> range; // of "B"
    };
    std::string foreign = good;
    foreign[0] = 0x11;
    std::string notZero = good;
    notZero[4] = 1;
    std::string manyEntries = good;
    searchfiles::SetI32(manyEntries, 8, 0x7FFFFFFF);
    std::string oneBelowZero = good;
    searchfiles::SetI32(oneBelowZero, 8, -1);
    std::string leastCount = good;
    searchfiles::SetI32(leastCount, 8, int32_t(0x80000000u));
    // Two bytes before the end leave room for half of BETA's four, so the name runs two bytes past
    // the file.
    std::string nameBeyond = good;
    searchfiles::SetI32(nameBeyond, 28 + 48 + 32, int32_t(good.size()) - 2); // BETA's offset
    std::string hugeName = good;
    searchfiles::SetI32(hugeName, 28 + 48 + 36, 0x7FFFFFFF);
    // The two steps refuse different things. Reading the header rejects a short file, a wrong
    // magic, a second word other than zero and a negative count, but accepts a count greater than
    // the file can hold. Such an index, like one with a name that does not fit, fails in the
    // lookup, which then returns -1, -1.
    const Case cases[] = {
        {"whole", good, true, {1, 1}},
        {"header alone", good.substr(0, 28), true, {-1, -1}},
        {"header short", good.substr(0, 27), false, {}},
        {"foreign magic", foreign, false, {}},
        {"second word not zero", notZero, false, {}},
        {"more entries than the file holds", manyEntries, true, {-1, -1}},
        {"an entry count of -1", oneBelowZero, false, {}},
        {"the least entry count", leastCount, false, {}},
        {"a name running past the file", nameBeyond, true, {-1, -1}},
        {"a name of two thousand million bytes", hugeName, true, {-1, -1}},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(path, c.bytes);
        TQAddressIndexHeader header;
        EXPECT_EQ(ReadAddressIndexHeader(path, header), c.header) << c.what;
        // Where the header is refused there is no range to compare; Range would return its -9, -9,
        // and the empty range in the case is a mere filler.
        if (c.header) {
            EXPECT_EQ(Range(path, "B"), c.range) << c.what;
        }
    }
    TQAddressIndexHeader header;
    EXPECT_FALSE(ReadAddressIndexHeader(dir / "missing.dat", header));
    // A header made by hand with a count below zero gives no range, not the
    // whole index.
    testsupport::WriteFile(path, good);
    ASSERT_TRUE(ReadAddressIndexHeader(path, header));
    for (const int32_t count : {-1, int32_t(0x80000000u)}) {
        header.Count = count;
        for (const char* prefix : {"", "B"}) {
            // The -5 start values show that the lookup itself sets both results to -1 on refusal
            // and does not leave the caller's old values standing.
            int32_t first = -5, last = -5;
            EXPECT_FALSE(FindAddressIndexRange(path, header, prefix, last, first)) << count << " " << prefix;
            EXPECT_EQ(std::make_pair(first, last), std::make_pair(-1, -1)) << count << " " << prefix;
        }
    }
    // Reading by index: outside the entries there is nothing.
    testsupport::WriteFile(path, good);
    ASSERT_TRUE(ReadAddressIndexHeader(path, header));
    platform::File stream;
    ASSERT_TRUE(stream.Open(path, platform::File::ForRead));
    TQAddressIndexEntry entry;
    EXPECT_EQ(ReadAddressIndexName(stream, header, -1, entry), "");
    EXPECT_EQ(ReadAddressIndexName(stream, header, 2, entry), "");
    // Two entries give valid positions 0 and 1. The returned text is the name, while bounds and
    // point arrive through the entry argument, with the bounds in the order left, top, right,
    // bottom.
    EXPECT_EQ(ReadAddressIndexName(stream, header, 1, entry), "BETA");
    EXPECT_EQ(entry.Bounds, (TRect{500, 1300, 1500, 700}));
    EXPECT_EQ(entry.Point, (TPoint{1000, 1000}));
}

TEST(AddressIndex, StreetNumberPoints)
{
    TempDir dir;
    Road numbered = MakeRoad("HIGH STREET", 50000, 60000);
    // A record is a first number, a second number or 0 for none, and the x and y of its point.
    // HIGH STREET thus has the numbers 10, 14, 16, 30, 40 and 44 at four points.
    numbered.Numbers = {{10, 0, 100, 200}, {14, 16, 300, 400}, {30, 0, 500, 600}, {40, 44, 700, 800}};
    Road bare = MakeRoad("LOW STREET", 7000, 8000);
    Road beyond = MakeRoad("FAR STREET");
    // This span of records reaches far beyond the file. Trusting it would mean asking for an
    // enormous buffer, so the road must fall back to its bounds before memory is taken.
    beyond.First = 1;
    beyond.Last = 0x7FFFFFFF;
    AddressFile file;
    // The file is written directly instead of through WriteIndex, so the entries keep this order
    // and are read back by position: 0 is FAR, 1 is HIGH and 2 is LOW.
    file.Roads = {beyond, numbered, bare};
    const std::string path = dir / "n.dat";
    testsupport::WriteFile(path, file.Bytes());
    TQAddressIndexHeader header;
    ASSERT_TRUE(ReadAddressIndexHeader(path, header));
    platform::File stream;
    ASSERT_TRUE(stream.Open(path, platform::File::ForRead));
    TQAddressIndexEntry far, high, low;
    ReadAddressIndexName(stream, header, 0, far);
    ReadAddressIndexName(stream, header, 1, high);
    ReadAddressIndexName(stream, header, 2, low);
    // A number's view is its point with 1000 added on each side: the point 100, 200 gives left
    // -900, top 1200, right 1100 and bottom -800.
    auto square = [](int32_t x, int32_t y) { return TRect{x - 1000, y + 1000, x + 1000, y - 1000}; };
    struct Case {
        const char* what;
        const TQAddressIndexEntry* entry;
        int32_t number;
        TRect rect;
    };
    // The nearest number wins, and of equally near ones the earlier record. For 12 both 10 and 14
    // are 2 away, so the point of 10 is taken; for 13 the distances are 3 and 1, so 14 wins. There
    // is no limit to the distance: 65535 still goes to the last record, whose 44 is closest.
    const Case cases[] = {
        {"12 between 10 and 14: the first of equals", &high, 12, square(100, 200)},
        {"13 nearer 14", &high, 13, square(300, 400)},
        {"16 on the second number of a record", &high, 16, square(300, 400)},
        {"0 of a record without a second number is not its 0", &high, 1, square(100, 200)},
        {"far above the numbers", &high, 65535, square(700, 800)},
        {"44 exactly", &high, 43, square(700, 800)},
        {"a road without records zooms to its bounds", &low, 12, low.Bounds},
        {"records beyond the file are not read", &far, 12, far.Bounds},
    };
    for (const Case& c : cases) {
        // A new buffer for each case makes its size tell what this one call did: empty if no
        // records were loaded, or the four records of 12 bytes plus 6000 spare, 6048 in all.
        std::vector<uint8_t> buffer;
        TRect rect{};
        ReadAddressIndexPoint(path, header, *c.entry, rect, buffer, c.number);
        EXPECT_EQ(rect, c.rect) << c.what;
        if (c.entry == &far) {
            EXPECT_TRUE(buffer.empty()) << c.what;
        }
        if (c.entry == &high) {
            EXPECT_EQ(buffer.size(), 4u * 12 + 6000) << c.what;
        }
    }
    // A buffer large enough is kept as it is.
    std::vector<uint8_t> buffer(100);
    TRect rect{};
    ReadAddressIndexPoint(path, header, high, rect, buffer, 12);
    EXPECT_EQ(buffer.size(), 100u);
}

// The members are built before SetUp and destroyed after TearDown, so the temporary folder, the
// registry and the locator are there for as long as the window and the singletons may use them. A
// form declared in a test body is gone before TearDown begins.
class StreetSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Whether the application object existed has to be asked before Instance() is called,
        // since afterwards there is one in any case. TearDown releases it only if this fixture
        // brought it into being.
        hadApp = TQAppControl::AccessInstance(0) != nullptr;
        TQAppControl::Instance();
        platform::SetWindowPositionsKnownForTests(1);
        // The place names are held by a singleton. Releasing it before and after each test keeps
        // places read from one test's folder from giving suffixes to the roads of the next.
        TB8ControlerLocationNames::ReleaseInstance();
    }
    void TearDown() override
    {
        // The shared window goes first, while the place names and the application object still
        // exist. It also makes AddressSearchWindow() return null at the start of the next test,
        // which OneWindowFromTheShellStep relies on.
        ReleaseAddressSearchWindow();
        TB8ControlerLocationNames::ReleaseInstance();
        platform::SetWindowPositionsKnownForTests(-1);
        if (!hadApp) TQAppControl::ReleaseInstance();
    }
    // Places for the suffixes: one town at (0, 0) .. a city far east.
    void WritePlaces()
    {
        searchfiles::LocFile loc;
        loc.Left = -100000;
        loc.Bottom = -100000;
        loc.Right = 1000000;
        loc.Top = 1000000;
        // The area is 1,100,000 units along each side, so 110 rows and columns make cells of
        // 10,000 units.
        loc.Rows = loc.Columns = 110;
        // The first place has the same point as MakeRoad's default, so roads made without
        // coordinates are listed under Smallville, and a road at 900000, 900000 under Far City.
        loc.Places = {{1000, 1000, 5, "Smallville"}, {900000, 900000, 1, "Far City"}};
        testsupport::WriteFile(dir / "TMBrakon.loc", loc.Bytes());
    }
    TempDir dir;
    testsupport::ScratchRegistry registry;
    // The locator is given the folder's path when it is built, so it must stay declared after dir.
    searchtests::ScopedLocator locator{dir.Path()};
    bool hadApp = false;
};

TEST_F(StreetSearch, ListsRoadsWithTheirPlaces)
{
    WritePlaces();
    Road east = MakeRoad("MAIN STREET", 900000, 900000);
    WriteIndex(dir, {MakeRoad("MAIN ROAD"), east, MakeRoad("mcdonald's lane"), MakeRoad("O'REILLY ST")});
    TB8GuiAddressSearchForm form;
    // The second argument says whether the list is restricted to the view. Names are shown with
    // capital initials whatever their case in the index, followed by three blanks and the nearest
    // place in brackets.
    form.SearchRoads("main", false);
    const std::vector<std::string> both = {"Main Road   (Smallville)", "Main Street   (Far City)"};
    EXPECT_EQ(Rows(form), both);
    form.SearchRoads("MAIN", false);
    EXPECT_EQ(Rows(form), both);
    // The view 0..2000 by 0..2000 holds the bounds of MAIN ROAD, 500..1500 by 700..1300, but not
    // those of MAIN STREET around 900000.
    form.SetViewRect(TRect{0, 2000, 2000, 0});
    form.SearchRoads("MAIN", true);
    EXPECT_EQ(Rows(form), std::vector<std::string>{"Main Road   (Smallville)"});
    // The view's edge touching a road's edge keeps it.
    form.SetViewRect(TRect{1500, 1300, 1600, 1200});
    form.SearchRoads("MAIN", true);
    EXPECT_EQ(Rows(form).size(), 1u);
    form.SetViewRect(TRect{1501, 1300, 1600, 1200});
    form.SearchRoads("MAIN", true);
    EXPECT_TRUE(Rows(form).empty());
    form.SearchRoads("O'", false);
    EXPECT_EQ(Rows(form).size(), 1u);
    // An index that can be read but has no match leaves the list empty. The explaining row of the
    // tests below is for an index that is absent or unreadable.
    form.SearchRoads("x", false);
    EXPECT_TRUE(Rows(form).empty());
    EXPECT_TRUE(form.Roads().empty());
}

// The index holds names without macrons; a name typed with them, in the
// street box as a user types it, finds its roads.
TEST_F(StreetSearch, AVowelWithAMacronFindsItsBaseVowel)
{
    WriteIndex(dir, {MakeRoad("MANGERE BRIDGE ROAD"), MakeRoad("OTAKI GORGE ROAD"), MakeRoad("TAMAKI DRIVE"),
                     MakeRoad("WHANGAREI HEADS ROAD")});
    struct Case {
        const char* typed; // UTF-8, as the edit box holds it
        std::vector<std::string> rows;
    };
    // The macron comes in two forms, as one character such as U+0101 or as a plain vowel followed
    // by the combining U+0304, and both have to lead to the plain vowel. The last case has no
    // counterpart in the index: it must find nothing, not shrink to an empty prefix, which would
    // list all four roads.
    const Case cases[] = {
        {"M\u0101ngere", {"Mangere Bridge Road"}},
        {"\u014Ctaki", {"Otaki Gorge Road"}},
        {"\u014Dtaki gorge", {"Otaki Gorge Road"}},
        {"T\u0100MAKI", {"Tamaki Drive"}},
        {"Whang\u0101rei", {"Whangarei Heads Road"}},
        {"Whangarei", {"Whangarei Heads Road"}},
        {"Whanga\u0304rei", {"Whangarei Heads Road"}},
        {"O\u0304taki gorge", {"Otaki Gorge Road"}},
        {"\u65E5\u672C", {}},
    };
    TB8GuiAddressSearchForm form;
    form.Show();
    for (const Case& c : cases) {
        form.EditRoadName->setText(QString::fromUtf8(c.typed));
        Key(form.EditRoadName, Qt::Key_Return, "\r");
        EXPECT_EQ(Rows(form), c.rows) << c.typed;
    }
}

TEST_F(StreetSearch, ManyRoadsWithoutTheViewTest)
{
    // No place file: no suffixes. 10002 roads in the range: the view is not
    // tested and the first 200 are listed; 10001 are tested.
    for (int count : {10002, 10001}) {
        std::vector<Road> roads;
        for (int i = 0; i < count; ++i) {
            char name[16];
            // Padding with zeros makes the text order equal to the numeric order, so row 199 can
            // be expected to be R00199.
            std::snprintf(name, sizeof name, "R%05d", i);
            roads.push_back(MakeRoad(name, 50000, 50000));
        }
        WriteIndex(dir, roads);
        TB8GuiAddressSearchForm form;
        form.CheckBoxRestrictToView->setChecked(true);
        // The roads lie around 50000, far outside this view. Rows therefore show that the view was
        // left out of account, and an empty list shows that it was tested.
        form.SetViewRect(TRect{0, 10, 10, 0});
        form.SearchRoads("", true);
        if (count == 10002) {
            ASSERT_EQ(form.ListBoxRoads->count(), 200);
            EXPECT_EQ(form.ListBoxRoads->item(0)->text().toStdString(), "R00000");
            EXPECT_EQ(form.ListBoxRoads->item(199)->text().toStdString(), "R00199");
        } else {
            EXPECT_EQ(form.ListBoxRoads->count(), 0);
        }
    }
}

TEST_F(StreetSearch, NoIndexNoList)
{
    TB8GuiAddressSearchForm form;
    ViewPosts posts;
    // Not installed: one row that says so, names the file and its data
    // folder, and is no road.
    for (const char* text : {"main", ""}) {
        // An empty text would otherwise list the whole index, so both texts show that the note
        // does not depend on what was typed. In the expected text the slash binds tighter than the
        // plus: the path is joined first, then added to the sentence.
        form.SearchRoads(text, false);
        ASSERT_EQ(Rows(form), std::vector<std::string>{"Street names are not installed: \"TMBrakonRoadAdresses.dat\" "
                                                       "belongs in the data folder \"" + dir / "Search/\""});
        EXPECT_FALSE(form.ListBoxRoads->item(0)->flags() & Qt::ItemIsSelectable);
        // Enter and a double-click normally zoom to a road. On the note they have to post nothing,
        // although it is the one row in the list.
        Key(form.EditAddressNumber, Qt::Key_Return, "\r");
        emit form.ListBoxRoads->itemDoubleClicked(form.ListBoxRoads->item(0));
        EXPECT_TRUE(posts.Rects.empty());
    }
    // A file that is there but no index is named as one that cannot be read.
    platform::ForceDirectories(dir / "Search");
    // The text is 31 bytes long, more than the 28 of a header, so it is refused for its content
    // and not for its length.
    testsupport::WriteFile(dir / "Search/TMBrakonRoadAdresses.dat", "not an index at all, not at all");
    form.SearchRoads("", false);
    EXPECT_EQ(Rows(form), std::vector<std::string>{"Street names cannot be searched: \"TMBrakonRoadAdresses.dat\" in "
                                                   "the data folder \"" + dir / "Search/\" cannot be read"});
}

// A damaged index is named in the list, with its folder, as one that cannot
// be read, and the same words go to the error log; the note is no road.
// Once the file is whole again its roads are listed.
TEST_F(StreetSearch, ADamagedIndexIsNamedInTheListAndTheLog)
{
    Road high = MakeRoad("HIGH STREET");
    high.Numbers = {{10, 0, 100, 200}};
    AddressFile file;
    file.Roads = {MakeRoad("BETA ROAD"), high};
    const std::string good = file.Bytes();
    // One record of 12 bytes ends the file, so this is where the number records begin. The
    // assertion below writes the value into the field at 20 and expects an unchanged file, which
    // proves that the cases tampering with that field hit the right one.
    const int32_t numbersAt = int32_t(good.size()) - 12;
    auto with = [&good](size_t at, int32_t value) {
        std::string bytes = good;
        searchfiles::SetI32(bytes, at, value);
        return bytes;
    };
    // The window is stricter than ReadAddressIndexHeader. That call accepts a header alone and a
    // count greater than the file holds, but the window has to name the index as unreadable in
    // those cases too, and also when the number records lie outside the file.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an empty file", ""},
        {"cut short in the header", good.substr(0, 20)},
        {"cut short in the entries", good.substr(0, 28 + 48 + 20)},
        {"the header alone", good.substr(0, 28)},
        {"a foreign magic", with(0, 0x00919CD9)},
        {"a second word that is not zero", with(4, 1)},
        {"an entry count below zero", with(8, -2)},
        {"more entries than the file holds", with(8, 3)},
        {"the largest entry count", with(8, 0x7FFFFFFF)},
        {"number records past the end", with(20, int32_t(good.size()) + 1)},
        {"number records before the start", with(20, -12)},
    };
    ASSERT_EQ(with(20, numbersAt), good) << "the number records' offset lies at 20";
    const std::string note = "Street names cannot be searched: \"TMBrakonRoadAdresses.dat\" in the data folder \"" +
                             dir / "Search/\" cannot be read";
    TQAppControl* app = TQAppControl::Instance();
    std::vector<std::pair<int, std::string>> logged;
    app->OnLogText = [&logged](int log, const std::string& text) { logged.emplace_back(log, text); };
    TB8GuiAddressSearchForm form;
    ViewPosts posts;
    for (const auto& c : cases) {
        // The logs are emptied for each case, so the single entry expected below belongs to this
        // damage. The captured lines are cleared after that, which also drops whatever the
        // clearing itself may have reported.
        app->ClearLogs(7, false);
        logged.clear();
        // This creates the Search folder the first time round; the file it writes is at once
        // replaced by the damaged bytes.
        WriteIndex(dir, {});
        testsupport::WriteFile(dir / "Search/TMBrakonRoadAdresses.dat", c.bytes);
        // The three texts would match all roads, one road and none in the whole file. Even "zz"
        // has to show the note, since an empty list would wrongly say that the street does not
        // exist.
        for (const char* text : {"", "high", "zz"}) {
            form.SearchRoads(text, true);
            ASSERT_EQ(Rows(form), std::vector<std::string>{note}) << c.what << " '" << text << "'";
            EXPECT_FALSE(form.ListBoxRoads->item(0)->flags() & Qt::ItemIsSelectable) << c.what;
            EXPECT_EQ(form.ListBoxRoads->item(0)->toolTip().toStdString(), note) << c.what;
            EXPECT_TRUE(form.Roads().empty()) << c.what;
        }
        // Once in the error log however often it is searched.
        EXPECT_EQ(logged, (std::vector<std::pair<int, std::string>>{{0, note}})) << c.what;
        emit form.ListBoxRoads->itemDoubleClicked(form.ListBoxRoads->item(0));
        EXPECT_TRUE(posts.Rects.empty()) << c.what;
    }
    // The callback refers to the local vector, so it is taken off before the test ends and that
    // vector is gone.
    app->OnLogText = nullptr;
    testsupport::WriteFile(dir / "Search/TMBrakonRoadAdresses.dat", good);
    // The same form is used again: a failed search must not leave a state behind that keeps it
    // from reading the repaired file. There is no place file, so the names have no suffix.
    form.SearchRoads("", false);
    EXPECT_EQ(Rows(form), (std::vector<std::string>{"Beta Road", "High Street"}));
}

namespace {

// The height the list's text takes at a width, wrapped as item views wrap.
int WrappedTextHeight(const QFont& font, const QString& text, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    // createLine returns an invalid line once the text is used up, which ends the loop. The width
    // has to be set before the height is read, because setting it is what fits text into the line.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

} // namespace

// At the window's default size the note is read whole: its row is as high
// as its wrapped text, and its tooltip holds it too.
TEST_F(StreetSearch, TheNotInstalledNoteShowsWhole)
{
    TB8GuiAddressSearchForm form;
    form.Show();
    // The first pass lets the shown window settle its layout, so the list has its real width when
    // the note is wrapped. The second, after the search, lets the row's new height take effect
    // before it is measured.
    QCoreApplication::processEvents();
    form.SearchRoads("main", false);
    QCoreApplication::processEvents();
    QListWidget* list = form.ListBoxRoads;
    ASSERT_EQ(list->count(), 1);
    QListWidgetItem* row = list->item(0);
    const QRect rect = list->visualItemRect(row);
    // The item view keeps a focus-frame margin each side of the text.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    EXPECT_LE(rect.right(), list->viewport()->width());
    // The text is wrapped to the row's width less the margins on both sides. Using the full width
    // could give fewer lines than are drawn and let a row that cuts off its text pass.
    EXPECT_LE(WrappedTextHeight(list->font(), row->text(), rect.width() - 2 * margin), rect.height())
        << rect.width() << "x" << rect.height();
    EXPECT_EQ(row->toolTip(), row->text());
}

TEST_F(StreetSearch, TypingSearchesAfterAPause)
{
    WriteIndex(dir, {MakeRoad("QUEEN STREET"), MakeRoad("QUAY STREET")});
    // The clock is declared before the form, so it is in place when the form makes its timer and
    // is still there when the form is destroyed.
    platform::TFakeTimers clock;
    TB8GuiAddressSearchForm form;
    form.Show();
    Key(form.EditRoadName, Qt::Key_Q, "q");
    // The second letter comes 1000 ms after the first and starts the wait of 1500 ms anew. At 2499
    // ms, 1499 after the "u", nothing is listed; one more millisecond runs the search. Had the
    // wait counted from the "q", the list would have filled at 1500.
    clock.Advance(1000);
    Key(form.EditRoadName, Qt::Key_U, "u");
    clock.Advance(1499);
    EXPECT_EQ(form.ListBoxRoads->count(), 0) << "still typing";
    clock.Advance(1);
    EXPECT_EQ(form.ListBoxRoads->count(), 2);
    EXPECT_FALSE(form.TimerTyping()->Enabled());
    Key(form.EditRoadName, Qt::Key_E, "e");
    // Enter has to stop the wait that the "e" began as well as search, or the same search would
    // run a second time later.
    Key(form.EditRoadName, Qt::Key_Return, "\r");
    EXPECT_EQ(Rows(form), std::vector<std::string>{"Queen Street"}) << "Enter searches at once";
    EXPECT_FALSE(form.TimerTyping()->Enabled());
    // The map moving restarts the wait only while following the map.
    form.MapViewChanged(TRect{0, 10, 10, 0});
    EXPECT_FALSE(form.TimerTyping()->Enabled());
    EXPECT_EQ(form.GetViewRect(), (TRect{0, 10, 10, 0}));
    form.CheckBoxLiveUpdate->setChecked(true);
    TB8ControlerMsg::Instance()->PostRect(nullptr, TRect{0, 2000, 2000, 0}, 0, {msgMapViewSettled});
    EXPECT_TRUE(form.TimerTyping()->Enabled());
    EXPECT_EQ(form.GetViewRect(), (TRect{0, 2000, 2000, 0}));
    // Hiding stops the wait and ends following the map.
    form.Form()->hide();
    EXPECT_FALSE(form.TimerTyping()->Enabled());
    EXPECT_FALSE(form.CheckBoxLiveUpdate->isEnabled());
    form.Show();
    EXPECT_FALSE(form.CheckBoxLiveUpdate->isEnabled());
}

TEST_F(StreetSearch, PlacementKept)
{
    const std::string key = TQAppControl::Instance()->DialogsKey();
    {
        TB8GuiAddressSearchForm form;
        EXPECT_GE(form.Form()->width(), 300);
        EXPECT_GE(form.Form()->height(), 250);
        form.Show();
        form.Form()->setGeometry(40, 50, 420, 333);
        form.Close();
    }
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_EQ(reg.ReadInteger("Address Dlg Width"), 420);
    EXPECT_EQ(reg.ReadInteger("Address Dlg Height"), 333);
    // Top and Left are checked for being there and not for their values, unlike the width and
    // height.
    EXPECT_TRUE(reg.ValueExists("Address Dlg Top"));
    EXPECT_TRUE(reg.ValueExists("Address Dlg Left"));
    reg.WriteInteger("Address Dlg Width", 512);
    reg.WriteInteger("Address Dlg Height", 256);
    reg.WriteInteger("Address Dlg Left", 20);
    reg.WriteInteger("Address Dlg Top", 30);
    // The values written by hand differ from those of the first window, so finding them shows that
    // construction alone, before Show(), reads the placement.
    TB8GuiAddressSearchForm again;
    EXPECT_EQ(again.Form()->width(), 512);
    EXPECT_EQ(again.Form()->height(), 256);
    EXPECT_EQ(again.Form()->x(), 20);
    EXPECT_EQ(again.Form()->y(), 30);
    // Closed, it no longer follows the bus.
    const int observers = TB8ControlerMsg::Instance()->ObserverCount();
    again.Show();
    again.Close();
    EXPECT_EQ(TB8ControlerMsg::Instance()->ObserverCount(), observers - 1);
}

// Escape closes the window from any of its boxes, as its Close button does:
// the placement is kept and the window leaves the bus.
TEST_F(StreetSearch, EscapeClosesTheWindow)
{
    const std::string key = TQAppControl::Instance()->DialogsKey();
    for (const char* box : {"EditRoadName", "EditAddressNumber", "ListBoxRoads"}) {
        // Here the count is taken before the window exists, so closing has to bring it back to
        // exactly this number.
        const int observers = TB8ControlerMsg::Instance()->ObserverCount();
        TB8GuiAddressSearchForm form;
        form.Show();
        // The height depends on the length of the box's name: 312, 317 and 312. Neighbouring
        // rounds differ, so the height read at the end was stored by this round's Escape and is
        // not left from the round before.
        form.Form()->setGeometry(40, 50, 410, 300 + int(std::strlen(box)));
        auto* target = form.Form()->findChild<QWidget*>(box);
        ASSERT_NE(target, nullptr) << box;
        Key(target, Qt::Key_Escape);
        EXPECT_FALSE(form.Form()->isVisible()) << box;
        EXPECT_EQ(TB8ControlerMsg::Instance()->ObserverCount(), observers) << box;
        platform::Registry reg;
        ASSERT_TRUE(reg.OpenKey(key, false));
        EXPECT_EQ(reg.ReadInteger("Address Dlg Height"), 300 + int(std::strlen(box))) << box;
    }
}

TEST_F(StreetSearch, ShowsRoadsAndNumbersInTheMap)
{
    Road high = MakeRoad("HIGH STREET", 50000, 60000); // bounds 49500..50500 x 59700..60300
    high.Numbers = {{10, 0, 100, 200}, {14, 16, 300, 400}};
    Road low = MakeRoad("LOW STREET", 7000, 8000);
    WriteIndex(dir, {high, low});
    TB8GuiAddressSearchForm form;
    ViewPosts posts;
    // A zoom to the bounds adds a quarter of the road's width on all four sides, top and bottom
    // included: the width is 1000, so 250.
    const TRect highGrown{49500 - 250, 60300 + 250, 50500 + 250, 59700 - 250};
    const TRect lowBounds{6500, 8300, 7500, 7700};
    struct Case {
        const char* what;
        const char* road;  // the search text
        int select;        // the row selected, -1 none
        const char* number;
        bool listEnter;    // Enter in the list instead of the number box
        std::vector<TRect> posted;
    };
    // With an empty text row 0 is High Street and row 1 Low Street. A single listed road is used
    // without being selected, but among two nothing is guessed and nothing posted. "12a" and "0"
    // count as no number. A number on a road without records, and Enter in the list, give the
    // plain bounds without the added quarter.
    const Case cases[] = {
        {"one road listed, number 12", "high", -1, "12", false, {{-900, 1200, 1100, -800}}},
        {"selected road, no number: its bounds grown", "", 0, "", false, {highGrown}},
        {"a number that is no number", "", 0, "12a", false, {highGrown}},
        {"number 0", "", 0, "0", false, {highGrown}},
        {"no road selected among two", "", -1, "12", false, {}},
        {"a road without numbers", "", 1, "12", false, {{6500, 8300 + 0, 7500, 7700}}},
        {"Enter in the list: the bounds as they are", "", 1, "", true, {lowBounds}},
    };
    for (const Case& c : cases) {
        form.SearchRoads(c.road, false);
        // Whatever selection the search or the case before left is dropped, so that a case with -1
        // really has none.
        form.ListBoxRoads->clearSelection();
        if (c.select >= 0) form.ListBoxRoads->item(c.select)->setSelected(true);
        form.EditAddressNumber->setText(c.number);
        posts.Rects.clear();
        // The cast gives both branches of the condition the common type QWidget*; a list and a
        // line edit pointer do not convert to each other.
        Key(c.listEnter ? static_cast<QWidget*>(form.ListBoxRoads) : form.EditAddressNumber, Qt::Key_Return, "\r");
        EXPECT_EQ(posts.Rects, c.posted) << c.what;
    }
    // A double-click opens the road as Enter in the number box does.
    form.SearchRoads("high", false);
    form.EditAddressNumber->setText("16");
    posts.Rects.clear();
    emit form.ListBoxRoads->itemDoubleClicked(form.ListBoxRoads->item(0));
    // 16 is the second number of the record at 300, 400, so the view is that point with 1000 on
    // each side.
    const std::vector<TRect> expected{TRect{-700, 1400, 1300, -600}};
    EXPECT_EQ(posts.Rects, expected);
}

// Roads and numbers at the ends of the int32 range: the views posted stop
// at the range's ends instead of wrapping around to the other side.
TEST_F(StreetSearch, ViewsOfRoadsAtTheEndsOfTheRangeSaturate)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // The width of this road is 4,294,967,275, more than an int32_t can hold, so even the
    // difference of its edges needs a wider type before a quarter of it is added.
    Road wide = MakeRoad("WIDE ROAD");
    wide.Left = kMin + 10;
    wide.Right = kMax - 10;
    wide.Top = kMax - 5;
    wide.Bottom = kMin + 5;
    wide.Numbers = {{10, 0, kMax - 10, kMin + 10}, {20, 0, kMin + 10, kMax - 10}};
    Road east = MakeRoad("EAST ROAD");
    east.Left = kMax - 400;
    east.Right = kMax;
    east.Top = kMin + 400;
    east.Bottom = kMin;
    WriteIndex(dir, {wide, east});
    TB8GuiAddressSearchForm form;
    ViewPosts posts;
    struct Case {
        const char* what;
        const char* road;
        const char* number;
        TRect posted;
    };
    // Each edge is limited on its own, so a view may become smaller than usual. Number 10 lies at
    // kMax - 10: its left edge is kMax - 1010, while the right one would be kMax + 990 and stops
    // at kMax. EAST ROAD is 400 wide and grows by 100, which moves left to kMax - 500 and leaves
    // right at kMax.
    const Case cases[] = {
        {"bounds over the whole range grown by a quarter", "wide", "", TRect{kMin, kMax, kMax, kMin}},
        {"a number at the bottom right", "wide", "10", TRect{kMax - 1010, kMin + 1010, kMax, kMin}},
        {"a number at the top left", "wide", "20", TRect{kMin, kMax, kMin + 1010, kMax - 1010}},
        {"bounds at the bottom right corner", "east", "", TRect{kMax - 500, kMin + 500, kMax, kMin}},
    };
    for (const Case& c : cases) {
        form.SearchRoads(c.road, false);
        ASSERT_EQ(form.ListBoxRoads->count(), 1) << c.what;
        form.EditAddressNumber->setText(c.number);
        form.ListBoxRoads->item(0)->setSelected(true);
        posts.Rects.clear();
        Key(form.EditAddressNumber, Qt::Key_Return, "\r");
        EXPECT_EQ(posts.Rects, std::vector<TRect>{c.posted}) << c.what;
    }
}

// What the window's handlers raise (here the map's answer to a view
// request) is reported through the program's error path, not thrown into the
// event loop.
TEST_F(StreetSearch, FailuresOfItsHandlersAreReported)
{
    WriteIndex(dir, {MakeRoad("HIGH STREET"), MakeRoad("LOW STREET")});
    TB8GuiAddressSearchForm form;
    struct Failing {
        Failing()
        {
            TB8ControlerMsg::Instance()->AddRectHandler(this, {msgMapSetView}, [](void*, const TRect&, int32_t) {
                throw std::runtime_error("the map cannot show it");
            });
        }
        ~Failing() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
    } failing;
    std::vector<std::string> reported;
    platform::SetEventErrorHandler([&](const std::string& m) { reported.push_back(m); });
    form.SearchRoads("", false);
    ASSERT_EQ(form.ListBoxRoads->count(), 2);
    // Enter in the number box acts on the selected road when two are listed; without a selection
    // it would post no view, and the handler would not throw.
    form.ListBoxRoads->item(0)->setSelected(true);
    EXPECT_NO_THROW(emit form.ListBoxRoads->itemDoubleClicked(form.ListBoxRoads->item(0)));
    EXPECT_NO_THROW(Key(form.EditAddressNumber, Qt::Key_Return, "\r"));
    EXPECT_NO_THROW(Key(form.ListBoxRoads, Qt::Key_Return, "\r"));
    // The handler refers to the local vector, so it is removed before the comparison. Three
    // messages are expected, one for each way of opening a road: the double-click, Enter in the
    // number box and Enter in the list.
    platform::SetEventErrorHandler(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>(3, "the map cannot show it"));
}

// The window opened from the shell step, closed and opened again: the list
// restricted to the view holds exactly the roads in the view the map shows
// now, also the road the window has just zoomed to, each time.
TEST_F(StreetSearch, TheRestrictedListHoldsWhatLiesInTheView)
{
    InstallPlacesServices();
    // Two cities far apart; the bounds are 1000 wide and 600 high.
    const TPoint auckland{17570000, 59200000}, wellington{17487000, 54280000};
    Road mainRoad = MakeRoad("MAIN ROAD", auckland.X, auckland.Y);
    Road mainStreet = MakeRoad("MAIN STREET", wellington.X, wellington.Y);
    Road mainLane = MakeRoad("MAIN LANE", wellington.X + 3000, wellington.Y); // east of the street's view
    Road mainQuay = MakeRoad("MAIN QUAY", wellington.X + 1250, wellington.Y); // touches that view's edge
    WriteIndex(dir, {mainRoad, mainStreet, mainLane, mainQuay});
    // The map as the program's: it shows what it is asked to and says so.
    struct Map {
        Map()
        {
            TB8ControlerMsg::Instance()->AddRectHandler(this, {msgMapSetView}, [this](void*, const TRect& r, int32_t) {
                // The view is reported back on the bus while the request is still being handled.
                // The window learns of its own zoom in this way, so without the post its
                // restricted list would go on using the old view.
                View = r;
                TB8ControlerMsg::Instance()->PostRect(this, r, 0, {msgMapViewChanged});
            });
        }
        ~Map() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
        TRect View{};
    } map;
    const TRect country{10000000, 63000000, 21000000, 47000000};
    MainFormSubsystemSteps().ShowAddressSearch(country);
    TB8GuiAddressSearchForm* window = AddressSearchWindow();
    ASSERT_NE(window, nullptr);
    auto search = [window](bool restricted) {
        // click() is used because it acts as a user's click does, but it toggles; the state is
        // compared first so that a box already right stays as it is.
        if (window->CheckBoxRestrictToView->isChecked() != restricted) window->CheckBoxRestrictToView->click();
        window->EditRoadName->setText("main");
        Key(window->EditRoadName, Qt::Key_Return, "\r");
        return Rows(*window);
    };
    // The row is looked up by its text, because its position changes with the restriction. A
    // missing row is recorded as a failure and the test goes on.
    auto zoomTo = [window](const std::string& row) {
        for (int i = 0; i < window->ListBoxRoads->count(); ++i)
            if (window->ListBoxRoads->item(i)->text().toStdString() == row) {
                window->ListBoxRoads->clearSelection();
                window->ListBoxRoads->item(i)->setSelected(true);
                emit window->ListBoxRoads->itemDoubleClicked(window->ListBoxRoads->item(i));
                return;
            }
        ADD_FAILURE() << "no row " << row;
    };
    using Rows = std::vector<std::string>;
    const Rows all{"Main Lane", "Main Quay", "Main Road", "Main Street"};
    // The second round repeats the checks on a window that was closed after a zoom and a move. Its
    // first search has to list all four roads again, which shows that reopening replaced the old
    // view with the one handed over.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        EXPECT_EQ(search(true), all) << "the whole country in view";
        EXPECT_EQ(search(false), all);
        // The street's view: its bounds grown by a quarter of their width,
        // 250 each side; the quay's west edge touches it, the lane lies east.
        zoomTo("Main Street");
        EXPECT_EQ(map.View, (TRect{wellington.X - 750, wellington.Y + 550, wellington.X + 750, wellington.Y - 550}));
        EXPECT_EQ(search(true), (Rows{"Main Quay", "Main Street"}));
        EXPECT_EQ(search(false), all);
        zoomTo("Main Road");
        EXPECT_EQ(search(true), Rows{"Main Road"});
        // The map moved by other means (a drag) to the lane.
        TB8ControlerMsg::Instance()->PostRect(nullptr, TRect{wellington.X + 2600, wellington.Y + 100,
                                                             wellington.X + 2700, wellington.Y - 100},
                                              0, {msgMapViewSettled});
        EXPECT_EQ(search(true), Rows{"Main Lane"});
        window->BtnClose->click();
        ASSERT_FALSE(window->Form()->isVisible());
        MainFormSubsystemSteps().ShowAddressSearch(country);
        ASSERT_EQ(AddressSearchWindow(), window);
    }
}

TEST_F(StreetSearch, OneWindowFromTheShellStep)
{
    InstallPlacesServices();
    // Installing the services fills in the step but makes no window; the first call of the step
    // does that.
    ASSERT_TRUE(MainFormSubsystemSteps().ShowAddressSearch);
    EXPECT_EQ(AddressSearchWindow(), nullptr);
    MainFormSubsystemSteps().ShowAddressSearch(TRect{1, 20, 30, 4});
    TB8GuiAddressSearchForm* window = AddressSearchWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Form()->isVisible());
    EXPECT_FALSE(window->Form()->isModal());
    EXPECT_EQ(window->GetViewRect(), (TRect{1, 20, 30, 4}));
    window->Close();
    EXPECT_FALSE(window->Form()->isVisible());
    // Closing hides the window and keeps the object, so the second call has to show the same one.
    // The different rectangle proves that the view is taken over on each opening and not just when
    // the window is made.
    MainFormSubsystemSteps().ShowAddressSearch(TRect{5, 60, 70, 8});
    EXPECT_EQ(AddressSearchWindow(), window);
    EXPECT_TRUE(window->Form()->isVisible());
    EXPECT_EQ(window->GetViewRect(), (TRect{5, 60, 70, 8}));
}
