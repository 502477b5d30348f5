// Leg labels: which legs get one, their texts (grid and rhumb-line lengths,
// grid and magnetic bearings) and where the text goes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "display/painters/B8ControlerRenderRouteBearing.h"
#include "display/painters/tests/support/ProjTools.h"
#include "mapdata/coords/B8ControlerMDCalculator.h"
#include "mapdata/coords/B8ControlerUnits.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/tests/support/IGRFCoefficients.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

using platform::TBitmap32;

namespace {

// 800 x 600 pixels at 0.01 pixel per decimetre over the Wellington region.
struct BearingView {
    // The paint structure is given the addresses of this bitmap and its canvas, so a view must not
    // be moved once built.
    TBitmap32 bmp{800, 600};
    TQMOPaintStruc ps;
    TB8ControlerRenderRouteBearing labels;
    // The world's lower left corner. A pixel is 100 units, so pixel (100, 300) is kLeft + 10000,
    // kBottom + 30000.
    static constexpr int32_t kLeft = 17400000, kBottom = 54000000;
    BearingView() {
        bmp.Clear(0xFFFFFFFF);
        InitMapObjectPaintStruct(ps, &bmp.Canvas(), {0, 0, 800, 600}, {kLeft, kBottom + 60000, kLeft + 80000, kBottom},
                                 0.01, false, &bmp);
    }
    // World point of a pixel.
    static TPoint W(int x, int y) { return {kLeft + x * 100, kBottom + (600 - y) * 100}; }
    // Bearing 0 writes none, 1 the grid bearing and 2 the magnetic one; distance 0 writes none, 1
    // the grid length and 2 the rhumb-line length. With any set, a leg needs just one end in the
    // view, otherwise both.
    void Draw(std::vector<TPoint> pts, uint8_t bearing, uint8_t distance, bool any = true) {
        labels.DrawLegLabels(ps, 0xFF0000, any, bearing, distance, int32_t(pts.size()), pts.data());
    }
    // Has to use the same font as the labels, size 10 and plain, or the exact width limit tested
    // with it would be off.
    int Width(const std::string& text) {
        bmp.Canvas().Font.Size = 10;
        bmp.Canvas().Font.Bold = bmp.Canvas().Font.Italic = false;
        return platform::CanvasTextWidth(bmp.Canvas(), text);
    }
};

TEST(LegLabels, DueEastReadsNinetyDegrees) {
    BearingView v;
    v.Draw({BearingView::W(100, 300), BearingView::W(400, 300)}, 1, 0);
    ASSERT_EQ(v.labels.GetLastLabels().size(), 1u);
    // The degree sign is the single byte B0. The text starts with a blank even when no distance
    // comes before it.
    EXPECT_EQ(v.labels.GetLastLabels()[0].Text, " [90.00\xB0]");
    EXPECT_EQ(v.labels.GetLastLabels()[0].Angle, 0);
}

TEST(LegLabels, LevelLegLabelSitsBesideTheMiddle) {
    // The text of a level leg is centred on the leg's middle and hangs below
    // the line, as that of a leg tilted by a degree does.
    BearingView v;
    v.Draw({BearingView::W(100, 300), BearingView::W(400, 300)}, 1, 0);
    ASSERT_EQ(v.labels.GetLastLabels().size(), 1u);
    const TRect r = v.labels.GetLastLabels()[0].Rect;
    // The leg runs from 100 to 400, so its middle is 250; the tolerance allows for rounding an odd
    // text width.
    EXPECT_NEAR((r.Left + r.Right) / 2.0, 250, 1.5);
    EXPECT_NEAR(r.Top, 300, 1);
    // A leg one degree off level puts its text's top-left at about the same place.
    BearingView t;
    // 300 * tan(1 degree) is about 5.2, rounded to 5 pixels, which still gives an angle of 0.95
    // degrees and so 1 after rounding.
    const double d = 300 * std::tan(3.14159265358979323846 / 180);
    t.Draw({BearingView::W(100, 300), BearingView::W(400, 300 - int(std::lround(d)))}, 1, 0);
    ASSERT_EQ(t.labels.GetLastLabels().size(), 1u);
    EXPECT_EQ(t.labels.GetLastLabels()[0].Angle, 1);
    EXPECT_NEAR(t.labels.GetLastLabels()[0].Anchor.X, r.Left, 3);
}

TEST(LegLabels, EastToWestIsUprightWithItsOwnBearing) {
    BearingView v;
    v.Draw({BearingView::W(400, 300), BearingView::W(100, 300)}, 1, 0);
    ASSERT_EQ(v.labels.GetLastLabels().size(), 1u);
    // The bearing follows the leg's direction, west, while the text is turned half round to stay
    // readable; hence 270 with angle 0.
    EXPECT_EQ(v.labels.GetLastLabels()[0].Text, " [270.00\xB0]");
    EXPECT_EQ(v.labels.GetLastLabels()[0].Angle, 0);
    BearingView d;
    d.Draw({BearingView::W(400, 100), BearingView::W(100, 400)}, 1, 0); // south-west, drawn up to the right
    ASSERT_EQ(d.labels.GetLastLabels().size(), 1u);
    EXPECT_EQ(d.labels.GetLastLabels()[0].Text, " [225.00\xB0]");
    EXPECT_EQ(d.labels.GetLastLabels()[0].Angle, 45);
}

TEST(LegLabels, ShortLegsAndRoomForTheText) {
    BearingView v;
    v.Draw({BearingView::W(100, 300), BearingView::W(124, 300)}, 1, 0);
    EXPECT_TRUE(v.labels.GetLastLabels().empty()); // 24 pixels
    // The text needs 5 free pixels at each end of the leg. The two legs below differ by one pixel,
    // so they pin down the exact limit.
    const int w = v.Width(" [90.00\xB0]");
    v.Draw({BearingView::W(100, 300), BearingView::W(100 + 2 * 5 + w - 1, 300)}, 1, 0);
    EXPECT_TRUE(v.labels.GetLastLabels().empty());
    v.Draw({BearingView::W(100, 300), BearingView::W(100 + 2 * 5 + w, 300)}, 1, 0);
    EXPECT_EQ(v.labels.GetLastLabels().size(), 1u);
}

TEST(LegLabels, EndsInsideTheView) {
    BearingView v;
    // Pixel 1000 is past the view's width of 800. The same leg is drawn with both settings, so
    // only the flag can change the outcome.
    const std::vector<TPoint> pts{BearingView::W(100, 300), BearingView::W(1000, 300)}; // second end off the view
    v.Draw(pts, 1, 0, true);
    EXPECT_EQ(v.labels.GetLastLabels().size(), 1u);
    v.Draw(pts, 1, 0, false);
    EXPECT_TRUE(v.labels.GetLastLabels().empty());
    // A single point makes no leg, and with both kinds of text switched off even a leg inside the
    // view gets no label. Each call replaces the labels of the one before.
    v.Draw({BearingView::W(100, 300)}, 1, 1);
    EXPECT_TRUE(v.labels.GetLastLabels().empty());
    v.Draw({BearingView::W(100, 300), BearingView::W(400, 300)}, 0, 0);
    EXPECT_TRUE(v.labels.GetLastLabels().empty());
}

TEST(LegLabels, RhumbDistancesMatchRhumbSolve) {
    // A fixed seed repeats the same 40 legs on every run with a given standard library.
    std::mt19937 rng(26);
    std::uniform_int_distribution<int32_t> east(12000000, 20000000), north(47500000, 61000000);
    std::vector<std::pair<TPoint, TPoint>> legs;
    std::vector<std::string> in;
    for (int k = 0; k < 40; ++k) {
        const TPoint a{east(rng), north(rng)}, b{east(rng), north(rng)};
        double la, oa, lb, ob;
        ASSERT_TRUE(NZTMToWGS84(a, la, oa));
        ASSERT_TRUE(NZTMToWGS84(b, lb, ob));
        std::ostringstream s;
        // The default of six digits would cut a longitude such as 174.123456 to 174.123, an error
        // of tens of metres that would show in the distances.
        s.precision(15);
        s << la << ' ' << oa << ' ' << lb << ' ' << ob;
        in.push_back(s.str());
        legs.push_back({a, b});
    }
    // All legs go to the tool in one run, and it must answer one line per leg in the same order.
    // The 0 is the flattening, so the reference lengths are those on a sphere.
    const auto out = testsupport::RunNumbersTool("RhumbSolve -i -e 6366707.0195 0 -p 6", "geographiclib-tools", in);
    ASSERT_EQ(out.size(), legs.size());
    TB8ControlerRenderRouteBearing labels;
    for (size_t k = 0; k < legs.size(); ++k) {
        // Makes sure that the distance, the second number of the line, exists before it is read.
        ASSERT_GE(out[k].size(), 2u);
        const std::string want = TB8ControlerUnits::Instance()->FormatDistance(out[k][1]) + " (RL) ";
        EXPECT_EQ(labels.LegText(legs[k].first, legs[k].second, 0, 2), want) << k;
        // The bearing stays the straight leg's grid bearing.
        const std::string withBearing = labels.LegText(legs[k].first, legs[k].second, 1, 2);
        // Adding a bearing must leave the distance part unchanged, since it comes first in the
        // text.
        EXPECT_EQ(withBearing.substr(0, want.size()), want);
        EXPECT_NE(withBearing.find("\xB0]"), std::string::npos);
    }
}

class MagneticLabels : public ::testing::Test {
protected:
    testsupport::TempDir Dir;
    int Lookups = 0;

