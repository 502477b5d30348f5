// The coordinate and predefined-shape dialogs offscreen, the shapes against
// hand-computed points, and a magnetic-north line against the declination
// calculator.
#include "display/view/B8GuiShapeForms.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "display/view/B8ControlerEditing.h"
#include "display/view/QPaintPanel.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QIGRFDeclination.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/IGRFCoefficients.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/coords/tests/support/ProductProjection.h"

namespace {

using Pts = std::vector<TQDoublePoint>;

// The size is asserted first because the loop indexes both lists. A failed ASSERT leaves just this
// helper, and the calling test goes on.
void ExpectPoints(const Pts& actual, const Pts& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].X, expected[i].X, 1e-9) << i;
        EXPECT_NEAR(actual[i].Y, expected[i].Y, 1e-9) << i;
    }
}

// An outline holds points in units plus Size, the metres per unit, which for the closed shapes
// here is the larger of height and width. So y = 0.25 with Size 100 is 25 m from the centre,
// giving the 50 m height of the second rectangle.
TEST(PredefinedShapes, EachShapeAgainstHandComputedPoints)
{
    // Rectangle 100 x 100: (±0.5, ±0.5), 100 m a unit.
    TB8ShapeOutline s = BuildPredefinedShape(psRectangle, 100, 100, 4, 0);
    ExpectPoints(s.Points, {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}});
    EXPECT_EQ(s.Size, 100);
    // Rectangle 50 high, 100 wide: half as tall.
    s = BuildPredefinedShape(psRectangle, 50, 100, 4, 0);
    ExpectPoints(s.Points, {{-0.5, -0.25}, {0.5, -0.25}, {0.5, 0.25}, {-0.5, 0.25}});
    EXPECT_EQ(s.Size, 100);
    // Star 50 m: 50 m across both ways.
    s = BuildPredefinedShape(psStar, 50, 50, 8, 0);
    ExpectPoints(s.Points, {{0.5, 0}, {0.12, 0.12}, {0, 0.5}, {-0.12, 0.12}, {-0.5, 0}, {-0.12, -0.12}, {0, -0.5},
                            {0.12, -0.12}});
    EXPECT_EQ(s.Size, 50);
    // Triangle 200 high, 100 wide: y doubled, then everything halved by 2 x 2.
    s = BuildPredefinedShape(psTriangle, 200, 100, 3, 0);
    ExpectPoints(s.Points, {{-0.25, -0.5}, {0.25, 0}, {-0.25, 0.5}});
    // Multiplied out, x = 0.25 is 50 m and y = 0.5 is 100 m either side of the centre, which gives
    // 100 m across and 200 m high.
    EXPECT_EQ(s.Size, 200);
    // A rectangle turned 90 degrees clockwise on screen.
    s = BuildPredefinedShape(psRectangle, 50, 100, 4, 90);
    // The turn takes (x, y) to (-y, x): the first corner (-0.5, -0.25) becomes (0.25, -0.5). That
    // is clockwise because y grows downward in an outline.
    ExpectPoints(s.Points, {{0.25, -0.5}, {0.25, 0.5}, {-0.25, 0.5}, {-0.25, -0.5}});
    // Counts: the ellipse's is limited, the shield has 34 points, the arrow 7.
    EXPECT_EQ(BuildPredefinedShape(psEllipse, 100, 100, 600, 0).Points.size(), 500u);
    // The ellipse keeps between 12 and 500 points: 5 is raised and 600 above is cut, the same
    // limits as CheckShapePointCount applies to the typed text.
    EXPECT_EQ(BuildPredefinedShape(psEllipse, 100, 100, 5, 0).Points.size(), 12u);
    EXPECT_EQ(BuildPredefinedShape(psShield, 100, 100, 34, 0).Points.size(), 34u);
    EXPECT_EQ(BuildPredefinedShape(psArrow, 100, 100, 7, 0).Points.size(), 7u);
    // A 250 m line at bearing 90 points east.
    s = BuildPredefinedShape(psLineGridNorth, 250, 0, 2, 90);
    ExpectPoints(s.Points, {{0, 0}, {0.5, 0}});
    // A line starts at the centre and runs half a unit, so Size is twice its length: 0.5 x 500 =
    // 250 m.
    EXPECT_EQ(s.Size, 500);
    s = BuildPredefinedShape(psLineMagneticNorth, 250, 0, 2, 0);
    // Bearing 0 points to negative y, up on the screen. The outline is not yet turned by any
    // declination; the MagneticLine tests below cover that step.
    ExpectPoints(s.Points, {{0, 0}, {0, -0.5}});
}

