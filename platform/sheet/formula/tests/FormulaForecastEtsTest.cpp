// The exponential-smoothing forecasts against LibreOffice Calc: a monthly
// series of season 12 (additive and multiplicative), its season found, no
// season, points of one time aggregated each of the seven ways, a missing
// point filled or left 0, and the errors. The values are Calc's, computed
// once by scripts/calc-ets.py and checked in. Where Calc's choice of
// smoothing factors differs from ours, the case carries its tolerance.
// Where Calc answers Err:502 (an argument outside its domain), the error
// shown is the one Excel documents.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

using namespace platform::sheet;

namespace formula_forecast_ets {

// Must hold 36 values, since Fill copies rows 0 to 35 by a fixed count. The same month rises by
// the same amount in some places: 109.5, 132.2 and 154.9 are each 22.7 apart. The cases for
// targets 20 and 36 expect the 20th and 36th values back unchanged, 124.41 and 172, so editing a
// number here also means recomputing the expected answers.
constexpr double kAdditive[] = {109.5, 119.59, 119.7, 122.29, 114.9, 112, 109.1, 101.71, 104.3, 104.41, 114.5, 126.6, 132.2, 142.29, 142.4, 144.99, 144.1, 134.7, 131.8, 124.41, 127, 133.61, 137.2, 149.3, 154.9, 164.99, 171.6, 167.69, 166.8, 157.4, 154.5, 153.61, 149.7, 156.31, 159.9, 172};
constexpr double kMultiplicative[] = {113.7, 122.51, 126.7, 125.21, 122.5, 112.5, 102.1, 94.41, 95.9, 99.72, 109.3, 122.5, 140.1, 150.67, 155.5, 153.36, 148.9, 136.5, 123.7, 114.25, 115.1, 119.56, 130.9, 146.5, 166.5, 178.83, 184.3, 181.52, 175.3, 160.5, 145.3, 134.09, 134.3, 139.4, 152.5, 170.5};
// Nineteen values for the times 1 to 20 without 8, so the index is not the time less one after the
// gap: the eighth value, 21.5, belongs to time 9.
constexpr double kGapValues[] = {11.5, 13, 12.5, 19, 17.5, 17, 20.5, 21.5, 25, 26.5, 29, 29.5, 31, 30.5, 37, 35.5, 35, 38.5, 43};
// Runs in step with kDupValues. Time 5 stands at three places, with the values 20, 26 and 17, so
// the ways to join them give different points: sum 63, mean 21, median 20, largest 26, smallest
// 17, count 3.
constexpr int kDupTimes[] = {1, 2, 3, 4, 5, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr double kDupValues[] = {10, 12, 15, 13, 20, 26, 17, 18, 22, 21, 25, 24, 27, 30, 29, 31, 35, 33, 36, 40, 38, 41};
// The step from 3 to 4.5 is 1.5 and the next is 0.5, neither a whole multiple of the first step of
// 1, so the case on column H expects "#VALUE!".
constexpr double kUneven[] = {1, 2, 3, 4.5, 5, 6, 7, 8, 9, 10};
constexpr double kShort[] = {10, 12, 15, 13, 17, 18, 22, 21, 25, 24};
// One step of 1.5, from 4 to 5.5, among steps of 1. The points after it are evenly spaced again
// but stay half a step off the grid that the first points set.
constexpr double kSkewed[] = {1, 2, 3, 4, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5};
// Begins in steps of 2 and then has two steps of 1, from 6 to 7 and 7 to 8. The smaller step would
// fit the whole timeline, yet the case expects "#VALUE!", so the first step is what counts.
constexpr double kDoubled[] = {2, 4, 6, 7, 8, 10, 12, 14, 16, 18};
// Leaves out 5, 8 and 12. Each step is 1 or 2, a whole multiple of the first, so unlike kSkewed
// and kDoubled this timeline is accepted and its holes are filled or taken as 0, which moves the
// forecast at 15 from about 27.85 to 19.36.
constexpr double kGappy[] = {1, 2, 3, 4, 6, 7, 9, 10, 11, 13};

// A: 1..36; B, C the two series; D/E duplicates at 5; F/G 1..20 without 8;
// H an uneven timeline; J a line with a wobble, K the first of each month of
// 2020-21, L a line, M a line across 0, N one below 0, O 20..1. P a short
// series; R, S timelines of uneven steps, T one with a blank; U, V the short
// series with a blank and a text; W a timeline with missing points.
void Fill(Workbook& b) {
    // In the cell calls the second and third arguments are the column and the row, both counted
    // from 0, while the formulas count rows from 1: (0, 1, 35) is B36. The loop counts in this
    // function must match the array lengths, since nothing checks the index.
    for (int32_t r = 0; r < 36; ++r) {
        b.SetCellNumber(0, 0, r, r + 1);
        b.SetCellNumber(0, 1, r, kAdditive[r]);
        b.SetCellNumber(0, 2, r, kMultiplicative[r]);
    }
    for (int32_t r = 0; r < 22; ++r) {
        b.SetCellNumber(0, 3, r, kDupTimes[r]);
        b.SetCellNumber(0, 4, r, kDupValues[r]);
    }
    // The row and the time advance separately: r moves on just when a row is written, so the
    // skipped time leaves no blank row. Time 9 lands in F8 with 21.5, and the data ends at row 19,
    // which is why the cases name F1:F19 and G1:G19.
    for (int32_t r = 0, t = 1; t <= 20; ++t) {
        if (t == 8) continue;
        b.SetCellNumber(0, 5, r, t);
        b.SetCellNumber(0, 6, r, kGapValues[r]);
        ++r;
    }
    for (int32_t r = 0; r < 10; ++r) b.SetCellNumber(0, 7, r, kUneven[r]);
    for (int32_t r = 0; r < 20; ++r) {
        // For time t = r + 1 this is 5 + 3t, so the cases on column L can be checked by hand: 5 +
        // 75 = 80 at time 25 and 5 + 15 = 20 at time 5.
        const double line = 5 + 3 * (r + 1);
        b.SetCellNumber(0, 9, r, line + r % 3);
        // DATE carries months past 12 into the next year, so r = 19 asks for month 20 and gives
        // August 2021. In days the steps are uneven, 31 and then 29, yet the case for September
        // 2021 expects a number: a monthly timeline must be recognised as such and not refused
        // like the uneven ones.
        b.SetCellText(0, 10, r, "=DATE(2020," + std::to_string(r + 1) + ",1)");
        b.SetCellNumber(0, 11, r, line);
        // The stored values all lie below 0, the last being -50 + 38 + 3 = -9. It is the forecast
        // at time 25, about 1.79, that passes 0.
        b.SetCellNumber(0, 12, r, -50 + 2 * r + r % 4);
        // Runs from -5 down to -5 - 38 - 1 = -44, so the multiplicative forecast is tried on a
        // series with no positive value and is expected to stay negative, about -54.49.
        b.SetCellNumber(0, 13, r, -5 - 2 * r - r % 3);
        // A timeline that falls down the rows, so points must be taken in order of time and not of
        // row. Paired with column L, the value at time t is 68 - 3t, which gives the expected 68 -
        // 75 = -7 at time 25.
        b.SetCellNumber(0, 14, r, 20 - r);
    }
    for (int32_t r = 0; r < 10; ++r) {
        b.SetCellNumber(0, 15, r, kShort[r]);
        b.SetCellNumber(0, 17, r, kSkewed[r]);
        b.SetCellNumber(0, 18, r, kDoubled[r]);
        // Leaves T10 empty, so the range T1:T10 has as many rows as the values but lacks its last
        // time.
        if (r < 9) b.SetCellNumber(0, 19, r, r + 1);
        // Leaves U3 empty. Column V has a text in the same row, so the two cases differ just in
        // what stands in place of the number, and both expect "#VALUE!".
        if (r != 2) b.SetCellNumber(0, 20, r, kShort[r]);
        b.SetCellNumber(0, 22, r, kGappy[r]);
        if (r == 2)
            b.SetCellText(0, 21, r, platform::Utf8ToCp1252("\xC5\x8Ctaki"));
        else
            b.SetCellNumber(0, 21, r, kShort[r]);
    }
}

// Calc's value (or the error shown), and how far ours may lie from it,
// relative to the value.
struct Case {
    const char* Formula;
    // Not read when Error is set; such cases write 0 here.
    double Calc;
    // Null means that a number is expected. Otherwise the cell must show exactly this text.
    const char* Error = nullptr;
    double Within = 1e-9;
};

// Builds a new book, fills the data first and then writes each formula to its own row of column Z,
// which is clear of the columns Fill uses. The results are read in a second loop, once all
// formulas are in place. It returns void because ASSERT_TRUE needs that.
void ExpectAll(const Case* cases, size_t n) {
    Workbook b;
    Fill(b);
    for (size_t i = 0; i < n; ++i) b.SetCellText(0, 25, int32_t(i), cases[i].Formula);
    double worst = 0;
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        const std::string shown = b.GetCellText(0, 25, int32_t(i));
        if (c.Error) {
            EXPECT_EQ(shown, c.Error) << c.Formula;
            continue;
        }
        // Starting from NAN keeps an unset value from passing: a comparison with NAN is false, so
        // EXPECT_LE below would fail.
        double v = NAN;
        // A cell without a number ends this function at once, so the cases after it are not
        // checked and no property is recorded. The other checks here report a failure and go on to
        // the next case.
        ASSERT_TRUE(b.GetCellNumber(0, 25, int32_t(i), v)) << c.Formula << " shows " << shown;
        // The divisor is at least 1, so for expected values below 1 in size Within is an absolute
        // distance, and an expected 0 does not divide by zero. For 178.92 a Within of 2e-4 allows
        // about 0.036; for 0.015625 a Within of 2e-2 allows 0.02, more than the value itself.
        const double rel = std::fabs(v - c.Calc) / std::max(1.0, std::fabs(c.Calc));
        // The largest difference over the number cases goes to the test's report and decides
        // nothing. It takes in the loosely bounded cases too, so it can be large in a run that
        // passes.
        worst = std::max(worst, rel);
        EXPECT_LE(rel, c.Within) << c.Formula << " = " << v << ", Calc " << c.Calc;
    }
    ::testing::Test::RecordProperty("WorstRelativeDifference", std::to_string(worst));
}

// The arguments that follow the timeline are the season, how missing points are treated (0 or 1)
// and how points of one time are joined (1 to 7); the PI forms have the confidence before the
// season, and the STAT forms take the number of the statistic after the timeline. For each, the
// cases try values just outside the range, such as 2, 0 and 8, and expect "#NUM!".
TEST(FormulaForecastEts, MatchesCalc) {
    // A season of 0 means none; 1 or an absent one has it found, so both give the same 178.92 as a
    // stated 12. A season needs two full rounds: with 36 points 18 is accepted and 19, which would
    // need 38, is refused. The season-less MULT answers can be checked by hand: the last step is
    // 170.5 - 152.5 = 18, so 37 gives 170.5 + 18 = 188.5 and 45 gives 170.5 + 9 * 18 = 332.5.
    const Case cases[] = {
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,12)", 178.92242838541677, nullptr, 2e-4},
        {"=FORECAST.ETS.MULT(37,$C$1:$C$36,$A$1:$A$36,12)", 193.15540832015395, nullptr, 7e-5},
        {"=FORECAST.ETS.ADD(40,$B$1:$B$36,$A$1:$A$36,12)", 191.7651974105836, nullptr, 3e-4},
        {"=FORECAST.ETS.MULT(40,$C$1:$C$36,$A$1:$A$36,12)", 209.47944209852784, nullptr, 7e-5},
        {"=FORECAST.ETS.ADD(48,$B$1:$B$36,$A$1:$A$36,12)", 197.10576171875022, nullptr, 2e-4},
        {"=FORECAST.ETS.MULT(48,$C$1:$C$36,$A$1:$A$36,12)", 194.07333794091707, nullptr, 1e-4},
        {"=FORECAST.ETS.ADD(36.5,$B$1:$B$36,$A$1:$A$36,12)", 176.12242838541678, nullptr, 2e-2},
        {"=FORECAST.ETS.MULT(36.5,$C$1:$C$36,$A$1:$A$36,12)", 181.709379616898, nullptr, 8e-2},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36)", 178.92242838541677, nullptr, 2e-4},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,0)", 181.35006367263054},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,1)", 178.92242838541677, nullptr, 2e-4},
        {"=FORECAST.ETS.MULT(37,$C$1:$C$36,$A$1:$A$36)", 193.15540832015395, nullptr, 7e-5},
        {"=FORECAST.ETS.MULT(37,$C$1:$C$36,$A$1:$A$36,0)", 188.5},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,6)", 184.28176274272977, nullptr, 2e-1},
        {"=FORECAST.ETS.ADD(45,$B$1:$B$36,$A$1:$A$36)", 173.7751974105836, nullptr, 3e-4},
        {"=FORECAST.ETS.ADD(45,$B$1:$B$36,$A$1:$A$36,0)", 267.9646317233007},
        {"=FORECAST.ETS.ADD(45,$B$1:$B$36,$A$1:$A$36,1)", 173.7751974105836, nullptr, 3e-4},
        {"=FORECAST.ETS.MULT(45,$C$1:$C$36,$A$1:$A$36)", 153.75284262838278, nullptr, 9e-5},
        {"=FORECAST.ETS.MULT(45,$C$1:$C$36,$A$1:$A$36,0)", 332.5},
        {"=FORECAST.ETS.ADD(45,$B$1:$B$36,$A$1:$A$36,6)", 314.98252799293516, nullptr, 6e-1},
        {"=FORECAST.ETS.SEASONALITY($B$1:$B$36,$A$1:$A$36)", 12.0},
        {"=FORECAST.ETS.SEASONALITY($C$1:$C$36,$A$1:$A$36)", 12.0},
        {"=FORECAST.ETS.SEASONALITY($L$1:$L$20,$A$1:$A$20)", 1.0},
        {"=FORECAST.ETS.PI.ADD(37,$B$1:$B$36,$A$1:$A$36,0.95,12)", 3.186510535170754, nullptr, 3e-1},
        {"=FORECAST.ETS.PI.MULT(37,$C$1:$C$36,$A$1:$A$36,0.95,12)", 0.3155541833839095, nullptr, 2e-1},
        {"=FORECAST.ETS.PI.ADD(40,$B$1:$B$36,$A$1:$A$36,0.95,12)", 3.3464909735600656, nullptr, 2e-1},
        {"=FORECAST.ETS.PI.ADD(37,$B$1:$B$36,$A$1:$A$36,0.9,12)", 2.491163503320905, nullptr, 4e-1},
        {"=FORECAST.ETS.PI.MULT(37,$C$1:$C$36,$A$1:$A$36,0.9,12)", 0.2393298042445906, nullptr, 2e-1},
        {"=FORECAST.ETS.PI.ADD(40,$B$1:$B$36,$A$1:$A$36,0.9,12)", 2.249670929857558, nullptr, 6e-1},
        {"=FORECAST.ETS.PI.ADD(37,$B$1:$B$36,$A$1:$A$36,0.5,12)", 0.9608457237069672, nullptr, 5e-1},
        {"=FORECAST.ETS.PI.MULT(37,$C$1:$C$36,$A$1:$A$36,0.5,12)", 0.08511383088335833, nullptr, 7e-2},
        {"=FORECAST.ETS.PI.ADD(40,$B$1:$B$36,$A$1:$A$36,0.5,12)", 0.9355355219969397, nullptr, 5e-1},
        {"=FORECAST.ETS.PI.ADD(37,$B$1:$B$36,$A$1:$A$36)", 3.170584441996141, nullptr, 3e-1},
        {"=FORECAST.ETS.PI.ADD(37,$B$1:$B$36,$A$1:$A$36,0.95,0)", 11.327027457390722},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,1,12)", 0.0},
        {"=FORECAST.ETS.STAT.MULT($C$1:$C$36,$A$1:$A$36,1,12)", 0.015625, nullptr, 2e-2},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,1,0)", 0.7919921875},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,2,12)", 0.9990234375, nullptr, 1e+00},
        {"=FORECAST.ETS.STAT.MULT($C$1:$C$36,$A$1:$A$36,2,12)", 1.0, nullptr, 5e-1},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,2,0)", 1.0},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,3,12)", 0.779296875, nullptr, 3e-2},
        {"=FORECAST.ETS.STAT.MULT($C$1:$C$36,$A$1:$A$36,3,12)", 1.0},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,3,0)", 0.0},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,4,12)", 0.22582921529462, nullptr, 2e-3},
        {"=FORECAST.ETS.STAT.MULT($C$1:$C$36,$A$1:$A$36,4,12)", 0.015854127131331063, nullptr, 4e-4},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,4,0)", 0.9186536969832624},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,5,12)", 0.00804137035500031, nullptr, 2e-5},
        {"=FORECAST.ETS.STAT.MULT($C$1:$C$36,$A$1:$A$36,5,12)", 0.0009540091585337737, nullptr, 2e-5},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,5,0)", 0.036136011430050706},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,6,12)", 1.185802641369074, nullptr, 7e-3},
        {"=FORECAST.ETS.STAT.MULT($C$1:$C$36,$A$1:$A$36,6,12)", 0.13778635370697104, nullptr, 3e-3},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,6,0)", 4.823742485953585},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,7,12)", 1.9733802166439092, nullptr, 1e-2},
        {"=FORECAST.ETS.STAT.MULT($C$1:$C$36,$A$1:$A$36,7,12)", 0.191174952338976, nullptr, 2e-2},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,7,0)", 5.779201835715795},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,8,12)", 1.0},
        {"=FORECAST.ETS.STAT.MULT($C$1:$C$36,$A$1:$A$36,8,12)", 1.0},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,8,0)", 1.0},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,9,12)", 12.0},
        {"=FORECAST.ETS.STAT.MULT($C$1:$C$36,$A$1:$A$36,9,12)", 12.0},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,9,0)", 0.0},
        {"=FORECAST.ETS.ADD(25,$L$1:$L$20,$A$1:$A$20,0)", 80.0},
        {"=FORECAST.ETS.ADD(25,$L$1:$L$20,$A$1:$A$20)", 80.0},
        {"=FORECAST.ETS.MULT(25,$L$1:$L$20,$A$1:$A$20,0)", 80.0},
        {"=FORECAST.ETS.ADD(22,$E$1:$E$22,$D$1:$D$22,0,1,1)", 44.55276710036345, nullptr, 1e-3},
        {"=FORECAST.ETS.STAT.ADD($E$1:$E$22,$D$1:$D$22,8,0,1,1)", 1.0},
        {"=FORECAST.ETS.ADD(22,$E$1:$E$22,$D$1:$D$22,0,1,2)", 44.26315789473683},
        {"=FORECAST.ETS.STAT.ADD($E$1:$E$22,$D$1:$D$22,8,0,1,2)", 1.0},
        {"=FORECAST.ETS.ADD(22,$E$1:$E$22,$D$1:$D$22,0,1,3)", 44.26315789473683},
        {"=FORECAST.ETS.STAT.ADD($E$1:$E$22,$D$1:$D$22,8,0,1,3)", 1.0},
        {"=FORECAST.ETS.ADD(22,$E$1:$E$22,$D$1:$D$22,0,1,4)", 44.59530224672855, nullptr, 4e-4},
        {"=FORECAST.ETS.STAT.ADD($E$1:$E$22,$D$1:$D$22,8,0,1,4)", 1.0},
        {"=FORECAST.ETS.ADD(22,$E$1:$E$22,$D$1:$D$22,0,1,5)", 44.55276710036345, nullptr, 3e-3},
        {"=FORECAST.ETS.STAT.ADD($E$1:$E$22,$D$1:$D$22,8,0,1,5)", 1.0},
        {"=FORECAST.ETS.ADD(22,$E$1:$E$22,$D$1:$D$22,0,1,6)", 44.57357708369251, nullptr, 2e-3},
        {"=FORECAST.ETS.STAT.ADD($E$1:$E$22,$D$1:$D$22,8,0,1,6)", 1.0},
        {"=FORECAST.ETS.ADD(22,$E$1:$E$22,$D$1:$D$22,0,1,7)", 44.67338337465484},
        {"=FORECAST.ETS.STAT.ADD($E$1:$E$22,$D$1:$D$22,8,0,1,7)", 1.0},
        {"=FORECAST.ETS.ADD(22,$G$1:$G$19,$F$1:$F$19,0,0)", 44.02021706472113, nullptr, 3e-3},
        {"=FORECAST.ETS.STAT.ADD($G$1:$G$19,$F$1:$F$19,8,0,0)", 1.0},
        {"=FORECAST.ETS.ADD(22,$G$1:$G$19,$F$1:$F$19,0,1)", 44.14353931042707, nullptr, 3e-2},
        {"=FORECAST.ETS.STAT.ADD($G$1:$G$19,$F$1:$F$19,8,0,1)", 1.0},
        {"=FORECAST.ETS.ADD(22,$G$1:$G$19,$F$1:$F$19,0,2)", 0, "#NUM!"},
        {"=FORECAST.ETS.ADD(12,$L$1:$L$10,$H$1:$H$10,0)", 0, "#VALUE!"},
        {"=FORECAST.ETS.ADD(5,$L$1:$L$3,$A$1:$A$3,0)", 20.0},
        {"=FORECAST.ETS.ADD(5,$L$1:$L$2,$A$1:$A$2,0)", 20.0},
        {"=FORECAST.ETS.ADD(5,$L$1:$L$1,$A$1:$A$1,0)", 0, "#NUM!"},
        {"=FORECAST.ETS.ADD(5,$L$1:$L$4,$A$1:$A$4,0)", 20.0},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,-1)", 0, "#NUM!"},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,2.5)", 0, "#NUM!"},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,18)", 186.7638405488234, nullptr, 6e-2},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,19)", 0, "#VALUE!"},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,8761)", 0, "#VALUE!"},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,12,3)", 0, "#NUM!"},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,12,1,0)", 0, "#NUM!"},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$36,$A$1:$A$36,12,1,8)", 0, "#NUM!"},
        {"=FORECAST.ETS.ADD(20,$B$1:$B$36,$A$1:$A$36,12)", 124.41},
        {"=FORECAST.ETS.ADD(36,$B$1:$B$36,$A$1:$A$36,12)", 172.0},
        {"=FORECAST.ETS.ADD(0,$B$1:$B$36,$A$1:$A$36,12)", 0, "#NUM!"},
        {"=FORECAST.ETS.ADD(37,$B$1:$B$35,$A$1:$A$36,12)", 0, "#N/A"},
        {"=FORECAST.ETS.PI.ADD(37,$B$1:$B$36,$A$1:$A$36,0,12)", 0.0},
        // Calc gives 5.79 here and "#NUM!" on the short series below: an
        // interval of full confidence has no bound.
        {"=FORECAST.ETS.PI.ADD(37,$B$1:$B$36,$A$1:$A$36,1,12)", 0, "#NUM!"},
        {"=FORECAST.ETS.PI.ADD(37,$B$1:$B$36,$A$1:$A$36,1.5,12)", 0, "#NUM!"},
        {"=FORECAST.ETS.PI.ADD(37,$B$1:$B$36,$A$1:$A$36,-0.1,12)", 0, "#NUM!"},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,0,12)", 0, "#NUM!"},
        {"=FORECAST.ETS.STAT.ADD($B$1:$B$36,$A$1:$A$36,10,12)", 0, "#NUM!"},
        {"=FORECAST.ETS.ADD(25,$J$1:$J$20,$K$1:$K$20,0)", 0, "#NUM!"},
        {"=FORECAST.ETS.ADD(DATE(2021,9,1),$J$1:$J$20,$K$1:$K$20,0)", 69.27514043521145, nullptr, 6e-4},
        {"=FORECAST.ETS.ADD(25,$M$1:$M$20,$A$1:$A$20,0)", 1.7894736842104635},
        {"=FORECAST.ETS.MULT(25,$N$1:$N$20,$A$1:$A$20,0)", -54.48566675100094, nullptr, 8e-4},
        {"=FORECAST.ETS.ADD(25,$L$1:$L$20,$O$1:$O$20,0)", -7.0},        // Between points: the point before carried on by its smoothed
        // trend; past the last, the smoothed level and trend.
        {"=FORECAST.ETS.ADD(1.5,$B$1:$B$36,$A$1:$A$36,0)", 110.39285714285714},
        {"=FORECAST.ETS.ADD(20.25,$B$1:$B$36,$A$1:$A$36,0)", 122.85802187698206},
        {"=FORECAST.ETS.ADD(20.5,$B$1:$B$36,$A$1:$A$36,0)", 121.30604375396412},
        {"=FORECAST.ETS.ADD(36.25,$B$1:$B$36,$A$1:$A$36,0)", 173.22994791788022},
        {"=FORECAST.ETS.ADD(37.5,$B$1:$B$36,$A$1:$A$36,0)", 186.76347417579743},
        {"=FORECAST.ETS.ADD(1,$B$1:$B$36,$A$1:$A$36,0)", 109.5},
        // A short series (P, 10 points) against other timelines: steps that
        // are no whole multiple of the first step, a blank or a text among
        // the values or the timeline, missing points, a point inside the
        // series, an interval at the last point or of full confidence.
        {"=FORECAST.ETS.ADD(12,$P$1:$P$10,$R$1:$R$10,0)", 0, "#VALUE!"},
        {"=FORECAST.ETS.ADD(22,$P$1:$P$10,$S$1:$S$10,0)", 0, "#VALUE!"},
        {"=FORECAST.ETS.ADD(12,$U$1:$U$10,$A$1:$A$10,0)", 0, "#VALUE!"},
        {"=FORECAST.ETS.ADD(12,$V$1:$V$10,$A$1:$A$10,0)", 0, "#VALUE!"},
        {"=FORECAST.ETS.ADD(12,$P$1:$P$10,$T$1:$T$10,0)", 0, "#VALUE!"},
        {"=FORECAST.ETS.ADD(12,$P$1:$P$10,$A$1:$A$10,0)", 28.46514394521154, nullptr, 2e-3},
        {"=FORECAST.ETS.ADD(10,$P$1:$P$10,$A$1:$A$10,0)", 24},
        {"=FORECAST.ETS.ADD(5.5,$P$1:$P$10,$A$1:$A$10,0)", 17.52722345807765, nullptr, 2e-3},
        {"=FORECAST.ETS.ADD(15,$P$1:$P$10,$W$1:$W$10,0)", 27.849683506643565, nullptr, 4e-2},
        {"=FORECAST.ETS.ADD(15,$P$1:$P$10,$W$1:$W$10,0,0)", 19.36494945684343, nullptr, 3e-2},
        {"=FORECAST.ETS.ADD(12,{10;12;15;13;17;18;22;21;25;24},{1;2;3;4;5;6;7;8;9;10},0)", 28.46514394521154, nullptr, 2e-3},
        {"=FORECAST.ETS.PI.ADD(10,$P$1:$P$10,$A$1:$A$10,0.95,0)", 0, "#NUM!"},
        {"=FORECAST.ETS.PI.ADD(11,$P$1:$P$10,$A$1:$A$10,1,0)", 0, "#NUM!"},
        {"=FORECAST.ETS.PI.ADD(11,$P$1:$P$10,$A$1:$A$10,0.95,0)", 2.830043970200894, nullptr, 3e-2},
        {"=FORECAST.ETS.PI.ADD(11,$P$1:$P$10,$A$1:$A$10,0.5,0)", 0.9739136359450384, nullptr, 3e-2},
        {"=FORECAST.ETS.SEASONALITY($P$1:$P$10,$A$1:$A$10)", 4},
        {"=FORECAST.ETS.STAT.ADD($P$1:$P$10,$W$1:$W$10,8,0)", 1},
        {"=FORECAST.ETS.STAT.ADD($P$1:$P$10,$A$1:$A$10,9,3)", 3},
    };
    // A fatal failure inside ExpectAll returns just from that function, which is enough here
    // because nothing follows it.
    ExpectAll(cases, std::size(cases));
}

