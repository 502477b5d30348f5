// The shape functions on small golden blocks, against plain loops, and
// their thick-line polygons checked by GDAL.
#include "display/view/B8MOBlockManipulator.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "foundation/base/QGeom.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"

using testsupport::MOBlockBuilder;

namespace {

using ScreenPoints = std::vector<TPoint>;

// GoogleTest builds a new fixture for each test, so changed options and selection bits never leak
// from one test to the next. Within a test they stay: a value set through FindValue still holds at
// the next Run, even after another Load.
class Shapes : public ::testing::Test {
protected:
    // Only the pointer goes in, and the callers mostly pass a temporary that dies at the end of
    // the statement. The tests therefore rely on M not needing b after this call.
    void Load(const TQMOBlock& b) { M.SetBlock(b.data()); }
    // Copies the block out of M, so that the result can be compared as a whole. A stray change to
    // an object the function should have left alone then fails the test too.
    TQMOBlock Result() const { return TQMOBlock(M.GetBlock(), M.GetBlock() + M.BlockSize()); }
    // The caption has to match an existing function, because the pointer found is dereferenced
    // without a check.
    TB8MOBlockManipulatorFunction& F(const char* caption) { return *M.FindFunction(caption); }
    // Goes through the before-step and then the work itself. A test that wants a second pass
    // without a new before-step calls M.Execute directly, as the smoothing test does.
    void Run(const char* caption)
    {
        TB8MOBlockManipulatorFunction& f = F(caption);
        // The before-step is optional, and calling an unset one would throw.
        if (f.OnBefore) f.OnBefore(f);
        M.Execute(f);
    }
    // Takes object numbers, which count from 1, while the selection bits count from 0: Select({1})
    // sets bit 0. Earlier bits are cleared first, so the list given is the whole selection.
    void Select(std::initializer_list<int> objects)
    {
        M.Selection.Clear();
        for (int i : objects) M.Selection.SetBit(i - 1, true);
    }
    void ExpectSound() const
    {
        // The check returns a text, and an empty one means that it found nothing wrong. On failure
        // the test output therefore shows the complaint itself.
        const TQMOBlock r = Result();
        EXPECT_EQ(CheckMapDataBlock(r.data(), r.size()), "");
    }
    TB8MOBlockManipulator M;
};

TEST_F(Shapes, TheTableOfFunctionsAndTheirOptions)
{
    const char* captions[] = {"Build Thick Line Polygons", "Create Line through Polygon Centres", "Thin Lines...",
                              "Smooth Lines...", "Select...", "Delete Selected"};
    ASSERT_EQ(M.FunctionCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(M.GetFunction(i)->Caption, captions[i]);
    // The index runs from 0 to 5. One past the end gives null rather than a fallback object.
    EXPECT_EQ(M.GetFunction(6), nullptr);
    TB8MOBlockManipulatorFunction& thick = F("Build Thick Line Polygons");
    // Keys are found whatever their case, and the value keeps its own spelling.
    EXPECT_EQ(thick.FindValue("selectedonly")->Key, "SelectedOnly");
    EXPECT_EQ(thick.FindValue("LINETHICKNESSM")->RealValue, 10);
    EXPECT_EQ(thick.FindValue("LineThicknessM")->MaxValue, 300);
    // An unknown key gives the function's Fallback value and not null, so the result can be
    // dereferenced. The price is that a misspelt key in a test changes nothing and raises no
    // error.
    EXPECT_EQ(thick.FindValue("nothing"), &thick.Fallback);
    EXPECT_EQ(thick.FindValue("nothing")->Key, "Unknown");
    EXPECT_TRUE(F("Smooth Lines...").ShowApply);
    EXPECT_TRUE(F("Delete Selected").SeparatorBefore);
    EXPECT_EQ(F("Select...").Group, "General");
}

TEST_F(Shapes, EnablingTable)
{
    // The three numbers are handed to IsEnabledFor as they stand: how many objects in total, and
    // how many of them are polygons and polylines.
    struct Row {
        const char* function;
        int32_t total, polygons, polylines;
        bool enabled;
    };
    const Row rows[] = {
        {"Create Line through Polygon Centres", 1, 1, 0, false},
        {"Create Line through Polygon Centres", 2, 2, 0, true},
        {"Build Thick Line Polygons", 1, 0, 1, true},
        {"Build Thick Line Polygons", 3, 0, 3, true},
        {"Build Thick Line Polygons", 2, 2, 0, false},
        {"Delete Selected", 1, 1, 0, true},
        {"Delete Selected", 2, 1, 1, false},
        {"Delete Selected", 0, 0, 0, false},
        {"Thin Lines...", 0, 0, 0, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(F(r.function).IsEnabledFor(r.total, r.polygons, r.polylines), r.enabled)
            << r.function << " " << r.total;
    // "One or more" when the many-condition is in the set too.
    TB8MOBlockManipulatorFunction f;
    // The two flags are alternatives, not conditions that must both hold: 3 is not exactly one and
    // still passes, while 0 meets neither.
    f.Requires = TB8MOBlockManipulatorFunction::rqOne | TB8MOBlockManipulatorFunction::rqTwoOrMore;
    EXPECT_TRUE(f.IsEnabledFor(3, 0, 0));
    EXPECT_FALSE(f.IsEnabledFor(0, 0, 0));
}

TEST_F(Shapes, AStraightLineBecomesARectangleOfItsThickness)
{
    // One line that can be thickened and two objects that cannot: a line of a single point has no
    // direction, and a polygon is not a line.
    Load(MOBlockBuilder()
             .Points(mokPolyline, {{0, 0}, {1000, 0}})
             .Points(mokPolyline, {{5, 5}})
             .Points(mokPolygon, {{0, 0}, {10, 0}, {10, 10}})
             .Build());
    Run("Build Thick Line Polygons"); // selected only, nothing selected
    EXPECT_EQ(F("Build Thick Line Polygons").Added, 0);
    // With the option off the selection no longer matters, and the same block now yields one
    // polygon.
    F("Build Thick Line Polygons").FindValue("SelectedOnly")->BoolValue = false;
    Run("Build Thick Line Polygons");
    EXPECT_EQ(F("Build Thick Line Polygons").Added, 1);
    EXPECT_EQ(F("Build Thick Line Polygons").ResultFlags, TB8MOBlockManipulatorFunction::rfAdded);
    // The default thickness of 10 m is 100 units, so each side lies 50 units from the line. The
    // outline runs forward along y = 50 and back along y = -50, without repeating its first point.
    // It is appended after the sources, which stay as they were.
    EXPECT_EQ(Result(), MOBlockBuilder()
                            .Points(mokPolyline, {{0, 0}, {1000, 0}})
                            .Points(mokPolyline, {{5, 5}})
                            .Points(mokPolygon, {{0, 0}, {10, 0}, {10, 10}})
                            .Points(mokPolygon, {{0, 50}, {1000, 50}, {1000, -50}, {0, -50}})
                            .Build());
}

TEST_F(Shapes, AtARightAngleTheCornerPointsLieOnTheBisector)
{
    // The turn is at (1000, 0), with one leg along each axis, so a wrong sign in either direction
    // shows in the outline.
    Load(MOBlockBuilder().Points(mokPolyline, {{0, 0}, {1000, 0}, {1000, 1000}}).Build());
    Select({1});
    Run("Build Thick Line Polygons");
    // The line is object 1, so the appended polygon is object 2. Each side gets one point at the
    // bend: 1000 - 35 = 965 on the inner side and 1000 + 35 = 1035 on the outer one. Both lie half
    // a thickness from the corner, not at the longer mitre distance of about 70.7.
    const ScreenPoints outline = GetMapObjectPointList(M.GetBlock(), 2);
    // 50 units from the corner along the bisector: (±35.36, ∓35.36).
    EXPECT_EQ(outline, (ScreenPoints{{0, 50}, {965, 35}, {950, 1000}, {1050, 1000}, {1035, -35}, {0, -50}}));
    ExpectSound();
}

TEST_F(Shapes, CentreLinesBreakAtGaps)
{
    // Tall rectangles: their centre lies between the two long sides.
    auto square = [](int32_t x, int32_t y) { return ScreenPoints{{x, y}, {x + 100, y}, {x + 100, y + 300}, {x, y + 300}}; };
    // The first three rectangles share their long sides, and so do the last two. Between them lies
    // a gap of 700 units, from x = 300 to x = 1000.
    const TQMOBlock chain = MOBlockBuilder()
                                .Points(mokPolygon, square(0, 0))
                                .Points(mokPolygon, square(100, 0))
                                .Points(mokPolygon, square(200, 0))
                                .Points(mokPolygon, square(1000, 0))
                                .Points(mokPolygon, square(1100, 0))
                                .Build();
    Load(chain);
    Select({1, 2, 3, 4, 5});
    Run("Create Line through Polygon Centres");
    // The gap splits the five centres into a line of three and a line of two, added as objects 6
    // and 7. The first centre is (0 + 100) / 2 = 50 and (0 + 300) / 2 = 150.
    EXPECT_EQ(F("Create Line through Polygon Centres").Added, 2);
    EXPECT_EQ(GetMapObjectPointList(M.GetBlock(), 6), (ScreenPoints{{50, 150}, {150, 150}, {250, 150}}));
    EXPECT_EQ(GetMapObjectPointList(M.GetBlock(), 7), (ScreenPoints{{1050, 150}, {1150, 150}}));
    // Loading the chain again drops the two lines of the first run, so the next line is object 6
    // once more. No Select follows, yet all five centres are expected in it.
    Load(chain);
    F("Create Line through Polygon Centres").FindValue("BreakAtGaps")->BoolValue = false;
    Run("Create Line through Polygon Centres");
    EXPECT_EQ(M.ObjectCount(), 6);
    EXPECT_EQ(GetMapObjectPointList(M.GetBlock(), 6).size(), 5u);
    ExpectSound();
}

// The thinning rule as a plain loop over a vector.
ScreenPoints ThinPlain(const ScreenPoints& p, double minimum)
{
    // With two points or fewer there is no inner point to drop. This also covers the empty line,
    // for which p[0] below would be invalid.
    if (p.size() <= 2) return p;
    // Distances are measured from the last point kept, not from the previous point of the line.
    // With steps of 10 and a minimum of 20, the point at 10 is dropped and the one at 20 is kept,
    // since it is 20 away from 0.
    ScreenPoints out{p[0]};
    for (size_t k = 1; k + 1 < p.size(); ++k)
        if (PointDistance(out.back(), p[k]) >= minimum) out.push_back(p[k]);
    // The end point stays even if it lies closer than the minimum to the last point kept, so a
    // line never gets shorter at its end.
    out.push_back(p.back());
    return out;
}

TEST_F(Shapes, ThinningKeepsEverySecondMetrePointAndMovesTheLaterData)
{
    ScreenPoints line;
    for (int i = 0; i <= 10; ++i) line.push_back({i * 10, 0});
    // The text point behind the line shows that the data after a shortened object moves up intact.
    Load(MOBlockBuilder().Points(mokPolyline, line).TextPoint({5, 5}, "after", 3).Build());
    F("Thin Lines...").FindValue("SelectedOnly")->BoolValue = false;
    Run("Thin Lines...");
    // The line has a point every 10 units, one metre, and the default interval lets every second
    // one through. The text point does not count as changed.
    EXPECT_EQ(F("Thin Lines...").Changed, 1);
    EXPECT_EQ(Result(), MOBlockBuilder()
                            .Points(mokPolyline, {{0, 0}, {20, 0}, {40, 0}, {60, 0}, {80, 0}, {100, 0}})
                            .TextPoint({5, 5}, "after", 3)
                            .Build());
}

// Random lines, and one whose steps lie at squared distances 800 and next
// to it, thinned with intervals whose minimum falls on such a distance or
// just beside it: the kept points are those of PointDistance >= minimum.
TEST_F(Shapes, ThinningMatchesAPlainLoopOnRandomLines)
{
    // The fixed seed repeats the same lines on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> step(-40, 40);
    std::vector<ScreenPoints> lines;
    for (int i = 0; i < 20; ++i) {
        ScreenPoints p{{0, 0}};
        // Draws 0 to 30 further points, so lines of a single point and of two points can occur as
        // well.
        for (int k = std::uniform_int_distribution<int>(0, 30)(rng); k > 0; --k)
            p.push_back({p.back().X + step(rng), p.back().Y + step(rng)});
        lines.push_back(p);
    }
    ScreenPoints edge{{0, 0}};
    // The squared lengths of these steps are 800, 800, 761, 850, 800, 785, 800 and then three
    // times 1681, which is 41 squared. For example, 28 * 28 + 4 * 4 = 800. Equal lengths in
    // different directions must be treated alike.
    for (TPoint d : {TPoint{20, 20}, TPoint{28, 4}, TPoint{20, 19}, TPoint{27, 11}, TPoint{4, 28}, TPoint{1, 28},
                     TPoint{-20, -20}, TPoint{0, 41}, TPoint{9, 40}, TPoint{40, 9}})
        edge.push_back({edge.back().X + d.X, edge.back().Y + d.Y});
    lines.push_back(edge);
    // The interval is in metres and the coordinates are in tenths of a metre, hence the division
    // by 10.
    const double root800 = std::sqrt(800.0) / 10;
    // The neighbours of root800 move the limit by the smallest step a double allows, which decides
    // whether a squared distance of 800 still counts. The 4.1 gives 41 units and so meets the last
    // three steps exactly. The negative interval works by its size, 3.5.
    for (double interval : {-3.5, 0.1, root800, std::nextafter(root800, 0.0), std::nextafter(root800, 10.0), 4.1, 4.0})
    {
        SCOPED_TRACE(interval);
        MOBlockBuilder b;
        for (size_t i = 0; i < lines.size(); ++i) b.Points(i % 3 ? mokPolyline : mokPolygon, lines[i]);
        // Each interval needs the full lines again, because the run before has replaced them with
        // thinned ones.
        Load(b.Build());
        F("Thin Lines...").FindValue("SelectedOnly")->BoolValue = false;
        F("Thin Lines...").FindValue("MinPointIntervalM")->RealValue = interval; // the size counts
        Run("Thin Lines...");
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(GetMapObjectPointList(M.GetBlock(), int32_t(i) + 1), ThinPlain(lines[i], std::fabs(interval) * 10))
                << i;
        ExpectSound();
    }
}

TEST_F(Shapes, SmoothingStraightensAZigZagAndEveryRunStartsFromTheBackup)
{
    ScreenPoints zigzag{{0, 0}};
    // Gives nine points whose y alternates between 0 and 100, so the line turns by 90 degrees at
    // each inner point.
    for (int i = 1; i <= 8; ++i) zigzag.push_back({i * 100, (i % 2) * 100});
    const TQMOBlock original =
        MOBlockBuilder().Points(mokPolyline, zigzag).Points(mokPolyline, {{0, 0}, {100, 100}, {200, 0}}).Build();
    Load(original);
    TB8MOBlockManipulatorFunction& smooth = F("Smooth Lines...");
    smooth.FindValue("SelectedOnly")->BoolValue = false;
    Run("Smooth Lines..."); // the before-step backs up
    // One of the two lines changes: the second has three points and is left alone.
    EXPECT_EQ(smooth.Changed, 1);
    // The first two points and the last one must stay in place. The turn at the last inner point
    // is not tested below, since the line has to reach its fixed end from there. The 0.02 radians
    // added to the limit, a little over one degree, leave room for whole coordinates.
    const ScreenPoints once = GetMapObjectPointList(M.GetBlock(), 1);
    EXPECT_EQ(once[0], zigzag[0]);
    EXPECT_EQ(once[1], zigzag[1]);
    EXPECT_EQ(once.back(), zigzag.back());
    EXPECT_EQ(GetMapObjectPointList(M.GetBlock(), 2), (ScreenPoints{{0, 0}, {100, 100}, {200, 0}})) << "three points stay";
    // Turns no sharper than 15 degrees up to the last inner point.
    for (size_t k = 1; k + 2 < once.size(); ++k)
        EXPECT_LE(AngleBetweenVectors(once[k].X - once[k - 1].X, once[k].Y - once[k - 1].Y,
                                      once[k + 1].X - once[k].X, once[k + 1].Y - once[k].Y),
                  15 * M_PI / 180 + 0.02);
    // "Apply" with another angle: computed from the lines as they were.
    smooth.FindValue("MaxAngleOffsetDeg")->RealValue = 45;
    // Execute is called directly, without the before-step. Run would take a new backup here, of
    // lines already smoothed, and the 45 degrees would then apply on top of the 15.
    M.Execute(smooth);
    const ScreenPoints applied = GetMapObjectPointList(M.GetBlock(), 1);
    // A second manipulator smooths the untouched lines once with 45 degrees. Its result is the
    // reference for the repeated run above.
    TB8MOBlockManipulator fresh;
    fresh.SetBlock(original.data());
    TB8MOBlockManipulatorFunction& f2 = *fresh.FindFunction("Smooth Lines...");
    f2.FindValue("SelectedOnly")->BoolValue = false;
    f2.FindValue("MaxAngleOffsetDeg")->RealValue = 45;
    // The before-step has to come first here too, because smoothing starts from the backup it
    // takes.
    f2.OnBefore(f2);
    fresh.Execute(f2);
    EXPECT_EQ(applied, GetMapObjectPointList(fresh.GetBlock(), 1));
    // Cancel restores the lines.
    smooth.OnCancel(smooth);
    EXPECT_EQ(Result(), original);
}

TEST_F(Shapes, SelectAndDeleteSelected)
{
    Load(MOBlockBuilder()
             .Points(mokPolygon, {{0, 0}, {10, 0}, {10, 10}})
             .Points(mokPolyline, {{0, 0}, {10, 0}})
             .Points(mokPolyline, {{0, 5}, {10, 5}})
             .Points(mokPolypoint, {{1, 1}})
             .Build());
    TB8MOBlockManipulatorFunction& sel = F("Select...");
    Run("Select...");
    // By default polygons are selected and nothing else, so object 1 is the single change.
    EXPECT_EQ(sel.SelectionChanged, 1);
    EXPECT_TRUE(M.IsSelected(1));
    sel.FindValue("SelPolygons")->BoolValue = false;
    sel.FindValue("SelPolylines")->BoolValue = true;
    Run("Select...");
    // Counts the objects whose state flips: object 1 goes off, and 2 and 3 go on. Select replaces
    // the earlier selection and does not add to it.
    EXPECT_EQ(sel.SelectionChanged, 3);
    EXPECT_EQ(sel.ResultFlags, TB8MOBlockManipulatorFunction::rfSelectionChanged);
    EXPECT_FALSE(M.IsSelected(1));
    EXPECT_TRUE(M.IsSelected(2));
    EXPECT_TRUE(M.IsSelected(3));
    EXPECT_FALSE(M.IsSelected(4));
    // Run does not ask IsEnabledFor, so the function works on the two selected lines directly. The
    // polygon and the polypoint close up behind them.
    Run("Delete Selected");
    EXPECT_EQ(F("Delete Selected").Deleted, 2);
    EXPECT_EQ(Result(), MOBlockBuilder()
                            .Points(mokPolygon, {{0, 0}, {10, 0}, {10, 10}})
                            .Points(mokPolypoint, {{1, 1}})
                            .Build());
}

TEST_F(Shapes, ASelectionGrownForAnObjectSelectsNothingElse)
{
    Load(MOBlockBuilder()
             .Points(mokPolyline, {{0, 0}, {10, 0}})
             .Points(mokPolyline, {{0, 5}, {10, 5}})
             .Points(mokPolyline, {{0, 9}, {10, 9}})
             .Build());
    // Bit 1 is object 2. Setting it in a selection that was never sized must leave bit 0 off, and
    // object 3 behind it must count as not selected. Otherwise more than one line would be
    // deleted.
    M.Selection.SetBit(1, true);
    Run("Delete Selected");
    EXPECT_EQ(M.ObjectCount(), 2);
}

// ----------------------------------------------------------- GDAL checks

struct OgrRow {
    // Both fields start at -1, which is neither a possible area nor a validity result. A row whose
    // validity line never arrives then fails the test against 1.
    double area = -1;
    int valid = -1;
};

// Writes the polygons as WKT into a CSV file, lets ogrinfo compute on them and reads the numbers
// back from its text output. The rows are matched to the polygons by position. If the command
// cannot be started or prints nothing, the result is empty, and the caller has to check its size.
std::vector<OgrRow> OgrAreas(const std::vector<ScreenPoints>& polygons)
{
    // The process id keeps test processes that run at the same time out of each other's directory,
    // which is removed at the end.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("brakon_shapes_ogr_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The driver names the layer after the file, so the "FROM thick" in the query depends on this
    // name.
    const std::filesystem::path csv = dir / "thick.csv";
    {
        // The stream lives in a block of its own: its destructor writes out and closes the file
        // before ogrinfo opens it.
        std::ofstream out(csv);
        out << "id,WKT\n";
        for (size_t i = 0; i < polygons.size(); ++i) {
            // The geometry contains commas, so it has to be quoted to remain one CSV field.
            out << i << ",\"POLYGON((";
            for (const TPoint& p : polygons[i]) out << p.X << " " << p.Y << ",";
            // A WKT ring must end on its first point, while the outlines are stored without
            // repeating it.
            out << polygons[i][0].X << " " << polygons[i][0].Y << "))\"\n";
        }
    }
    // The aliases a and v are the field names that the parsing below looks for. ST_Area and
    // ST_IsValid come with the SQLite dialect.
    const std::string cmd = "ogrinfo -q -dialect SQLite -sql \"SELECT ST_Area(GEOMETRY) AS a, "
                            "ST_IsValid(GEOMETRY) AS v FROM thick\" " +
                            csv.string() + " 2>/dev/null";
    std::vector<OgrRow> rows;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, f)) {
            double a;
            int v;
            // For each polygon the area is printed before the validity. An area therefore opens a
            // new row, and a validity completes the last one.
            if (std::sscanf(line, " a (Real) = %lf", &a) == 1) rows.push_back({a, -1});
            else if (std::sscanf(line, " v (Integer) = %d", &v) == 1 && !rows.empty()) rows.back().valid = v;
        }
        pclose(f);
    }
    std::filesystem::remove_all(dir);
    return rows;
}

TEST_F(Shapes, ThickLinePolygonsHaveTheirAreaAndAreValidByGdal)
{
    // Without the tool the test fails at once with a hint, instead of passing with nothing
    // checked.
    ASSERT_EQ(std::system("command -v ogrinfo >/dev/null 2>&1"), 0) << "ogrinfo missing: install gdal-bin";
    std::mt19937 rng(99);
    MOBlockBuilder b;
    std::vector<double> expected;
    const int straight = 10, gentle = 10;
    for (int i = 0; i < straight; ++i) {
        const TPoint a{std::uniform_int_distribution<int>(0, 100000)(rng), std::uniform_int_distribution<int>(0, 100000)(rng)};
        const double angle = std::uniform_real_distribution<double>(0, 2 * M_PI)(rng);
        const double length = std::uniform_real_distribution<double>(500, 20000)(rng);
        // The end point is rounded to whole units, and the expected area below uses the rounded
        // point, so this rounding adds no error of its own.
        const TPoint c{a.X + int(std::lround(length * std::cos(angle))), a.Y + int(std::lround(length * std::sin(angle)))};
        b.Points(mokPolyline, {a, c});
        expected.push_back(PointDistance(a, c) * 100); // thickness 10 m = 100 units
    }
    for (int i = 0; i < gentle; ++i) {
        ScreenPoints p{{0, i * 5000}};
        double heading = std::uniform_real_distribution<double>(-0.3, 0.3)(rng);
        for (int k = 0; k < 20; ++k) {
            // A turn of at most 0.35 radians, about 20 degrees, on steps of 400 units is gentle
            // against a half width of 50, so the inner side of a bend does not fold over.
            heading += std::uniform_real_distribution<double>(-0.35, 0.35)(rng);
            p.push_back({p.back().X + int(std::lround(400 * std::cos(heading))),
                         p.back().Y + int(std::lround(400 * std::sin(heading)))});
        }
        b.Points(mokPolyline, p);
    }
    Load(b.Build());
    F("Build Thick Line Polygons").FindValue("SelectedOnly")->BoolValue = false;
    Run("Build Thick Line Polygons");
    ASSERT_EQ(F("Build Thick Line Polygons").Added, straight + gentle);
    std::vector<ScreenPoints> polygons;
    // The polygons follow the 20 source lines in the same order, so the one for line i is object
    // 20 + i + 1.
    for (int i = 0; i < straight + gentle; ++i)
        polygons.push_back(GetMapObjectPointList(M.GetBlock(), straight + gentle + i + 1));
    const std::vector<OgrRow> rows = OgrAreas(polygons);
    // Has to stop the test on a mismatch, since the loops below index rows by polygon number.
    ASSERT_EQ(rows.size(), polygons.size());
    // Corners are rounded to whole units: the width may be off by up to
    // 1.5 units (of 100) along the whole length.
    for (int i = 0; i < straight; ++i) EXPECT_NEAR(rows[i].area, expected[i], expected[i] / 100 * 1.5) << i;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].valid, 1) << i;
}

} // namespace