    struct CountingLocator : testsupport::ModulesTestLocator {
        // Null until SetUp has set it, so lookups made while the locator is being created are not
        // counted.
        int* Count = nullptr;
        std::string FindInKindFolder(const std::string& name, bool forSave, const std::string& kind,
                                     int depth) override {
            // Only counts, then lets the base class search as usual, so the result of a lookup
            // stays the same.
            if (name.find("Brakon.mdc") != std::string::npos && Count) ++*Count;
            return ModulesTestLocator::FindInKindFolder(name, forSave, kind, depth);
        }
    };

    void SetUp() override {
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
        // The cast is valid only if the factory runs here. That is why the earlier locator is
        // deleted and cleared first; an instance of another type left in place would be misread as
        // this one.
        auto* loc = static_cast<CountingLocator*>(
            TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new CountingLocator); }));
        loc->User = Dir / "user/";
        loc->App = Dir / "app/";
        // Points into the fixture, so the locator has to be deleted before the fixture goes, which
        // TearDown does.
        loc->Count = &Lookups;
        platform::ForceDirectories(loc->User);
        platform::ForceDirectories(loc->App);
        // Drops the models an earlier test may have loaded; otherwise the test without a model
        // file would find some.
        TIGRFQMagneticDeclinationCalculator::ReleaseInstance();
    }
    void TearDown() override {
        TIGRFQMagneticDeclinationCalculator::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
    }
};

