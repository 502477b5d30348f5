// "GPS Point Properties": what a point shows, what an apply stores (limits,
// names, errors that change nothing) and fields left as shown keeping their
// stored values.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <cmath>
#include <memory>

#include <QPushButton>
#include <stdexcept>
#include "platform/gui/EventErrors.h"
#include "exchange/gps/B8GuiGPSPointForm.h"
#include "foundation/objects/QCItem.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/trees/B8GpsData.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"

namespace {

// Latitude and longitude are the same for every fix, so the points differ only in altitude, speed,
// heading and time. X, Y and the name index are not set here; SetUp fills them in.
TB8GpsPointRecord Fix(float altitude, float speed, float heading, double time)
{
    TB8GpsPointRecord r;
    r.Latitude = -41.2865;
    r.Longitude = 174.7762;
    r.Altitude = altitude;
    r.Speed = speed;
    r.Heading = heading;
    r.Time = time;
    return r;
}

// The form's fields hold Unicode while the tests compare code page 1252 text, so Text converts on
// reading and Set converts back on typing.
std::string Text(const QLineEdit* e) { return platform::Utf8ToCp1252(e->text().toStdString()); }
void Set(QLineEdit* e, const std::string& t) { e->setText(QString::fromStdString(platform::Cp1252ToUtf8(t))); }

// Five points at one place, each with its own gap: 1 is complete and named, 2 has no altitude, 3
// no speed, a second decimal in its altitude and a time within a second, 4 neither heading nor
// time, 5 a very early time. The form remembers the node given to OpenPoint, and its messages are
// collected in errors.
class GPSPointForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProductProjection()->CurrentProjection = mpNZTM;
        node = NewItem<TB8GpsQMOProxy>();
        const float none = float(kGpsNoValue);
        // AddPoint carries missing fields over from the fix before, so the
        // fixes go in through a block.
        const TB8GpsPointRecord fixes[] = {
            Fix(100, 5, 90, 46000.5),
            Fix(none, 3, 10, 46000.25),
            Fix(12.34f, none, 20, 46001.123456),
            Fix(7, 8, none, kGpsNoValue),
            Fix(1, 2, 3, 10000.75),
        };
        // Room for the header and five records. The node first takes the fixes through AddPoint,
        // which gives a valid header and computed X/Y; its bytes are then copied here and each
        // record is overwritten with the fix as it was meant, gaps included.
        std::vector<uint8_t> block(kGpsHeaderSize + sizeof fixes / sizeof fixes[0] * kGpsRecordSize, 0);
        for (const auto& f : fixes)
            node->AddPoint(f, "", false);
        int32_t used = 0;
        const uint8_t* b = node->GetGpsData(used);
        std::copy(b, b + used, block.begin());
        for (size_t i = 0; i < std::size(fixes); ++i) {
            TB8GpsPointRecord r = fixes[i];
            TB8GpsPointRecord stored;
            node->GetPoint(int32_t(i), stored);
            // The fixes carry no X/Y of their own, so these come from the node's computed points.
            // Everything else is taken from the table, which undoes the values AddPoint carried
            // over.
            r.X = stored.X;
            r.Y = stored.Y;
            // Index 0 refers to "First", the only entry of the name list set below; -1 marks a
            // point without a name.
            r.NameIndex = i == 0 ? 0 : -1;
            WriteGpsPoint(block.data() + kGpsHeaderSize + i * kGpsRecordSize, r);
        }
        // Loading the block replaces the points added above. An assertion here ends SetUp early if
        // the node refuses the data.
        ASSERT_TRUE(node->SetGpsData(int32_t(block.size()), block.data()));
        node->SetWaypointNames({"First"});
        form = std::make_unique<TB8GuiGPSPointForm>();
        form->ShowError = [this](const std::string& t) { errors.push_back(t); };
    }
    // The form goes before the node because it still refers to the node it was opened on. The
    // projection and the unique-ID manager are global, so they are released rather than carried
    // into the next test.
    void TearDown() override
    {
        form.reset();
        node.reset();
        delete TQControlerMapDataProjection::AccessInstance(0);
        TQUniqueIDManager::ReleaseInstance();
    }
    // Takes the number the form uses, counted from 1, while the node counts from 0: Point(3) reads
    // index 2.
    TB8GpsPointRecord Point(int number)
    {
        TB8GpsPointRecord r;
        node->GetPoint(number - 1, r);
        return r;
    }
    std::unique_ptr<TB8GpsQMOProxy> node;
    std::unique_ptr<TB8GuiGPSPointForm> form;
    std::vector<std::string> errors;
};