TEST(PredefinedShapes, FieldChecks)
{
    // One input goes through both checks, with the corrected text expected from each.
    struct Row {
        const char* in;
        const char* length;
        const char* count;
    };
    // Too small, too large and unreadable texts are replaced by the lower limit, the upper limit
    // and a default. A text within the range comes back as typed, so "5" does not turn into
    // "5.00". The row 600 is a valid length but too many points.
    const Row rows[] = {{"2", "3.00", "12"}, {"abc", "100.0", "32"}, {"2000000", "1000000", "500"},
                        {"600", "600", "500"}, {"5", "5", "12"},         {"40", "40", "40"}};
    for (const Row& r : rows) {
        EXPECT_EQ(CheckShapeLength(r.in), r.length) << r.in;
        EXPECT_EQ(CheckShapePointCount(r.in), r.count) << r.in;
    }
}

TEST(PredefinedShapesForm, OpensWithTheRectangleAndFollowsItsFields)
{
    TB8PredefinedShapesForm form;
    EXPECT_EQ(form.ShapeCB->currentText().toStdString(), "Rectangle");
    EXPECT_EQ(form.ShapePointCount, 4);
    EXPECT_EQ(form.Size, 100);
    EXPECT_FALSE(form.PointCntEdit->isEnabled());
    // The preview's pixels: W - 18 per unit around the centre.
    EXPECT_EQ(form.PreviewPoints(231), (std::vector<TPoint>{{9, 9}, {222, 9}, {222, 222}, {9, 222}}));
    form.HeightEdit->setText("2");
    // EditsChanged is called directly: it runs the checks and writes the corrected text back into
    // the field.
    form.EditsChanged();
    EXPECT_EQ(form.HeightEdit->text().toStdString(), "3.00");
    form.HeightEdit->setText("abc");
    form.EditsChanged();
    EXPECT_EQ(form.HeightEdit->text().toStdString(), "100.0");
    // Star: the width follows the height, disabled.
    form.HeightEdit->setText("50");
    // The enum value serves as the index in the list, so the entries must stay in the order of the
    // enum. Changing the shape updates the fields at once, without a call of EditsChanged.
    form.ShapeCB->setCurrentIndex(psStar);
    EXPECT_FALSE(form.WidthEdit->isEnabled());
    EXPECT_EQ(form.WidthEdit->text().toStdString(), "50");
    EXPECT_EQ(form.Size, 50);
    // Ellipse: the count is editable and limited.
    form.ShapeCB->setCurrentIndex(psEllipse);
    EXPECT_TRUE(form.PointCntEdit->isEnabled());
    form.PointCntEdit->setText("600");
    form.EditsChanged();
    EXPECT_EQ(form.PointCntEdit->text().toStdString(), "500");
    EXPECT_EQ(form.ShapePointCount, 500);
    // A line: distance and bearing.
    form.ShapeCB->setCurrentIndex(psLineGridNorth);
    // isHidden tells whether the field itself was hidden. isVisible would be false for all fields
    // here, because the dialog is not shown.
    EXPECT_TRUE(form.WidthEdit->isHidden());
    EXPECT_EQ(form.HeightLabel->text().toStdString(), "Distance (m)");
    form.HeightEdit->setText("250");
    form.EditsChanged();
    // Moving the slider rebuilds the points by itself; the checks below follow without
    // EditsChanged.
    form.AngleTB->setValue(90);
    EXPECT_EQ(form.AngleLbl->text().toStdString(), "90");
    ExpectPoints(form.ShapePoints, {{0, 0}, {0.5, 0}});
    // Twice the 250 m typed, as a line covers half a unit.
    EXPECT_EQ(form.Size, 500);
    // The panel shows the line from the centre eastward in the shadow colour,
    // its highlight above and its dark edge below.
    const QImage shot = form.PreviewPP->Widget()->grab().toImage();
    // The first pixel lies right of the centre on the line's row, the second straight above the
    // centre, where a line pointing east leaves the background. The mask drops the alpha byte.
    EXPECT_EQ(QColor(shot.pixel(140, 116)).rgb() & 0xFFFFFF, 0xA0A0A0u);
    EXPECT_EQ(QColor(shot.pixel(116, 60)).rgb() & 0xFFFFFF, 0xF0F0F0u) << "the button face";
}

