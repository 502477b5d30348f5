/*
 * Checks how parcels and titles are collected from the property tables, on a small made-up set
 * written to a temporary folder. OpenTables writes and opens that set and fills the TB8PropTables
 * which the tests hand to the loading code. One test walks through the result codes, one follows
 * parcel 100 down to its texts and log lines, and one replaces the proprietor rows to pin the
 * mapping of stored codes. The expected values depend on the rows of proptest::PropertyTables, so
 * a change there has to be followed here.
 */
#include "places/property/B8PropInfo.h"

#include <gtest/gtest.h>

#include <memory>

#include "places/property/tests/support/PropertyTables.h"
#include "places/tables/QCrsBinReader.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::TempDir;

namespace {

// The synthetic tables, written and opened.
struct OpenTables {
    // The list is indexed by table number, so it must hold an entry for 0 as well as for each real
    // table.
    explicit OpenTables(const std::vector<std::pair<std::string, qdbtest::Table>>& tables = proptest::PropertyTables())
    {
        proptest::WritePropertyTables(dir.Path(), tables);
        for (int t = 1; t <= cPropTableCount; ++t) {
            // An empty name stands for a table left out: it gets no reader and no pointer in set.
            if (tables[static_cast<size_t>(t)].first.empty()) continue;
            readers[static_cast<size_t>(t)] = std::make_unique<TQCrsBinReader>();
            readers[static_cast<size_t>(t)]->KeepOpen = true;
            // A failed opening is not reported here; the pointer is just not set, and the test
            // sees it as an absent table.
            if (readers[static_cast<size_t>(t)]->Open(dir / (tables[static_cast<size_t>(t)].first + ".qdb")))
                set.Tables[static_cast<size_t>(t)] = readers[static_cast<size_t>(t)].get();
        }
    }
    // Declared first and so destroyed last: the readers are gone before the temporary folder is.
    TempDir dir;
    std::unique_ptr<TQCrsBinReader> readers[cPropTableCount + 1];
    TB8PropTables set;
};

} // namespace

TEST(PropInfo, ResultCodesOfParcelsAndTitles)
{
    OpenTables tables;
    struct Case {
        int32_t Parcel; // 0: by title
        const char* Title;
        int Code;
        int Titles;
    };
    // Parcel 100 reaches NA1/1 through legal descriptions 10 and 11 and NA2/2 through 12, yet
    // counts 2 titles, which shows that a repeated title is merged.
    const Case cases[] = {
        {100, "", ppiTitlesLoaded, 2},      // NA1/1 through two legal descriptions, once
        {101, "", ppiParcelWithAppellation, 0},
        {900, "", ppiParcelOnly, 0},        // TMPAR9 only
        {555, "", ppiNoParcel, 0},
        {0, "NA3/3", ppiTitlesLoaded, 1},
        {0, "NA9/9", ppiNoTitle, 0},
        {0, "na1/1", ppiNoTitle, 0},        // title numbers match exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Parcel) + c.Title);
        // A new object for each case, so that titles of one case cannot add to the count of the
        // next.
        TB8ParcelPropInfo info;
        const int code = c.Parcel > 0 ? info.BuildForParcel(c.Parcel, tables.set, nullptr)
                                       : info.BuildForTitle(c.Title, tables.set);
        EXPECT_EQ(code, c.Code);
        EXPECT_EQ(info.TitleCount(), c.Titles);
    }
    TB8ParcelPropInfo info;
    // An assertion that stops the test, because the lines after it dereference what FindParcel
    // returns.
    ASSERT_EQ(info.BuildForParcel(900, tables.set, nullptr), ppiParcelOnly);
    ASSERT_NE(info.FindParcel(900), nullptr);
    EXPECT_EQ(info.FindParcel(900)->LandDistrict, "Otago"); // loaded from its own row of TMPAR9
    EXPECT_EQ(info.FindParcel(900)->Area, 80.0);
    // Parcel 101 is in the tables but was not asked for yet. It is found only after the next
    // build, made on the same object.
    EXPECT_EQ(info.FindParcel(101), nullptr);
    ASSERT_EQ(info.BuildForParcel(101, tables.set, nullptr), ppiParcelWithAppellation);
    EXPECT_EQ(info.FindParcel(101)->Appellation->AppellationValue, "Lot 2 DP 1234");
    EXPECT_EQ(info.FindParcel(101)->Appellation->Instrument->InstrumentType, "T");
    EXPECT_EQ(info.FindParcel(101)->Shape, (TRect{0, 0, 1, 1}));
}