// The season found in noisy series of several lengths and seasons (drawn
// by a seeded generator, their seasons as Calc finds them).
TEST(FormulaForecastEts, SeasonFoundAsCalcFindsIt) {
    struct Series {
        // The season Calc reports, which need not be the period the eye sees: the fifth series
        // peaks about every six points, yet 18 is expected, half of its 36 points.
        int Calc;
        std::vector<double> Y;
    };
    const Series series[] = {
        {7, {100.8, 108.79, 114.5, 108.19, 102.69, 99.41, 103.14, 114.36, 119.74, 126.74, 122.55, 115.65, 112.51, 119.52, 127.8, 134.93, 139.05, 135.7, 132.16, 128.46, 134.15, 140.14, 152.13, 154.0, 151.23, 144.95, 142.42, 147.84, 156.84, 165.84}},
        {10, {98.86, 105.31, 106.4, 98.22, 98.2, 103.64, 101.66, 111.55, 84.6, 98.73, 100.09, 109.38, 108.63, 104.75, 76.72, 102.63, 107.95, 107.05, 88.16, 84.18, 99.74, 111.63, 99.48, 105.32, 90.62, 97.5, 109.56, 108.19, 102.43, 93.77, 102.81, 115.26, 102.8, 95.18, 90.19, 97.37, 107.97, 103.92, 91.08, 92.14, 98.35, 122.71, 107.28, 90.1, 93.07, 97.72, 101.78, 111.93}},
        {6, {100.0, 103.72, 97.91, 103.91, 105.47, 99.75, 104.41, 107.77, 99.82, 107.34, 102.8, 102.24}},
        {2, {96.27, 100.28, 105.39, 101.4, 105.17, 110.66, 112.89, 117.07, 117.19, 115.39, 119.72, 120.64, 128.54, 122.7, 130.46, 129.65}},
        {18, {100.05, 111.49, 107.36, 105.14, 97.47, 92.07, 102.05, 112.01, 112.23, 104.74, 96.14, 99.95, 106.53, 115.08, 115.83, 107.76, 98.66, 102.97, 109.08, 120.51, 116.02, 110.51, 104.01, 100.6, 111.37, 118.11, 121.97, 113.2, 102.83, 103.07, 113.14, 122.51, 126.28, 114.63, 108.62, 110.21}},
        {7, {99.68, 102.45, 105.26, 107.05, 107.82, 108.82, 111.28, 113.68, 117.64, 119.57, 120.58, 121.73, 122.62, 125.56, 128.58, 130.56, 132.88, 134.11, 134.94, 136.38, 139.75, 142.37, 144.2, 147.7, 147.93, 150.16, 150.72, 152.87, 156.95, 158.77, 161.16, 161.89, 164.4, 165.15, 166.4, 169.29}},
    };
    Workbook b;
    // One timeline serves all the series, so it must reach as far as the longest of them, the
    // second with 48 points.
    for (int32_t r = 0; r < 48; ++r) b.SetCellNumber(0, 0, r, r + 1);
    // Series k goes to the column k + 1, from B on, and its formula to row k + 1 of column U. The
    // series must stay left of U, so the table has room for 19 before the data would meet the
    // formulas.
    for (int32_t k = 0; k < int32_t(std::size(series)); ++k) {
        const auto& y = series[k].Y;
        for (int32_t r = 0; r < int32_t(y.size()); ++r) b.SetCellNumber(0, k + 1, r, y[size_t(r)]);
        const std::string col(1, char('B' + k));
        // Both ranges end at the series' own length, as ranges of unequal length are answered with
        // "#N/A". The first series, of 30 points, gives
        // "=FORECAST.ETS.SEASONALITY(B1:B30,A1:A30)".
        b.SetCellText(0, 20, k, "=FORECAST.ETS.SEASONALITY(" + col + "1:" + col + std::to_string(y.size()) + ",A1:A" +
                                    std::to_string(y.size()) + ")");
    }
    for (int32_t k = 0; k < int32_t(std::size(series)); ++k)
        EXPECT_EQ(b.GetCellText(0, 20, k), std::to_string(series[k].Calc)) << k;
}