// ------------------------------------------------------- coordinate form

class CoordinateForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        Projection = ProductProjection();
        Projection->CurrentProjection = mpNZTM;
        // Error texts are collected here in place of a message box, which would wait for a click.
        // The function holds a pointer to the fixture, so TearDown takes it out again.
        SetShapeFormsErrorBox([this](const std::string& t) { Errors.push_back(t); });
    }
    void TearDown() override
    {
        SetShapeFormsErrorBox(nullptr);
        // The fixture owns the projection that ProductProjection returned. Each test gets its own,
        // so settings changed in one do not reach the next.
        delete Projection;
    }
    TB8ControlerProjection* Projection = nullptr;
    std::vector<std::string> Errors;
};

TEST_F(CoordinateForm, TypedNZTMAndNZGD2000TextsGiveTheCs2csPoints)
{
    TB8GuiCoordinateForm form;
    form.EditCoordinates->setText("1748996.0,5427624.5");
    // Typed metres become tenths of a metre in a TPoint: 1748996.0 gives 17489960.
    EXPECT_EQ(form.GetCoordinate(), (TPoint{17489960, 54276245}));
    // Latitude and longitude in degrees.
    Projection->DisplaySystem = GetProjectionRecord(2);
    Projection->LatLongFormat = llftDegree;
    const double lat = -41.2865, lon = 174.7762;
    form.EditCoordinates->setText("-41.2865,174.7762");
    const TPoint native = form.GetCoordinate();
    // The point -1,-1 means that the text could not be read; it is ruled out before the numbers
    // are compared.
    ASSERT_NE(native, (TPoint{-1, -1}));
    // The expected point comes from PROJ's cs2cs and so does not depend on the conversion under
    // test.
    const auto ref = testsupport::RunCs2cs("EPSG:4167", "EPSG:2193", {{lat, lon}});
    ASSERT_EQ(ref.size(), 1u);
    // EPSG:2193 prints northing first.
    EXPECT_NEAR(native.X, ref[0].second * 10, 1);
    EXPECT_NEAR(native.Y, ref[0].first * 10, 1);
    form.PrepareShow();
    EXPECT_EQ(form.LblProjectionName->text().toStdString(), Projection->GetCoordSystemName(false));
}

TEST_F(CoordinateForm, AbcIsRefusedAndTheDialogStays)
{
    TB8GuiCoordinateForm form;
    form.EditCoordinates->setText("abc");
    EXPECT_EQ(form.GetCoordinate(), (TPoint{-1, -1}));
    // AcceptClicked reports the refusal both in its result and through the error box, and leaves
    // the dialog's result untouched.
    EXPECT_FALSE(form.AcceptClicked());
    EXPECT_EQ(Errors, (std::vector<std::string>{
                          "Illegal coordinate format. Enter easting and northing in metres, such as 1748996.0,5427624.0."}));
    EXPECT_NE(form.Dialog->result(), QDialog::Accepted);
    form.EditCoordinates->setText("1748996.0,5427624.5");
    // The same dialog accepts a corrected text, so a refusal leaves nothing behind that blocks a
    // second try.
    EXPECT_TRUE(form.AcceptClicked());
    EXPECT_EQ(form.Dialog->result(), QDialog::Accepted);
}