TEST_F(MagneticLabels, BearingIsGridMinusDeclination) {
    const std::string text = testsupport::kIgrf13;
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // LoadModels reads it.
    std::ofstream(Dir / "igrf.cof") << text;
    TB8ControlerMDCalculator* calc = TB8ControlerMDCalculator::Instance();
    ASSERT_TRUE(calc->LoadModels(Dir / "igrf.cof", false));
    BearingView v;
    // A fixed year, because declination changes with time and the label would otherwise depend on
    // the day of the run.
    v.labels.YearClock = [] { return 2022.5; };
    const TPoint s = BearingView::W(100, 300), e = BearingView::W(400, 300);
    v.Draw({s, e}, 2, 0);
    ASSERT_EQ(v.labels.GetLastLabels().size(), 1u);
    double lat, lon;
    // The expected declination is taken at the start of the leg, not at its middle.
    ASSERT_TRUE(NZTMToWGS84(s, lat, lon));
    const double d = calc->Declination(lat, lon, 2022.5);
    // With a declination near 0 the magnetic and grid bearings would look alike and the comparison
    // would prove nothing.
    ASSERT_GT(d, 15); // about 22 degrees east round Wellington
    char want[64];
    // The leg runs due east, so a declination of 22 degrees would read 68.00.
    std::snprintf(want, sizeof want, " [%.2f\xB0 MagN]", 90.0 - d);
    EXPECT_EQ(v.labels.GetLastLabels()[0].Text, want);
    EXPECT_EQ(Lookups, 0); // models already loaded: no file looked for
}