// A timeline of few points over very many steps, a target past any horizon
// and a wide series answer at once, without memory or time spent on them.
TEST(FormulaForecastEts, FarOrSparseSeriesAnswerAtOnce) {
    Workbook b;
    // A pattern of seven steps over a slow rise: row 9 (r = 8) holds 100 + 3 + 0.08 = 103.08. The
    // season found must be 7 although up to 2500 would fit twice into the 5000 points.
    for (int32_t r = 0; r < 5000; ++r) {
        b.SetCellNumber(0, 0, r, r + 1);
        b.SetCellNumber(0, 1, r, 100 + (r % 7) * 3 + r * 0.01);
    }
    // The first step is 1, so filling the holes up to 1E9 would make about a billion points from
    // three. The timeline has to be refused before any are made.
    b.SetCellText(0, 3, 0, "=FORECAST.ETS.ADD(3,{1;2;3},{1;2;1E9})");
    // The target is far beyond what an integer type can count in steps, so it must be judged as a
    // floating-point number before any conversion.
    b.SetCellText(0, 3, 1, "=FORECAST.ETS.ADD(1E300,{1;2;4},{1;2;3})");
    b.SetCellText(0, 3, 2, "=FORECAST.ETS.SEASONALITY(B1:B5000,A1:A5000)");
    // Unlike the forecast at 1E300, an interval a billion steps ahead is expected to be a number.
    // The check below asks just for that and not for a certain value, and nothing in this test
    // measures time.
    b.SetCellText(0, 3, 3, "=FORECAST.ETS.PI.ADD(1E9,{1;2;4},{1;2;3})");
    EXPECT_EQ(b.GetCellText(0, 3, 0), "#NUM!");
    EXPECT_EQ(b.GetCellText(0, 3, 1), "#NUM!");
    EXPECT_EQ(b.GetCellText(0, 3, 2), "7");
    double v = NAN;
    EXPECT_TRUE(b.GetCellNumber(0, 3, 3, v)) << b.GetCellText(0, 3, 3);
}