// Each of altitude, speed and heading empties its own field when it holds
// no value, after a point that had one.
TEST_F(GPSPointForm, FieldsWithoutValuesAreEmptyEachOnItsOwn)
{
    // Point 1 comes back between the points with gaps, so an old text would be seen if a field
    // were not emptied: altitude goes from "100.0" to "", is filled again, and then speed goes
    // from "5.0" to "". Point 3's 12.34 shows as "12.3".
    const struct {
        int Number;
        const char *Altitude, *Speed, *Heading;
        bool Time;
    } rows[] = {
        {1, "100.0", "5.0", "90.00", true},  {2, "", "3.0", "10.00", true}, {1, "100.0", "5.0", "90.00", true},
        {3, "12.3", "", "20.00", true},      {4, "7.0", "8.0", "", false},
    };
    // The expected texts are written with a point, so the separator is fixed instead of being left
    // to the system's locale.
    platform::SetDecimalSeparator('.');
    for (const auto& row : rows) {
        form->OpenPoint(node.get(), row.Number);
        EXPECT_EQ(Text(form->EditAltitude), row.Altitude) << row.Number;
        EXPECT_EQ(Text(form->EditSpeed), row.Speed) << row.Number;
        EXPECT_EQ(Text(form->EditHeading), row.Heading) << row.Number;
        EXPECT_EQ(Text(form->EditTime).empty(), !row.Time) << row.Number;
        EXPECT_EQ(form->windowTitle().toStdString(), "GPS Point Properties " + std::to_string(row.Number));
    }
    form->OpenPoint(node.get(), 1);
    EXPECT_EQ(Text(form->EditName), "First");
}