TEST_F(MagneticLabels, WithoutTheModelFileOnlyDistancesLookedForOnce) {
    BearingView v;
    v.Draw({BearingView::W(100, 300), BearingView::W(700, 300)}, 2, 1);
    ASSERT_EQ(v.labels.GetLastLabels().size(), 1u);
    // Without a model the bearing is left out completely, bracket included, and the label still
    // appears with its distance.
    EXPECT_EQ(v.labels.GetLastLabels()[0].Text.find('['), std::string::npos);
    EXPECT_FALSE(v.labels.GetLastLabels()[0].Text.empty());
    v.Draw({BearingView::W(100, 300), BearingView::W(700, 300)}, 2, 1);
    // Two drawings made one lookup: the failed attempt is remembered, so redrawing does not search
    // for the file each time.
    EXPECT_EQ(Lookups, 1);
    EXPECT_TRUE(v.labels.GetCoefficientsTried());
}

} // namespace

namespace {

// A plan places each label where drawing it writes it: every pixel the
// labels write lies in a planned label's bounds, level or turned either way.
TEST(LegLabels, PlannedBoundsHoldTheDrawnText) {
    const struct {
        const char* what;
        TPoint from, to;
    } rows[] = {
        {"level", BearingView::W(100, 300), BearingView::W(500, 300)},
        {"rising", BearingView::W(100, 500), BearingView::W(500, 200)},
        {"falling", BearingView::W(100, 100), BearingView::W(500, 400)},
        {"upright", BearingView::W(400, 550), BearingView::W(400, 50)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        BearingView v;
        const std::vector<TPoint> pts{row.from, row.to};
        v.labels.PlanLegLabels(v.ps, true, 1, 1, 2, pts.data());
        // A copy, because the drawing below replaces the renderer's list and the plan is still
        // needed for comparison.
        const std::vector<TB8LegLabel> planned = v.labels.GetLastLabels();
        ASSERT_EQ(planned.size(), 1u);
        int planInk = 0; // a plan draws nothing
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) planInk += v.bmp.Pixel(x, y) != 0xFFFFFFFFu;
        EXPECT_EQ(planInk, 0);
        v.Draw(pts, 1, 1);
        ASSERT_EQ(v.labels.GetLastLabels().size(), 1u);
        EXPECT_EQ(v.labels.GetLastLabels()[0].Rect, planned[0].Rect);
        // Rect is compared between plan and drawing, but Bounds is what has to hold the pixels,
        // also when the text is turned.
        const TRect b = planned[0].Bounds;
        int written = 0, outside = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                if (v.bmp.Pixel(x, y) != 0xFFFFFFFFu) {
                    ++written;
                    // Allows one pixel of spill on the left and top, and counts the right and
                    // bottom edges as inside.
                    outside += x < b.Left - 1 || x > b.Right || y < b.Top - 1 || y > b.Bottom;
                }
        // Guards the check that follows, which would also pass if nothing had been written.
        EXPECT_GT(written, 100);
        EXPECT_EQ(outside, 0);
    }
}

} // namespace