// A text the display system cannot read is refused with the form it reads,
// as the program writes it: decimal degrees typed where degrees, minutes
// and seconds are shown, in either view. The example given is taken.
TEST_F(CoordinateForm, AnUnreadableTextIsToldTheFormExpected)
{
    // Each row gives the display system, angle format and map view, then a text these cannot read
    // and the description the message must contain.
    const struct {
        const char* what;
        int system;
        uint8_t format, projection;
        const char* typed;
        const char* form;
    } rows[] = {
        {"decimal degrees in DMS, NZTM view", 2, llftDegreeMinSec, mpNZTM, "-43.95,-176.56",
         "latitude and longitude in degrees, minutes and seconds"},
        {"decimal degrees in DMS, Web map", 2, llftDegreeMinSec, mpEPSG3857, "-43.95,-176.56",
         "latitude and longitude in degrees, minutes and seconds"},
        {"words in degrees and minutes", 2, llftDegreeMin, mpNZTM, "Whangārei", "latitude and longitude in degrees and decimal minutes"},
        {"words in decimal degrees", 1, llftDegree, mpEPSG3857, "Ōtaki", "latitude and longitude in decimal degrees"},
        {"words in NZTM", 0, llftDegreeMinSec, mpNZTM, "Ōtaki", "easting and northing in metres"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Projection->CurrentProjection = row.projection;
        Projection->DisplaySystem = GetProjectionRecord(row.system);
        // The settings are in place before the dialog is built, so it sees them from the start.
        Projection->LatLongFormat = row.format;
        TB8GuiCoordinateForm form;
        Errors.clear();
        form.EditCoordinates->setText(QString::fromUtf8(row.typed));
        EXPECT_FALSE(form.AcceptClicked());
        ASSERT_EQ(Errors.size(), 1u);
        const std::string head = std::string("Illegal coordinate format. Enter ") + row.form + ", such as ";
        // This has to hold before the example is cut out: with a message shorter than the head,
        // the substr below would throw.
        ASSERT_EQ(Errors[0].substr(0, head.size()), head) << Errors[0];
        ASSERT_EQ(Errors[0].back(), '.');
        // The example lies between the head and the closing full stop, so the length leaves out
        // one more character.
        const std::string example = Errors[0].substr(head.size(), Errors[0].size() - head.size() - 1);
        form.EditCoordinates->setText(QString::fromStdString(example));
        // The form's own example is typed back in and must be accepted, so the message cannot
        // recommend a text that the reader refuses.
        EXPECT_TRUE(form.AcceptClicked()) << example;
    }
    Projection->DisplaySystem = GetProjectionRecord(0);
    Projection->LatLongFormat = llftDegreeMinSec;
}

// OK takes the text the dialog fills in for a point at the Chatham Islands
// and what is typed there, in WGS84 and NZTM, and refuses a point the map
// cannot go to.
TEST_F(CoordinateForm, OkTakesWhatTheMapReachesAndRefusesTheRest)
{
    // Rows with an empty text test the round trip: the dialog writes the point given to
    // SetCoordinate and must accept its own writing. 183 26 49.5 is the same meridian as -176 33
    // 10.5, since the two add up to 360 degrees, and both spellings have to pass.
    const struct {
        int system; // display system record
        const char* text; // "" the dialog's own text for the Chatham Islands
        const char* error; // "" accepted
    } rows[] = {
        {2, "", ""},
        {2, "-45 35 26.43,-176 44 32.81", ""},
        {2, "-43 57 10.5,-176 33 10.5", ""},
        {2, "-43 57 10.5,183 26 49.5", ""},
        {0, "", ""},
        {0, "2440000,5130000", ""},
        {0, "195337.5,552666.5", "Entered coordinates out of range."},
        {2, "-80 0 0,174 0 0", "Entered coordinates out of range."},
    };
    Projection->LatLongFormat = llftDegreeMinSec;
    for (const auto& row : rows) {
        Projection->DisplaySystem = GetProjectionRecord(row.system);
        Errors.clear();
        TB8GuiCoordinateForm form;
        // In tenths of a metre this is 2440000,5130000, the same point that a later row types by
        // hand.
        form.SetCoordinate({24400000, 51300000});
        // Tests for the empty string by its first character; the text filled in by the dialog then
        // stays.
        if (*row.text)
            form.EditCoordinates->setText(row.text);
        const std::string text = form.EditCoordinates->text().toStdString();
        // Clicking the button, instead of calling AcceptClicked, also tests that the two are
        // connected.
        form.BtnOK->click();
        // An accepted row must leave the list of errors empty, and a refused one must give exactly
        // its one message.
        EXPECT_EQ(Errors, *row.error ? std::vector<std::string>{row.error} : std::vector<std::string>{}) << text;
        EXPECT_EQ(form.Dialog->result() == QDialog::Accepted, !*row.error) << text;
    }
}

// In the Web map view OK takes a far place the map shows where it was typed
// (Tahiti, on its Mercator point) and refuses with the range error what the
// map does not show (Perth) and grid texts beyond NZTM's reach.
TEST_F(CoordinateForm, InTheWebMapViewOkPlacesFarPlacesOrRefusesThem)
{
    Projection->CurrentProjection = mpEPSG3857;
    Projection->LatLongFormat = llftDegree;
    // The rows with system 0 are grid texts although the view is Web Mercator: the display system
    // decides how a text is read, and the view decides what can be reached.
    const struct {
        int system;
        const char* text;
        const char* error; // "" accepted
    } rows[] = {
        {2, "-17.535,-149.569", ""},
        {2, "-31.95,115.86", "Entered coordinates out of range."},
        {0, "-18350000,29900000", "Entered coordinates out of range."},
        {0, "3000000,5000000", "Entered coordinates out of range."},
        {0, "2440000,5130000", ""},
    };
    for (const auto& row : rows) {
        Projection->DisplaySystem = GetProjectionRecord(row.system);
        Errors.clear();
        TB8GuiCoordinateForm form;
        form.EditCoordinates->setText(row.text);
        form.BtnOK->click();
        EXPECT_EQ(Errors, *row.error ? std::vector<std::string>{row.error} : std::vector<std::string>{}) << row.text;
        // Accepted and an expected error exclude each other, so one comparison covers both kinds
        // of row.
        EXPECT_EQ(form.Dialog->result() == QDialog::Accepted, !*row.error) << row.text;
    }
    // The last row left the grid system selected, in which this latitude and longitude would not
    // be read as degrees.
    Projection->DisplaySystem = GetProjectionRecord(2);
    TB8GuiCoordinateForm form;
    form.EditCoordinates->setText("-17.535,-149.569");
    const auto ref = testsupport::RunCs2cs("EPSG:4326", "EPSG:3857", {{-17.535, -149.569}}); // out: x, y
    ASSERT_EQ(ref.size(), 1u);
    const TPoint native = form.GetCoordinate();
    // A whole turn is 2 x 200375083.4 tenths of a metre. Longitude -149.569 plus 360 is 210.431,
    // so X comes to about 234 million, beyond the 200 million at 180 degrees, instead of a
    // negative number.
    EXPECT_NEAR(native.X, ref[0].first * 10 + 2 * 200375083.4, 5); // a turn east, where the map shows it
    EXPECT_NEAR(native.Y, ref[0].second * 10, 5);
}

TEST_F(CoordinateForm, HidingTheMarkerLineShrinksTheDialog)
{
    TB8GuiCoordinateForm form;
    form.SetAddMarkerVisible(false);
    EXPECT_FALSE(form.IsAddMarkerVisible());
    // The height is a sum of rows, here 112. Hiding the marker fields as well replaces 48 by 22
    // and gives 86.
    EXPECT_EQ(form.Dialog->height(), 48 + 21 + 25 + 18) << "the marker fields still show";
    form.SetMarkerFieldsVisible(false);
    EXPECT_EQ(form.Dialog->height(), 22 + 21 + 25 + 18);
    form.SetMarkerColorIndex(17);
    // An index of 17 is not kept as it is: it reads back as 5.
    EXPECT_EQ(form.GetMarkerColorIndex(), 5);
}

// ------------------------------------------------- magnetic-north line

class MagneticLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These managers are shared by the whole process, so the fixture starts by dropping
        // whatever earlier tests left in them.
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        Projection = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
        Projection->CurrentProjection = mpNZTM;
        Root = NewItem<TB8UserQMORoot>();
        TB8DataAccessRoots roots;
        // Data access receives a plain pointer, while the fixture's Root keeps the ownership.
        roots.UserObjects = Root.get();
        TB8ControlerDataAccess::Instance()->SetRoots(roots);
        Ed = TB8ControlerEditing::Instance();
        // The view is centred on kX, kY. A new predefined shape is placed at the view's centre,
        // which is why LineEnd expects its first point there.
        Ed->ViewRect = {kX - 5000, kY + 5000, kX + 5000, kY - 5000};
        Ed->DeclinationYear = 2022.5;
        // Takes the place of the shapes dialog: it fills in a 250 m line flagged as magnetic, and
        // returning true stands for OK.
        Ed->ShapesForm = [](TB8PredefinedShape& s) {
            const TB8ShapeOutline o = BuildPredefinedShape(psLineMagneticNorth, 250, 0, 2, 0);
            s.Points = o.Points;
            s.Size = o.Size;
            s.MagneticNorth = true;
            return true;
        };
    }
    void TearDown() override
    {
        // The editor and data access are released before Root is freed, because they work on its
        // objects.
        TB8ControlerEditing::ReleaseInstance();
        TIGRFQMagneticDeclinationCalculator::ReleaseInstance();
        TB8ControlerDataAccess::ReleaseInstance();
        Root.reset();
        delete Projection;
        TQObserverManager::ReleaseInstance();
    }
    TPoint LineEnd()
    {
        // These checks are EXPECTs because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(Ed->NewPredefinedShape());
        Ed->CommitEdit();
        const std::vector<TPoint> p = GetMapObjectPointList(Ed->Target->GetBlock(), Ed->TargetIndex);
        EXPECT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0], (TPoint{kX, kY}));
        return p.size() == 2 ? p[1] : TPoint{};
    }
    // NZTM easting and northing in tenths of a metre, the same point that the coordinate form test
    // types as 1748996.0,5427624.5.
    static constexpr int32_t kX = 17489960, kY = 54276245;
    TQControlerMapDataProjection* Projection = nullptr;
    std::unique_ptr<TB8UserQMORoot> Root;
    TB8ControlerEditing* Ed = nullptr;
};

