/*
 * Builds small port trees in memory and checks three things about them: class codes and property
 * tags, the reading of tide table blocks, and a save and load that gives the same bytes. The ports
 * hang under a root that holds standard ports, which in turn hold secondary ports. Tide tables are
 * set on the standard ports, while secondary ports get time shifts. The file test saves a tree,
 * loads it into an empty root and saves that again, so a value lost in either direction shows up.
 */
#include "places/tides/B8QCTideData.h"

#include <gtest/gtest.h>

#include "foundation/files/QItemFile.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "places/tides/tests/support/TideBlockBuilder.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::BuildTideBlock;
using testsupport::TempDir;

namespace {

// The root keeps the new port in its tree, so the returned pointer is for further setup and must
// not be deleted. Each port made here gets the same three levels, a spring range of 1.9 - 0.2 =
// 1.7 m.
TB8TideDataStandardPort* AddStandard(TQC* root, const std::string& name, double easting, double northing)
{
    auto* p = dynamic_cast<TB8TideDataStandardPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass()));
    p->SetDisplayName(name);
    p->SetPropertyNumber(TQCAbsPort::piEasting, easting);
    p->SetPropertyNumber(TQCAbsPort::piNorthing, northing);
    p->SetPropertyNumber(TQCAbsPort::piMHWS, 1.9);
    p->SetPropertyNumber(TQCAbsPort::piMLWS, 0.2);
    p->SetPropertyNumber(TQCAbsPort::piMSL, 1.05);
    return p;
}

// A small "Brakon.pd": two standard ports with tide tables, secondary ports
// under the first.
std::unique_ptr<TB8TideDataPortsRoot> BuildWellingtonPorts()
{
    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    TB8TideDataStandardPort* wgtn = AddStandard(root.get(), "Wellington", 2658000, 5990000);
    // The slot's bytes run low 1, low 2, high 1, high 2, each a time and then a height. Time
    // counts in tenths of an hour and height in decimetres from 127, so 12, 130 is a low at 01:12
    // of 0.3 m.
    const auto block = BuildTideBlock({2024, 2025}, {{1, 1, {12, 130, 136, 129, 62, 145, 190, 146}}});
    wgtn->SetTideData(static_cast<int32_t>(block.size()), block.data());
    auto* porirua = dynamic_cast<TB8TideDataSecondaryPort*>(wgtn->AddChildOfClass(&TB8TideDataSecondaryPort::StaticClass()));
    porirua->SetDisplayName("Porirua");
    porirua->SetPropertyNumber(TQCAbsPort::piMHW, 0.0104); // 15 minutes later
    // Shifts are fractions of a day: -0.0069 * 1440 is about -10, so low water comes ten minutes
    // earlier here.
    porirua->SetPropertyNumber(TQCAbsPort::piMLW, -0.0069);
    porirua->SetPropertyNumber(TQCAbsPort::piLatitude, -41.13);
    porirua->SetPropertyNumber(TQCAbsPort::piLongitude, 174.84);
    TB8TideDataStandardPort* lyttelton = AddStandard(root.get(), "Lyttelton", 2487000, 5730000);
    const auto one = BuildTideBlock({2025});
    lyttelton->SetTideData(static_cast<int32_t>(one.size()), one.data());
    return root;
}

} // namespace

TEST(TidePorts, ClassesAndProperties)
{
    auto root = NewItem<TB8TideDataPortsRoot>();
    EXPECT_EQ(root->ClassType().GetClassCode(), 110);
    EXPECT_EQ(root->ClassType().GetClassCaption(), "Port Data");
    EXPECT_EQ(root->GetImageIndex(), 153);
    // Only the two bits of 0x21 are asked for; other capabilities may be set without failing this.
    EXPECT_EQ(root->GetCapabilities() & 0x21, 0x21u);
    EXPECT_EQ(TB8TideDataStandardPort::StaticClass().GetClassCode(), 112);
    EXPECT_EQ(TB8TideDataSecondaryPort::StaticClass().GetClassCode(), 114);
    EXPECT_EQ(TB8TideDataStandardPort::StaticClass().GetClassImageIndex(), 154);
    EXPECT_EQ(TB8TideDataSecondaryPort::StaticClass().GetClassImageIndex(), 155);
    EXPECT_FALSE(TB8TideDataStandardPort::StaticClass().UsesPersistentIDs());
    // The stored tags keep their old names; the names say what they hold.
    auto port = NewItem<TB8TideDataStandardPort>();
    EXPECT_EQ(port->GetPropertyCount(), 15);
    EXPECT_EQ(port->GetPropertyTag(TQCAbsPort::piLatitude), "LON");
    EXPECT_EQ(port->GetPropertyName(TQCAbsPort::piLatitude), "Latitude");
    EXPECT_EQ(port->GetPropertyTag(TQCAbsPort::piEasting), "NOR");
    EXPECT_EQ(port->GetPropertyName(TQCAbsPort::piNorthing), "Northing");
    EXPECT_EQ(port->GetPropertyTag(TQCStandardPort::piYearsTideData), "YTI");
    EXPECT_EQ(port->GetPropertyNumber(TQCAbsPort::piEasting), 0);
    EXPECT_EQ(port->YearCount(), 0);
}