TEST(PropInfo, TitlesWithTheirRows)
{
    OpenTables tables;
    TB8ParcelPropInfo info;
    TB8PropLog log;
    ASSERT_EQ(info.BuildForParcel(100, tables.set, &log), ppiTitlesLoaded);
    // Titles(0) and Titles(1) are dereferenced next, so the count has to be certain first.
    ASSERT_EQ(info.TitleCount(), 2);
    const TB8PropInfoTitle& na1 = *info.Titles(0);
    const TB8PropInfoTitle& na2 = *info.Titles(1);
    EXPECT_EQ(na1.TitleNo, "NA1/1");
    EXPECT_EQ(na2.TitleNo, "NA2/2");
    EXPECT_TRUE(na1.Loaded);
    EXPECT_EQ(na1.StatusText, "Live");
    EXPECT_EQ(na1.StatusCode, 1);
    EXPECT_EQ(na2.StatusCode, 3);
    EXPECT_EQ(na1.TypeText, "Freehold");
    EXPECT_EQ(na2.TypeCode, 2);
    EXPECT_EQ(na2.RegisterTypeCode, 2);
    // Both legal descriptions that name NA1/1 hang on the one title object, in the order 10, 11.
    ASSERT_EQ(na1.LegalDescs.size(), 2u);
    EXPECT_EQ(na1.LegalDescs[0]->ID, 10);
    EXPECT_EQ(na1.LegalDescs[1]->ID, 11);
    ASSERT_EQ(na1.TitleEncumbrances.size(), 1u);
    EXPECT_EQ(na1.TitleEncumbrances[0]->Instrument->ID, 5001);
    EXPECT_EQ(na1.TitleEncumbrances[0]->Instrument->StatusCode, 4);
    ASSERT_EQ(na1.Hierarchy.size(), 2u);
    EXPECT_EQ(na1.Hierarchy[0]->Instrument->InstrumentType, "T");
    const TB8PropInfoParcel* parcel = info.FindParcel(100);
    ASSERT_NE(parcel, nullptr);
    EXPECT_EQ(parcel->LandDistrict, "North Auckland");
    EXPECT_EQ(parcel->Appellation->AppellationValue, "Lot 1 DP 1234");
    EXPECT_TRUE(parcel->Appellation->TitleFlag);

    // Got is worked out while the array is built, so the loop below only compares.
    struct Text {
        std::string Got;
        const char* Expected;
    };
    const TB8PropInfoLegalDesc& lgd10 = *na1.LegalDescs[0];
    const TB8PropInfoLegalDesc& lgd11 = *na1.LegalDescs[1];
    const TB8PropInfoLegalDesc& lgd12 = *na2.LegalDescs[0];
    // Estate 20 of description 10 has shares 30 and 31. Share 30 has one owner and share 31 has
    // two, which gives two lines parted by a break, with the owners of the second joined by a
    // slash. The second argument is the default text for a list with nothing to show.
    const Text texts[] = {
        {ParcelIdsText(lgd10, "-"), "100"},
        {EstateTypesText(lgd10, "-"), "Fee Simple"},
        {PurposesText(lgd10, "-"), "-"}, // empty purposes: the default
        {PurposesText(lgd12, "-"), "Residential"},
        {ProprietorsText(lgd10, "-"), "Registered 1/2 share belonging to: John Smith &amp; &lt;Sons&gt;<br>"
                                      "Registered 1/2 share belonging to: Kiwi Holdings Ltd / Mary Jones"},
        {ProprietorsText(lgd11, "-"), "-"},
        {EstateTypesText(lgd11, "-"), "-"},
        {ProprietorsText(lgd12, "-"), "Live 1/1 share belonging to: Crown"},
        {PriorTitlesText(na1, "None"), "NA0/1"},
        {PriorTitlesText(na2, "None"), "None"},
        {EncumbrancesText(na1, "None"), "Bank of New Zealand"},
        {EncumbrancesText(na2, "None"), ""}, // encumbrancees without names: empty, not the default
        {HtmlEscape("a&b<c>\"d\""), "a&amp;b&lt;c&gt;&quot;d&quot;"},
    };
    for (const Text& t : texts) EXPECT_EQ(t.Got, t.Expected);

    // The log has two stages: first the legal descriptions found for the parcel, then each title
    // with its estates, shares and proprietors. Description 11 has no "Located title" line because
    // NA1/1 was met under 10 already. Values appear raw here, with & and < unescaped and the name
    // parts still divided by bars.
    const std::vector<std::string> expected = {
        "Located 5 LGP entries for Parcel ID 100",
        "Located 1 LGD entries for LGP ID 10",
        "Located title NA1/1 in LGD for LGP ID 10",
        "Located 1 LGD entries for LGP ID 11",
        "Located 1 LGD entries for LGP ID 12",
        "Located title NA2/2 in LGD for LGP ID 12",
        "Located 1 LGD entries for LGP ID 13",
        "Located 1 LGD entries for LGP ID 14",
        "Located Title NA1/1 in TTL table.",
        "Located TTL entry: Title=NA1/1; LdtLocID=North Auckland; AuditID=700",
        "Located 2 TTL Title entries for title NA1/1",
        "Located LGD entry: LGD_ID=10; Title=NA1/1; LegalDesc=Lot 1 & <Pt> DP 1234",
        "Located 1 ETT estate entries",
        "Located ETT entry: ETT_ID=20; LGD_ID=10; Title=NA1/1",
        "Located 2 ETS entries for ETT_ID=20",
        "Located ETS entry for ETT_ID=20; ETS_ID=30",
        "Located 1 PRP entries for ETS_ID=30",
        "Located PRP entry for ETS_ID=30; PRP_ID=40; Name=John|Smith & <Sons>|",
        "Located ETS entry for ETT_ID=20; ETS_ID=31",
        "Located 2 PRP entries for ETS_ID=31",
        "Located PRP entry for ETS_ID=31; PRP_ID=41; Name=||Kiwi Holdings Ltd",
        "Located PRP entry for ETS_ID=31; PRP_ID=42; Name=Mary|Jones|Ignored Co",
        "Located LGD entry: LGD_ID=11; Title=NA1/1; LegalDesc=Right of way A",
        "Located Title NA2/2 in TTL table.",
        "Located TTL entry: Title=NA2/2; LdtLocID=North Auckland; AuditID=701",
        "Located 1 TTL Title entries for title NA2/2",
        "Located LGD entry: LGD_ID=12; Title=NA2/2; LegalDesc=Pt Section 5",
        "Located 1 ETT estate entries",
        "Located ETT entry: ETT_ID=21; LGD_ID=12; Title=NA2/2",
        "Located 1 ETS entries for ETT_ID=21",
        "Located ETS entry for ETT_ID=21; ETS_ID=32",
        "Located 1 PRP entries for ETS_ID=32",
        "Located PRP entry for ETS_ID=32; PRP_ID=43; Name=||Crown",
    };
    // Comparing the whole list pins the order and the exact wording, including the capital in
    // "Title".
    EXPECT_EQ(log, expected);
}