TEST_F(MagneticLine, WithoutAModelItRunsToGridNorth)
{
    // 250 m is 2500 tenths. The outline's negative y has become a larger northing, so the axis is
    // flipped on the way to the map.
    EXPECT_EQ(LineEnd(), (TPoint{kX, kY + 2500}));
}

TEST_F(MagneticLine, WithAModelItTurnsByTheDeclinationAtTheViewCentre)
{
    // The process number in the name keeps test processes that run side by side from overwriting
    // each other's file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("brakon_magnetic_line_" + std::to_string(getpid()) + ".cof");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // LoadModels opens the file.
    std::ofstream(file) << testsupport::kIgrf13;
    ASSERT_TRUE(TIGRFQMagneticDeclinationCalculator::Instance()->LoadModels(file.string(), false));
    // The file can go at once, since the calculations below work from the loaded model.
    std::filesystem::remove(file);
    double lat, lon, d, i, f;
    // The model takes latitude and longitude, so the grid point is converted first.
    ASSERT_TRUE(NZTMToWGS84({kX, kY}, lat, lon));
    TIGRFQMagneticDeclinationCalculator::Instance()->ComputeField(2022.5, lat, lon, 0, d, i, f);
    // At more than 10 degrees the end moves over 434 tenths sideways, far beyond the tolerance of
    // 1.5. An unturned line therefore cannot pass.
    ASSERT_GT(d, 10) << "east declination in New Zealand";
    const TPoint end = LineEnd();
    const double r = d * M_PI / 180;
    // Declination is an angle clockwise from north, so its sine goes to the easting and its cosine
    // to the northing.
    EXPECT_NEAR(end.X, kX + 2500 * std::sin(r), 1.5);
    EXPECT_NEAR(end.Y, kY + 2500 * std::cos(r), 1.5);
}

