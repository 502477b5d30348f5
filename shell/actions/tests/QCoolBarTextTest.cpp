/*
 * Checks the text form of a cool bar's bands in both directions: one piece per band, with two flag
 * digits, the width and a closing hash. Reading changes existing bands in place and leaves alone
 * what a piece does not properly give.
 */
#include "shell/actions/QCoolBarText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const TQCoolBand kA{true, true, 120};
const TQCoolBand kB{false, false, 33};
const TQCoolBand kC{false, true, 7};

TEST(CoolBarText, WritesEachBandAsRowVisibleWidthHash)
{
    EXPECT_EQ(CoolBarToText({}), "");
    // kA becomes 1, 1 and 120, so "11120#"; kC becomes 0, 1 and 7, so "017#".
    EXPECT_EQ(CoolBarToText({kA, kB, kC}), "11120#0033#017#");
}

struct TReadRow {
    const char* name;
    std::string text;
    std::vector<TQCoolBand> expected; // starting from {kA, kB, kC}
};

class CoolBarTextRead : public ::testing::TestWithParam<TReadRow> {};

TEST_P(CoolBarTextRead, ChangesOnlyWellFormedPieces)
{
    // Each case starts from the same three bands, so an untouched band is recognised by its old
    // value.
    std::vector<TQCoolBand> bands{kA, kB, kC};
    TextToCoolBar(bands, GetParam().text);
    EXPECT_EQ(bands, GetParam().expected);
}

// A piece that is too short still uses up its band: in "1#0150#1#" the middle piece goes to the
// second band. A bad width keeps the old one while both flags are still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoolBarTextRead,
    ::testing::Values(
        TReadRow{"RoundTrip", "0150#1190#1015#", {{false, true, 50}, {true, true, 90}, {true, false, 15}}},
        TReadRow{"FewerPiecesThanBands", "0150#", {{false, true, 50}, kB, kC}},
        TReadRow{"ShortPieceLeavesBand", "1#0150#1#", {kA, {false, true, 50}, kC}},
        TReadRow{"TwoCharacterPieceLeavesBand", "00#", {kA, kB, kC}},
        TReadRow{"WidthNotANumberKeepsWidth", "00abc#", {{false, false, 120}, kB, kC}},
        TReadRow{"PiecesAreTrimmed", "  0150 #", {{false, true, 50}, kB, kC}},
        TReadRow{"TextWithoutHashChangesNothing", "0150", {kA, kB, kC}},
        TReadRow{"EmptyText", "", {kA, kB, kC}},
        TReadRow{"WidthOutOfRangeKeepsWidth", "1199999999999#", {{true, true, 120}, kB, kC}},
        TReadRow{"MorePiecesThanBands", "0150#0150#0150#0150#",
                 {{false, true, 50}, {false, true, 50}, {false, true, 50}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