// The stored codes as the objects keep them, by a table of one column each.
TEST(PropInfo, StatusAndKindCodes)
{
    auto tables = proptest::PropertyTables();
    qdbtest::Table& owners = tables[ptProprietors].second;
    owners.Records.clear();
    const int stored[] = {-1, 0, 1, 2, 3, 4};
    // One value fills all three number columns after the first, so a single row serves the checks
    // of both status and kind.
    for (int v : stored)
        owners.Records.push_back({proptest::I(7), proptest::I(v), proptest::I(v), proptest::I(v),
                                  proptest::T("S"), proptest::T("O"), proptest::T("")});
    // The constructor writes the files, so the rows have to be replaced before this point.
    OpenTables open(tables);
    TQCrsBinReader& reader = *open.set[ptProprietors];
    // Position by position for the stored values -1 to 4: status 0 and 1 both become 1, 2 and 3
    // stay, and the values outside become 0. Kind turns 0 into 1 and 1 into 2, and the others into
    // 0.
    const int statusA[] = {0, 1, 1, 2, 3, 0};
    const int kindC[] = {0, 1, 2, 0, 0, 0};
    for (int p = 1; p <= 6; ++p) {
        // Load takes the record the shared reader stands on, so the reader is moved first. Records
        // count from 1, the arrays from 0.
        ASSERT_TRUE(reader.GoTo(p));
        TB8PropInfoProprietor owner;
        owner.Load(open.set);
        EXPECT_EQ(owner.StatusCode, statusA[p - 1]) << stored[p - 1];
        EXPECT_EQ(owner.Kind, kindC[p - 1]) << stored[p - 1];
        EXPECT_TRUE(owner.Loaded);
    }
    // A missing table leaves the object unloaded.
    TB8PropInfoProprietor owner;
    // With no reader to load from, the object must keep its unfilled state, of which the ID -1 is
    // a sign.
    owner.Load(TB8PropTables{});
    EXPECT_FALSE(owner.Loaded);
    EXPECT_EQ(owner.ID, -1);
}