// Values are limited on apply; a bad field gives its code and changes
// nothing of the point, its name included.
TEST_F(GPSPointForm, ApplyLimitsValuesAndErrorsChangeNothing)
{
    platform::SetDecimalSeparator('.');
    // Each row names a field of the form and, when the text is accepted, the record member it
    // lands in; rows with an error code have no member to check. A heading is limited, not
    // wrapped: -1 gives 0, not 359. Floats near 360 lie about 0.00003 apart, so float(359.9999999)
    // is in fact 360. A blank speed is stored as no value.
    const struct {
        QLineEdit* TB8GuiGPSPointForm::*Field;
        const char* Text;
        int Code;
        float TB8GpsPointRecord::*Stored;
        float Expected;
    } rows[] = {
        {&TB8GuiGPSPointForm::EditHeading, "400", 0, &TB8GpsPointRecord::Heading, float(359.9999999)},
        {&TB8GuiGPSPointForm::EditHeading, "-1", 0, &TB8GpsPointRecord::Heading, 0},
        {&TB8GuiGPSPointForm::EditAltitude, "-5000", 0, &TB8GpsPointRecord::Altitude, -1000},
        {&TB8GuiGPSPointForm::EditAltitude, "50001", 0, &TB8GpsPointRecord::Altitude, 50000},
        {&TB8GuiGPSPointForm::EditSpeed, "-1000", 0, &TB8GpsPointRecord::Speed, -1000},
        {&TB8GuiGPSPointForm::EditSpeed, " ", 0, &TB8GpsPointRecord::Speed, float(kGpsNoValue)},
        {&TB8GuiGPSPointForm::EditAltitude, "high", 2, nullptr, 0},
        {&TB8GuiGPSPointForm::EditSpeed, "1,5", 3, nullptr, 0},
        {&TB8GuiGPSPointForm::EditHeading, "x", 4, nullptr, 0},
        {&TB8GuiGPSPointForm::EditTime, "yesterday", 5, nullptr, 0},
        {&TB8GuiGPSPointForm::EditLatitude, "north", 1, nullptr, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text);
        form->OpenPoint(node.get(), 1);
        // Taken afresh for each row, because the accepted rows really change point 1 and only its
        // name is put back. By the error rows its altitude is already 50000.
        const TB8GpsPointRecord before = Point(1);
        // The name is changed along with the tested field in each row, so an error row also shows
        // that no name is stored before the other fields have been read.
        Set(form->EditName, "Renamed");
        Set((*form).*row.Field, row.Text);
        errors.clear();
        form->ApplyClicked();
        const TB8GpsPointRecord after = Point(1);
        if (row.Code == 0) {
            EXPECT_TRUE(errors.empty());
            EXPECT_FLOAT_EQ(after.*row.Stored, row.Expected);
            EXPECT_EQ(node->GetWaypointName(after.NameIndex), "Renamed");
        } else {
            EXPECT_EQ(errors, std::vector<std::string>{GpsPointErrorText(row.Code)});
            EXPECT_TRUE(before.X == after.X && before.Y == after.Y && before.Latitude == after.Latitude &&
                        before.Longitude == after.Longitude && before.Altitude == after.Altitude &&
                        before.Speed == after.Speed && before.Heading == after.Heading && before.Time == after.Time &&
                        before.NameIndex == after.NameIndex && before.Icon == after.Icon);
            EXPECT_EQ(node->GetWaypointName(after.NameIndex), "First");
        }
        // An accepted row has renamed the entry, and the error rows expect to find "First" again.
        node->SetWaypointNames({"First"});
    }
}

// A name for a point without one is appended to the node's names; fields
// left as shown keep what they cannot show: fractions of a second, a time
// outside the shown range, the altitude's second decimal, the position.
TEST_F(GPSPointForm, UnchangedFieldsKeepTheirStoredValues)
{
    // Neither point has a name, so each apply appends one: "First" holds index 0, Camp 3 takes 1
    // and Camp 5 takes 2. The spaces around the typed name must be trimmed.
    for (int number : {3, 5}) {
        form->OpenPoint(node.get(), number);
        const TB8GpsPointRecord before = Point(number);
        Set(form->EditName, "  Camp " + std::to_string(number) + " ");
        EXPECT_EQ(form->ApplyChanges(node.get(), number), 0);
        const TB8GpsPointRecord after = Point(number);
        EXPECT_EQ(node->GetWaypointName(after.NameIndex), "Camp " + std::to_string(number));
        EXPECT_EQ(after.NameIndex, int32_t(node->GetWaypointNames().size()) - 1);
        // Compared exactly on purpose. Point 3's time, 46001.123456, is 02:57:46.598, and its
        // altitude 12.34 shows as 12.3; reading either back from its shown text would change the
        // stored value.
        EXPECT_EQ(after.Time, before.Time);
        EXPECT_EQ(after.Altitude, before.Altitude);
        EXPECT_EQ(after.Speed, before.Speed);
        EXPECT_EQ(after.Heading, before.Heading);
        EXPECT_EQ(after.Latitude, before.Latitude);
        EXPECT_EQ(after.X, before.X);
    }
    // A time typed anew is stored as read.
    form->OpenPoint(node.get(), 3);
    // Noon is a whole second, so the text holds it exactly; the tolerance of 1e-9 day is under a
    // tenth of a millisecond.
    Set(form->EditTime, FormatGpsDateTime(46002.5));
    EXPECT_EQ(form->ApplyChanges(node.get(), 3), 0);
    EXPECT_NEAR(Point(3).Time, 46002.5, 1e-9);
}