// The names through files: a book Calc saved (tests/data/calc-ets-names.*,
// made by scripts/calc-ets.py) reads each formula under Calc's name, in
// .xlsx (Excel's "_xlfn.FORECAST.ETS", Calc's own "_xlfn.ORG.LIBREOFFICE.")
// and .ods ("COM.MICROSOFT.", "ORG.LIBREOFFICE."), and computes what Calc
// cached; written back as .xlsx each takes the name Calc writes there, and
// reads back the same. Excel's names typed take the same way.
std::string SheetXml(const std::string& xlsx) {
    std::string out;
    // Needs the unzip tool; -p writes the one named entry to the pipe and nothing to disk. The
    // path stands in single quotes for the shell, so it must not contain one itself. If the pipe
    // cannot be opened the text stays empty, and the callers' searches in it then fail.
    if (FILE* p = popen(("unzip -p '" + xlsx + "' xl/worksheets/sheet1.xml").c_str(), "r")) {
        char buf[4096];
        // Appends by the count read, since the buffer has no terminating zero; a count of 0 ends
        // the loop.
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Each format goes through the same path: import the saved book, compare formulas and values,
// export to .xlsx, look into the raw sheet XML, then import that file again. The XML check is
// needed besides the second import, because a wrong name that this program both writes and reads
// would survive the round trip unseen.
TEST(FormulaForecastEts, NamesTravelThroughFilesAsCalcWritesThem) {
    struct Row {
        const char* Typed;
        // Without the leading "=", because the sheet XML holds formulas that way.
        const char* InXlsx;  // as Calc writes it
        double Calc;         // Calc's cached value
        // The bound is this times the size of the expected value, with no floor of 1 as in
        // ExpectAll, so 0 demands equality. For 0.2823 a bound of 0.5 accepts about 0.141 to
        // 0.423.
        double Within;       // relative; seasonal intervals Calc draws by simulation
    } rows[] = {
        {"=FORECAST.ETS.ADD(37,B1:B36,A1:A36,0)", "_xlfn.FORECAST.ETS(37,B1:B36,A1:A36,0)", 181.350063672631, 1e-12},
        {"=FORECAST.ETS.MULT(37,C1:C36,A1:A36,12)", "_xlfn.ORG.LIBREOFFICE.FORECAST.ETS.MULT(37,C1:C36,A1:A36,12)",
         193.155408320154, 1e-4},
        {"=FORECAST.ETS.PI.ADD(37,B1:B36,A1:A36,0.95,0)", "_xlfn.FORECAST.ETS.CONFINT(37,B1:B36,A1:A36,0.95,0)",
         11.3270274573907, 1e-12},
        {"=FORECAST.ETS.PI.MULT(37,C1:C36,A1:A36,0.95,12)",
         "_xlfn.ORG.LIBREOFFICE.FORECAST.ETS.PI.MULT(37,C1:C36,A1:A36,0.95,12)", 0.282287798453638, 0.5},
        {"=FORECAST.ETS.SEASONALITY(B1:B36,A1:A36)", "_xlfn.FORECAST.ETS.SEASONALITY(B1:B36,A1:A36)", 12, 0},
        {"=FORECAST.ETS.STAT.ADD(B1:B36,A1:A36,6,0)", "_xlfn.FORECAST.ETS.STAT(B1:B36,A1:A36,6,0)", 4.82374248595359,
         1e-12},
        {"=FORECAST.ETS.STAT.MULT(C1:C36,A1:A36,8,12)", "_xlfn.ORG.LIBREOFFICE.FORECAST.ETS.STAT.MULT(C1:C36,A1:A36,8,12)",
         1, 0},
    };
    // The process number in the name keeps test processes that run at the same time out of each
    // other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("brakon-ets-names-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Converted because the book takes and returns its texts in that encoded form; comparing with
    // the UTF-8 text could fail on the letter with the macron.
    const std::string filterXml = platform::Utf8ToCp1252("=FILTERXML(\"<a><b>Whang\u0101rei</b></a>\",\"//b\")");
    for (const char* ext : {"xlsx", "ods"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/formula/tests/data/calc-ets-names." + ext,
                                       error))
            << ext << ": " << error;
        // The order of rows is the order in column D of the saved books: entry i must match row i
        // + 1. The FILTERXML formula follows in row 8, read below by the fixed index 7, so a new
        // entry needs the books remade and that index moved.
        for (int32_t i = 0; i < int32_t(std::size(rows)); ++i) {
            EXPECT_EQ(b.GetCellInput(0, 3, i), rows[i].Typed) << ext;
            double v = NAN;
            ASSERT_TRUE(b.GetCellNumber(0, 3, i, v)) << ext << " " << rows[i].Typed << ": " << b.GetCellText(0, 3, i);
            EXPECT_LE(std::fabs(v - rows[i].Calc), rows[i].Within * std::fabs(rows[i].Calc)) << ext << " " << rows[i].Typed;
        }
        EXPECT_EQ(b.GetCellInput(0, 3, 7), filterXml) << ext;
        EXPECT_EQ(b.GetCellText(0, 3, 7), platform::Utf8ToCp1252("Whang\u0101rei")) << ext;

        // Both rounds write .xlsx, whatever they read, and the format read is part of the name:
        // back-xlsx.xlsx and back-ods.xlsx.
        const std::string back = (dir / (std::string("back-") + ext + ".xlsx")).string();
        ASSERT_TRUE(ExportWorkbookXlsx(b, back, error)) << error;
        const std::string xml = SheetXml(back);
        // The ">" and "<" around the text make it match a whole element, so a missing or doubled
        // prefix or a longer name cannot pass. This works because these formulas contain no
        // character that XML escapes.
        for (const Row& r : rows) EXPECT_NE(xml.find(std::string(">") + r.InXlsx + "<"), std::string::npos) << ext << " " << r.InXlsx;
        // Just the prefixed name is looked for, since this formula's own angle brackets are
        // escaped in the XML and the typed text would not be found as it stands.
        EXPECT_NE(xml.find("_xlfn.FILTERXML("), std::string::npos) << ext;
        Workbook again;
        ASSERT_TRUE(ImportWorkbookFile(again, back, error)) << error;
        for (int32_t i = 0; i < int32_t(std::size(rows)); ++i) EXPECT_EQ(again.GetCellInput(0, 3, i), rows[i].Typed) << ext;
        EXPECT_EQ(again.GetCellInput(0, 3, 7), filterXml) << ext;
    }
    // Excel's names typed: written as Excel writes them, read back as Calc reads them.
    Workbook typed;
    // Paired by index with calcNames: the plain name is read back as the ADD form, CONFINT as
    // PI.ADD and STAT as STAT.ADD.
    const char* excel[] = {"=FORECAST.ETS(5,A1:A3,B1:B3)", "=FORECAST.ETS.CONFINT(5,A1:A3,B1:B3)",
                           "=FORECAST.ETS.STAT(A1:A3,B1:B3,1)"};
    const char* calcNames[] = {"=FORECAST.ETS.ADD(5,A1:A3,B1:B3)", "=FORECAST.ETS.PI.ADD(5,A1:A3,B1:B3)",
                               "=FORECAST.ETS.STAT.ADD(A1:A3,B1:B3,1)"};
    // The ranges A1:A3 and B1:B3 stay empty, as the names alone are tested here and no result is
    // read.
    for (int32_t i = 0; i < 3; ++i) typed.SetCellText(0, 3, i, excel[i]);
    std::string error;
    const std::string file = (dir / "typed.xlsx").string();
    ASSERT_TRUE(ExportWorkbookXlsx(typed, file, error)) << error;
    const std::string xml = SheetXml(file);
    // f + 1 skips the "=", so the first formula is looked for as
    // ">_xlfn.FORECAST.ETS(5,A1:A3,B1:B3)<".
    for (const char* f : excel) EXPECT_NE(xml.find(std::string(">_xlfn.") + (f + 1) + "<"), std::string::npos) << f;
    Workbook again;
    ASSERT_TRUE(ImportWorkbookFile(again, file, error)) << error;
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(again.GetCellInput(0, 3, i), calcNames[i]);
    // Runs after the last file has been read. An ASSERT that fails earlier returns before this
    // line, and the folder then stays in place.
    std::filesystem::remove_all(dir);
}

} // namespace formula_forecast_ets