TEST(TidePorts, TideTableBlocks)
{
    auto port = NewItem<TB8TideDataStandardPort>();
    TQCChangeFlags seen = 0;
    // The flags are ORed together, so this shows which kinds of change were reported but not how
    // many calls brought them. The address of seen also serves as the subscriber's key, which
    // UnsubscribeAll needs again below.
    TQObserverHandler h([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { seen |= f; }, "t");
    TQObserverManager::Instance()->Subscribe(&seen, port.get(), h, 0xFFFF, true);
    const auto block = BuildTideBlock({2023, 2024});
    port->SetPropertyBinary(TQCStandardPort::piYearsTideData, static_cast<int32_t>(block.size()), block.data());
    EXPECT_EQ(seen, cfValue | cfMapObjectContent);
    TQObserverManager::Instance()->UnsubscribeAll(&seen);
    EXPECT_EQ(port->YearCount(), 2);
    int index = 0;
    ASSERT_TRUE(port->FindYear(2024, index));
    // Indexes count from 1: 2024 is the second year of the block.
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(port->FindYear(2022, index));

    // A count that does not match the length leaves the port without years.
    auto wrong = block;
    // Byte 4 holds the year count. The block is 6 + 2 * 2984 = 5974 bytes long, and three years
    // would need 8958.
    wrong[4] = 3;
    port->SetTideData(static_cast<int32_t>(wrong.size()), wrong.data());
    EXPECT_EQ(port->YearCount(), 0);
    EXPECT_FALSE(port->FindYear(2023, index));
    // Given only the 6 header bytes, the count of 3 has no year data behind it and the result is
    // 0.
    EXPECT_EQ(TideBlockYearCount(wrong.data(), 6), 0);
}

// "Brakon.pd" loads and saves byte for byte.
TEST(TidePorts, PortFileLoadsAndSavesByteForByte)
{
    TempDir dir;
    auto ports = BuildWellingtonPorts();
    std::string error;
    ASSERT_TRUE(SaveItemToFile(ports.get(), true, kAppItemFileType, 0, dir / "Brakon.pd", error)) << error;
    const std::string written = testsupport::ReadFile(dir / "Brakon.pd");

    auto loaded = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    int32_t caller = 0;
    // 110 is the class code of the root, as checked in ClassesAndProperties.
    ASSERT_TRUE(LoadItemFromFile(loaded.get(), kAppItemFileType, caller, 110, true, false, dir / "Brakon.pd", true,
                                 false, error))
        << error;
    // Stops the test here if children are missing, because GetChild(0) below relies on them.
    // Children come back in the order they were added, so Wellington is first.
    ASSERT_EQ(loaded->GetChildCount(), 2);
    auto* wgtn = dynamic_cast<TB8TideDataStandardPort*>(loaded->GetChild(0));
    ASSERT_NE(wgtn, nullptr);
    EXPECT_EQ(wgtn->YearCount(), 2);
    EXPECT_EQ(wgtn->GetPropertyNumber(TQCAbsPort::piEasting), 2658000);
    ASSERT_EQ(wgtn->GetChildCount(), 1);
    auto* porirua = dynamic_cast<TB8TideDataSecondaryPort*>(wgtn->GetChild(0));
    ASSERT_NE(porirua, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<double>(porirua->GetPropertyNumber(TQCAbsPort::piMHW)), 0.0104);
    EXPECT_DOUBLE_EQ(static_cast<double>(porirua->GetPropertyNumber(TQCAbsPort::piLongitude)), 174.84);

    ASSERT_TRUE(SaveItemToFile(loaded.get(), true, kAppItemFileType, 0, dir / "again.pd", error)) << error;
    // Comparing whole files also covers what the checks above don't look at, such as the tide
    // bytes and the second port.
    EXPECT_EQ(testsupport::ReadFile(dir / "again.pd"), written);
}