// Change a field, Apply, type its first text back, OK: the first value is
// stored again (the apply's value does not stay).
TEST_F(GPSPointForm, ATextTypedBackAfterApplyIsStored)
{
    platform::SetDecimalSeparator('.');
    // Point 1 is used because its values survive their own texts: 100.0, 5.0, 90.00 and a time at
    // noon. Typing such a text back can therefore restore the value.
    const struct {
        QLineEdit* TB8GuiGPSPointForm::*Field;
        std::string Changed;
    } rows[] = {
        {&TB8GuiGPSPointForm::EditAltitude, "250"},
        {&TB8GuiGPSPointForm::EditSpeed, "42"},
        {&TB8GuiGPSPointForm::EditHeading, "180"},
        {&TB8GuiGPSPointForm::EditTime, FormatGpsDateTime(46010.5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Changed);
        form->OpenPoint(node.get(), 1);
        const TB8GpsPointRecord first = Point(1);
        QLineEdit* field = (*form).*row.Field;
        const std::string shown = Text(field);
        Set(field, row.Changed);
        form->ApplyClicked();
        const TB8GpsPointRecord applied = Point(1);
        ASSERT_TRUE(errors.empty()) << errors[0];
        // Makes sure the apply really stored something; otherwise the first value would still be
        // there at the end and the test would prove nothing.
        ASSERT_TRUE(applied.Altitude != first.Altitude || applied.Speed != first.Speed ||
                    applied.Heading != first.Heading || applied.Time != first.Time);
        // The field now reads as it did on opening, but the point holds the applied value.
        // Comparing only with the opening text would take the field for untouched and leave 250
        // stored instead of 100.
        Set(field, shown);
        form->OKClicked();
        EXPECT_TRUE(errors.empty());
        const TB8GpsPointRecord back = Point(1);
        EXPECT_FLOAT_EQ(back.Altitude, first.Altitude);
        EXPECT_FLOAT_EQ(back.Speed, first.Speed);
        EXPECT_FLOAT_EQ(back.Heading, first.Heading);
        // Time may differ by up to one second, 1/86400 of a day, the step of the shown text.
        EXPECT_NEAR(back.Time, first.Time, 1.0 / 86400);
    }
}

// A button whose handler raises reports it through the program's error
// path; nothing escapes into the event loop and the point stays.
TEST_F(GPSPointForm, AButtonThatRaisesReportsIt)
{
    std::vector<std::string> reported;
    platform::SetEventErrorHandler([&reported](const std::string& m) { reported.push_back(m); });
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void, which does not fit a callback that must return bool.
    form->Confirm = [](const std::string&) -> bool { throw std::runtime_error("the question failed"); };
    form->SelectIcon = [](int32_t&) -> bool { throw std::runtime_error("no icons"); };
    form->OpenPoint(node.get(), 2);
    // click() runs the handler before it returns, so the two reports arrive in the order of the
    // clicks.
    form->ButtonRemove->click();
    form->ButtonChangeIcon->click();
    // The handler refers to the local vector, so it is taken out before that vector goes out of
    // scope.
    platform::SetEventErrorHandler(nullptr);
    EXPECT_EQ(reported, (std::vector<std::string>{"the question failed", "no icons"}));
    EXPECT_EQ(node->GetPointCount(), 5);
}

// A position typed into the form, in the NZTM view and in Web Mercator and in
// each kind of display system, is stored as a latitude and longitude (in the
// node's datum) and X/Y (NZTM, as the node places every point) that PROJ
// finds at the same place, within a metre; the latitude and longitude are
// where the text was typed. Places the map does not reach are refused.
TEST_F(GPSPointForm, ATypedPositionIsStoredWithXAndYAtItsLatitudeAndLongitude)
{
    // PROJ's cs2cs program is the independent reference here; without it the test fails instead of
    // passing unchecked.
    ASSERT_TRUE(testsupport::HaveCs2cs());
    platform::SetDecimalSeparator('.');
    const std::string gd49 = "+proj=longlat +ellps=intl +towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993 +no_defs";
    const std::string wgs = "+proj=longlat +datum=WGS84 +no_defs";
    TB8ControlerProjection* projection = ProductProjection();
    projection->LatLongFormat = llftDegree;
    // With display system 0 the two texts are an NZTM easting and northing, in that order,
    // whichever view is set; otherwise they are decimal degrees. The view decides how far the map
    // reaches: Tahiti is taken in Web Mercator and refused in NZTM.
    const struct {
        uint8_t View;
        int System;    // display system: 0 NZTM, 1 NZGD49, 2 WGS84
        int Datum;     // the node's
        const char* Latitude;
        const char* Longitude;
        bool Taken;
    } rows[] = {
        {mpNZTM, 2, gppWGS84, "-41.2865", "174.7762", true},
        {mpEPSG3857, 2, gppWGS84, "-41.2865", "174.7762", true},
        {mpEPSG3857, 2, gppWGS84, "-43.95", "-176.56", true},    // the Chathams
        {mpEPSG3857, 2, gppWGS84, "-17.535", "-149.569", true},  // Tahiti
        {mpNZTM, 2, gppWGS84, "-17.535", "-149.569", false},
        {mpEPSG3857, 2, gppWGS84, "-31.95", "115.86", false},    // Perth
        {mpEPSG3857, 1, gppWGS84, "-35.7251", "174.3237", true}, // Whangarei in NZGD49
        {mpNZTM, 1, gppNZGD49, "-40.8", "175.1", true},
        {mpEPSG3857, 2, gppNZGD49, "-40.8", "175.1", true},
        {mpNZTM, 0, gppWGS84, "1748996", "5427624.5", true},
        {mpEPSG3857, 0, gppWGS84, "2440000", "5130000", true},
        {mpEPSG3857, 0, gppWGS84, "3000000", "5000000", false},
    };
    // The datum is kept beside the record because the node's datum changes from row to row and the
    // stored degrees mean nothing without it.
    struct Stored {
        TB8GpsPointRecord Record;
        int Datum;
    };
    std::vector<Stored> stored;
    std::vector<std::pair<double, double>> typed;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Latitude) + "," + row.Longitude + " in " + std::to_string(row.View));
        // View, display system and datum are set before the point is opened, so the texts it shows
        // and the texts typed over them belong to the same system.
        projection->CurrentProjection = row.View;
        projection->DisplaySystem = GetProjectionRecord(row.System);
        node->SetPointProjection(row.Datum);
        form->OpenPoint(node.get(), 2);
        const TB8GpsPointRecord before = Point(2);
        Set(form->EditLatitude, row.Latitude);
        Set(form->EditLongitude, row.Longitude);
        errors.clear();
        form->ApplyClicked();
        const TB8GpsPointRecord after = Point(2);
        // A refused row adds nothing to stored or typed, so both lists hold the accepted rows
        // only, in table order.
        if (!row.Taken) {
            EXPECT_EQ(errors, std::vector<std::string>{GpsPointErrorText(gpeLatLong)});
            EXPECT_TRUE(after.X == before.X && after.Y == before.Y && after.Latitude == before.Latitude);
            continue;
        }
        ASSERT_TRUE(errors.empty()) << errors[0];
        stored.push_back({after, row.Datum});
        typed.emplace_back(std::stod(row.Latitude), std::stod(row.Longitude));
    }
    projection->CurrentProjection = mpNZTM;
    projection->DisplaySystem = GetProjectionRecord(0);
    node->SetPointProjection(gppWGS84);
    // Where each text was typed, in WGS84, by PROJ.
    std::vector<std::pair<double, double>> wgsTyped;
    size_t k = 0;
    for (const auto& row : rows) {
        if (!row.Taken)
            continue;
        // k moves on accepted rows only, which keeps typed in step with the table although some
        // rows are skipped.
        const auto [a, b] = typed[k++];
        if (row.System == 0) {
            // The EPSG codes put northing or latitude first, so the easting in a goes second. The
            // "+proj" strings of the next branch put longitude first, which is why its result is
            // swapped.
            const auto out = testsupport::RunCs2cs("EPSG:2193", "EPSG:4326", {{b, a}});
            wgsTyped.push_back(out.at(0));
        } else if (row.System == 1) {
            const auto out = testsupport::RunCs2cs(gd49 + " +to", wgs, {{b, a}});
            wgsTyped.emplace_back(out.at(0).second, out.at(0).first);
        } else {
            wgsTyped.emplace_back(a, b);
        }
    }
    // The stored latitude and longitude, in WGS84, and the stored X/Y read back.
    for (size_t i = 0; i < stored.size(); ++i) {
        const TB8GpsPointRecord& r = stored[i].Record;
        double lat = r.Latitude, lon = r.Longitude;
        // Degrees stored in NZGD49 are brought to WGS84 before comparing, since the difference
        // between the two datums is far larger than the metre allowed.
        if (stored[i].Datum == gppNZGD49) {
            const auto out = testsupport::RunCs2cs(gd49 + " +to", wgs, {{lon, lat}});
            lat = out.at(0).second;
            lon = out.at(0).first;
        }
        // X and Y are in decimetres, so they are divided by 10 for PROJ, with the northing first:
        // an easting of 1748996 m is stored as X 17489960.
        const auto xy = testsupport::RunCs2cs("EPSG:2193", "EPSG:4326", {{r.Y / 10.0, r.X / 10.0}});
        const double metresPerDegree = 111320;
        // A flat approximation, good enough for gaps of metres. A degree of longitude shrinks with
        // the cosine of the latitude, to about 83.6 km at Wellington, and std::remainder makes
        // -176.56 and 183.44 the same meridian for the Chathams.
        const auto gap = [&](double lat1, double lon1, double lat2, double lon2) {
            return std::hypot((lat1 - lat2) * metresPerDegree,
                              std::remainder(lon1 - lon2, 360.0) * metresPerDegree * std::cos(lat1 * M_PI / 180));
        };
        // Two checks are needed: this one shows that X/Y and the degrees agree with each other,
        // the next that they lie where the text was typed. A record wrong in both forms alike
        // would pass the first alone.
        EXPECT_LT(gap(xy.at(0).first, xy.at(0).second, lat, lon), 1.0)
            << i << ": X/Y " << r.X << "," << r.Y << " against " << lat << "," << lon;
        EXPECT_LT(gap(wgsTyped[i].first, wgsTyped[i].second, lat, lon), 1.0)
            << i << ": stored " << lat << "," << lon << ", typed at " << wgsTyped[i].first << "," << wgsTyped[i].second;
    }
}

TEST_F(GPSPointForm, RemoveAsksFirst)
{
    std::vector<std::string> questions;
    // Captured by reference, so changing it later changes the answer the same callback gives.
    bool yes = false;
    form->Confirm = [&](const std::string& q) {
        questions.push_back(q);
        return yes;
    };
    form->OpenPoint(node.get(), 2);
    form->RemoveClicked();
    EXPECT_EQ(node->GetPointCount(), 5);
    yes = true;
    form->RemoveClicked();
    EXPECT_EQ(node->GetPointCount(), 4);
    // The point after the removed one moves up: number 2 is now the former point 3, known by its
    // altitude.
    EXPECT_EQ(Point(2).Altitude, 12.34f);
    EXPECT_EQ(questions.back(), "Are you sure you want to delete this GPS point?");
}

} // namespace