// In the Web map a predefined shape's metres are ground metres: a
// 5000 m square drawn at the Chathams (past 180 degrees) and at Wellington
// has sides of 5000 m by PROJ's geod, where Web Mercator's own metres would
// make them 3.6 km; in NZTM the grid's metres stay.
TEST_F(MagneticLine, APredefinedSquaresSidesAreGroundMetresInTheWebMap)
{
    // Replaces the magnetic line set by SetUp with a square of 5000 m, without the magnetic flag.
    Ed->ShapesForm = [](TB8PredefinedShape& s) {
        const TB8ShapeOutline o = BuildPredefinedShape(psRectangle, 5000, 5000, 0, 0);
        s.Points = o.Points;
        s.Size = o.Size;
        return true;
    };
    struct Row {
        const char* place;
        double lat, lon;
    };
    for (const Row& row : {Row{"Chathams", -44.0, -176.5}, Row{"Wellington", -41.29, 174.78}}) {
        SCOPED_TRACE(row.place);
        Projection->CurrentProjection = mpEPSG3857;
        // The Web map's own numbers run on east past 180 degrees.
        const TPoint c{int32_t(std::lround((row.lon < 0 ? row.lon + 360 : row.lon) / 180 * MercatorHalfWidth * 10)),
                       int32_t(std::lround(LatitudeToMercatorY(row.lat) * 10))};
        Ed->ViewRect = {c.X - 100000, c.Y + 100000, c.X + 100000, c.Y - 100000};
        ASSERT_TRUE(Ed->NewPredefinedShape());
        Ed->CommitEdit();
        const std::vector<TPoint> p = GetMapObjectPointList(Ed->Target->GetBlock(), Ed->TargetIndex);
        ASSERT_EQ(p.size(), 4u);
        std::vector<testsupport::GeodLine> sides;
        for (size_t i = 0; i < 4; ++i) {
            // The remainder closes the ring: the last side runs from point 3 back to point 0.
            const TPoint a = p[i], b = p[(i + 1) % 4];
            // Undoes the scaling used for the centre, from tenths to metres to degrees. The result
            // is not folded back at 180, which the next check needs.
            const double lonA = a.X / 10.0 / MercatorHalfWidth * 180, lonB = b.X / 10.0 / MercatorHalfWidth * 180;
            // No corner at the Chathams may jump to a negative longitude, which would stretch the
            // square across the world.
            EXPECT_GT(std::min(lonA, lonB), row.lon < 0 ? 180 : 0) << "on the map's side of 180 degrees";
            sides.push_back({MercatorYToLatitude(a.Y / 10.0), lonA, MercatorYToLatitude(b.Y / 10.0), lonB});
        }
        const std::vector<double> metres = testsupport::RunGeodDistances(sides);
        ASSERT_EQ(metres.size(), 4u);
        for (double m : metres) EXPECT_NEAR(m, 5000, 0.5);
        // Ends this edit before the next round changes the view and the projection.
        Ed->EndEdit();
    }
    // NZTM: the grid's metres.
    Projection->CurrentProjection = mpNZTM;
    Ed->ViewRect = {kX - 100000, kY + 100000, kX + 100000, kY - 100000};
    ASSERT_TRUE(Ed->NewPredefinedShape());
    Ed->CommitEdit();
    const std::vector<TPoint> grid = GetMapObjectPointList(Ed->Target->GetBlock(), Ed->TargetIndex);
    ASSERT_EQ(grid.size(), 4u);
    // 50000 tenths are the 5000 m asked for, measured on the grid with no ground correction.
    EXPECT_EQ(grid[1].X - grid[0].X, 50000);
}

} // namespace
