/*
 * Fills a dialog from one record of a GPS data node, checks the edited texts and writes them back
 * into the node's point block. OpenPoint has to come first: it stores the node and number that the
 * buttons work on, and remembers the text it put into each field except the name. ApplyChanges
 * compares the fields with those texts to tell edited values from untouched ones, and finishes its
 * checks before it writes. The icon choice changes only IconNumber and reaches the node with the
 * next apply.
 */
#include "exchange/gps/B8GuiGPSPointForm.h"
#include "platform/gui/QtConvert.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/render/QBitMapImageGrid.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/base/QValueText.h"
#include "foundation/objects/QCItemUtils.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/trees/B8GpsData.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/ImageList.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/PaintBox32.h"
#include "shell/dialogs/B8GuiIconSelectFm.h"

namespace {

using platform::ToQ;
using platform::FromQ;

// Null when the current projection object is of another class. OpenPoint then shows plain numbers,
// and ApplyChanges answers an edited position with gpeLatLong.
TB8ControlerProjection* Projection()
{
    return dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::Instance());
}

// A blank field leaves the no-value; else the number limited to the range.
// False when the text is not a number.
bool ReadField(const std::string& text, double low, double high, float& value)
{
    // The no-value goes through the same cast to float that FieldText compares with, so the
    // equality test there holds exactly and a blank field comes back blank.
    if (TrimBlanks(text).empty()) {
        value = static_cast<float>(kGpsNoValue);
        return true;
    }
    double v = 0;
    // Infinity and NaN are refused before the clamp: it would turn infinity into a limit, and NaN
    // cannot be ordered against the limits.
    if (!TryStrToFloat(text, v) || !std::isfinite(v))
        return false;
    // A number out of range is limited, not refused: with the altitude limits of -1000 and 50000,
    // a typed 60000 becomes 50000.
    value = static_cast<float>(std::clamp(v, low, high));
    return true;
}

// Empty for the no-value, else the number with fixed decimals: 12.34 with one decimal reads 12.3.
std::string FieldText(float value, int decimals)
{
    if (value == static_cast<float>(kGpsNoValue))
        return {};
    return FloatToStrDigits(decimals, ffFixed, 15, value);
}

} // namespace

std::string GpsPointErrorText(int code)
{
    switch (code) {
    case gpeLatLong: return "Illegal Latitude/Longitude value.";
    case gpeAltitude: return "Illegal altitude value.";
    case gpeSpeed: return "Illegal speed value.";
    case gpeHeading: return "Illegal heading value.";
    case gpeTime: return "Illegal time value.";
    default: return {};
    }
}

// The whole part of the day number is the date and the fraction is the time, counted in rounded
// seconds. For 40000.75 the fraction is 64800 seconds, so 18:00:00 follows the date.
std::string FormatGpsDateTime(double dateTime)
{
    const double day = std::floor(dateTime);
    std::string text = FormatDateText(day);
    const auto seconds = static_cast<int64_t>(std::llround((dateTime - day) * 86400.0));
    // Midnight adds no time, which agrees with ParseGpsDateTime: it reads a date alone as time 0.
    if (seconds != 0) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                      int(seconds % 60));
        text += buffer;
    }
    return text;
}

// Writes dateTime only when both the date and the time are valid; a failed parse leaves the
// caller's value as it was.
bool ParseGpsDateTime(const std::string& raw, double& dateTime)
{
    const std::string text = TrimBlanks(raw);
    const size_t blank = text.find(' ');
    double day = 0;
    // Without a blank, find answers npos and substr takes the whole text as the date.
    if (!ParseDateText(text.substr(0, blank), day))
        return false;
    double time = 0;
    if (blank != std::string::npos) {
        const std::string t = TrimBlanks(text.substr(blank + 1));
        int h = 0, m = 0, s = 0, used = 0;
        // Each %n stores the number of characters read so far and does not count in n. "12:30"
        // gives n = 2 and used = 5, its full length, and passes with 0 seconds. "12:30:" also
        // stops at 5 but is 6 long, so the length test refuses it, as it does other trailing text.
        const int n = std::sscanf(t.c_str(), "%d:%d%n:%d%n", &h, &m, &used, &s, &used);
        if (n < 2 || used != static_cast<int>(t.size()) || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
            return false;
        time = (h * 3600.0 + m * 60.0 + s) / 86400.0;
    }
    dateTime = day + time;
    return true;
}

// Lays out the fixed-size dialog and installs the default ShowError, Confirm and SelectIcon, which
// a caller may replace afterwards. The fields stay empty until OpenPoint.
TB8GuiGPSPointForm::TB8GuiGPSPointForm()
{
    setWindowTitle("GPS Point Properties");
    setObjectName("GPSPointForm");
    QFont font("Tahoma");
    font.setPointSize(8);
    setFont(font);
    auto label = [this](const char* text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->move(x, y);
        l->adjustSize();
    };
    auto edit = [this](int x, int y, int w) {
        auto* e = new QLineEdit(this);
        e->setGeometry(x, y, w, 21);
        return e;
    };
    label("Name", 8, 12);
    EditName = edit(80, 8, 200);
    label("Latitude", 8, 40);
    EditLatitude = edit(80, 36, 200);
    label("Longitude", 8, 68);
    EditLongitude = edit(80, 64, 200);
    label("Altitude", 8, 96);
    EditAltitude = edit(80, 92, 100);
    label("m", 186, 96);
    label("Speed", 8, 124);
    EditSpeed = edit(80, 120, 100);
    label("km/h", 186, 124);
    label("Heading", 8, 152);
    EditHeading = edit(80, 148, 100);
    label("degrees", 186, 152);
    label("Time", 8, 180);
    EditTime = edit(80, 176, 200);
    IconBox = std::make_unique<platform::TPaintBox32>(this);
    IconBox->Widget()->setGeometry(300, 8, 50, 50);
    IconBox->OnPaintBuffer = [this](platform::TControl*) { PaintIcon(); };
    auto button = [this](const char* text, int x, int y, int w) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(x, y, w, 25);
        return b;
    };
    ButtonChangeIcon = button("Change &Icon", 288, 64, 78);
    ButtonRemove = button("&Remove Point", 8, 212, 90);
    ButtonCancel = button("&Cancel", 130, 212, 75);
    ButtonApply = button("&Apply", 210, 212, 75);
    ButtonOK = button("&OK", 290, 212, 75);
    ButtonOK->setDefault(true);
    setFixedSize(373, 245);
    ShowError = [](const std::string& text) {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), ToQ(text));
    };
    Confirm = [](const std::string& text) {
        return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationDisplayName(), ToQ(text),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // Icon numbers start at 1 in the point record and at 0 in the selection form, hence the -1
    // going in and the +1 coming out. The caller's number changes only when the form is accepted
    // with an icon selected.
    SelectIcon = [this](int32_t& icon) {
        if (!IconSheet)
            return false;
        TB8GuiIconSelectForm* form = TB8ControlerCommonDialogs::Instance()->IconSelectForm();
        platform::TImageList images(IconSheet->GetCellWidth(), IconSheet->GetCellHeight());
        IconSheet->FillImageList(images, static_cast<TColor>(form->GetListColor()));
        form->LoadIcons(&images, false, &IconSheet->Names);
        form->SetAddIconVisible(false);
        form->SelectIcon(icon - 1);
        const bool ok = form->exec() == QDialog::Accepted && form->SelectedIcon() >= 0;
        if (ok)
            icon = form->SelectedIcon() + 1;
        // The image list is local to this call while the form belongs to the common dialogs, so
        // the form has to let go of it before the return. SelectedIcon is read earlier, while the
        // icons are still loaded.
        form->LoadIcons(nullptr, false, nullptr);
        return ok;
    };
    connect(ButtonApply, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { ApplyClicked(); }); });
    connect(ButtonOK, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { OKClicked(); }); });
    connect(ButtonRemove, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { RemoveClicked(); }); });
    connect(ButtonChangeIcon, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([&] { ChangeIconClicked(); }); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
}

TB8GuiGPSPointForm::~TB8GuiGPSPointForm() = default;

void TB8GuiGPSPointForm::PaintIcon()
{
    platform::TBitmap32& buffer = IconBox->Buffer();
    buffer.Clear(0xFFFFFFFF);
    // Without a sheet, or with a number outside 1 to its count, the box stays white.
    if (IconNumber < 1 || !IconSheet || IconNumber > IconSheet->GetCount())
        return;
    const int w = IconSheet->GetCellWidth(), h = IconSheet->GetCellHeight();
    // Centres the cell: in the box of 50 pixels, a cell of 32 starts at (50 - 32) / 2 = 9.
    const int x = (IconBox->Width() - w) / 2, y = (IconBox->Height() - h) / 2;
    IconSheet->DrawStretched(buffer, TRect{x, y, x + w, y + h}, 255, IconNumber - 1);
}

// Keeps the node as a plain pointer, so it has to outlive the dialog's use of it. Node and number
// are stored even when the point cannot be read; the later handlers check both again before they
// touch the node.
void TB8GuiGPSPointForm::OpenPoint(TB8GpsQMOProxy* node, int32_t number)
{
    Node = node;
    Number = number;
    TB8GpsPointRecord r;
    if (!node || number < 1 || number > node->GetPointCount() || !node->GetPoint(number - 1, r))
        return;
    auto* data = TB8ControlerRenderData::AccessInstance(0);
    IconSheet = data ? RenderQueueGpsIconSheet(data->RenderQueue) : nullptr;
    IconNumber = r.Icon;
    EditName->setText(ToQ(node->GetWaypointName(r.NameIndex)));
    TB8ControlerProjection* projection = Projection();
    EditLatitude->setText(ToQ(projection ? projection->FormatAngle(r.Latitude) : FloatToStrGeneral(r.Latitude)));
    EditLongitude->setText(ToQ(projection ? projection->FormatAngle(r.Longitude) : FloatToStrGeneral(r.Longitude)));
    // The texts are read back from the edits, so the comparison in ApplyChanges sees just what an
    // untouched edit returns.
    LatitudeShown = FromQ(EditLatitude->text());
    LongitudeShown = FromQ(EditLongitude->text());
    EditAltitude->setText(ToQ(FieldText(r.Altitude, 1)));
    EditSpeed->setText(ToQ(FieldText(r.Speed, 1)));
    EditHeading->setText(ToQ(FieldText(r.Heading, 2)));
    // The limits apply to the display alone: a stored 70000 shows as day 60000, and the record
    // keeps 70000 as long as the field is not edited.
    if (r.Time != kGpsNoValue)
        EditTime->setText(ToQ(FormatGpsDateTime(std::clamp(r.Time, 20000.0, 60000.0))));
    else
        EditTime->clear();
    AltitudeShown = FromQ(EditAltitude->text());
    SpeedShown = FromQ(EditSpeed->text());
    HeadingShown = FromQ(EditHeading->text());
    TimeShown = FromQ(EditTime->text());
    setWindowTitle(ToQ("GPS Point Properties " + std::to_string(number)));
    IconBox->Invalidate();
}

// Builds a full new record and returns the code of the first field that fails; the node is changed
// only after the checks have passed. A missing node or point number answers gpeNone with nothing
// written.
int TB8GuiGPSPointForm::ApplyChanges(TB8GpsQMOProxy* node, int32_t number)
{
    TB8GpsPointRecord old;
    if (!node || number < 1 || number > node->GetPointCount() || !node->GetPoint(number - 1, old))
        return gpeNone;
    TB8GpsPointRecord r;
    const std::string latitude = FromQ(EditLatitude->text()), longitude = FromQ(EditLongitude->text());
    // Editing one of the two texts sends both through the parser, since a position is converted as
    // a pair. With neither edited, the stored numbers are copied and suffer no rounding from the
    // display.
    if (latitude != LatitudeShown || longitude != LongitudeShown) {
        TB8ControlerProjection* projection = Projection();
        TQDoublePoint values;
        TPoint native{};
        if (!projection ||
            projection->ParseCoordinateEx(latitude + CoordinatePairSeparator() + longitude, values, native, false) != 3)
            return gpeLatLong;
        // The parser answers the point's WGS84 latitude and longitude and a
        // point of the projection shown; the node keeps its points in its own
        // datum with NZTM X and Y, as it places every point it is given.
        double lat = values.Y, lon = values.X, height = 0;
        const int datum = node->GetPointProjection();
        // Only an NZGD49 node needs the datum shift; otherwise the parsed pair goes on unchanged.
        if (datum == gppNZGD49 && !WGS84ToNZGD49(values.Y, values.X, 0, false, lat, lon, height))
            return gpeLatLong;
        TPoint xy;
        // X and Y are computed from the same latitude and longitude that are stored, which keeps
        // the four numbers of the record in step.
        if (!GeodecToBNNative(datum, lat, lon, xy))
            return gpeLatLong;
        r.Latitude = lat;
        r.Longitude = lon;
        r.X = xy.X;
        r.Y = xy.Y;
    } else {
        r.Latitude = old.Latitude;
        r.Longitude = old.Longitude;
        r.X = old.X;
        r.Y = old.Y;
    }
    // A field still showing what it showed keeps the stored value, so that
    // what the field cannot show (fractions, times out of its range) stays.
    const std::string altitude = FromQ(EditAltitude->text());
    if (altitude == AltitudeShown)
        r.Altitude = old.Altitude;
    else if (!ReadField(altitude, -1000, 50000, r.Altitude))
        return gpeAltitude;
    const std::string speed = FromQ(EditSpeed->text());
    if (speed == SpeedShown)
        r.Speed = old.Speed;
    else if (!ReadField(speed, -1000, 50000, r.Speed))
        return gpeSpeed;
    const std::string heading = FromQ(EditHeading->text());
    if (heading == HeadingShown)
        r.Heading = old.Heading;
    else if (!ReadField(heading, 0, 359.9999999, r.Heading))
        return gpeHeading;
    const std::string time = FromQ(EditTime->text());
    // A blank time skips the parser and leaves r.Time as the new record was created.
    if (time == TimeShown)
        r.Time = old.Time;
    else if (!TrimBlanks(time).empty() && !ParseGpsDateTime(time, r.Time))
        return gpeTime;

    TQStringList names = node->GetWaypointNames();
    const std::string name = TrimBlanks(FromQ(EditName->text()));
    r.NameIndex = old.NameIndex;
    // An existing name entry is overwritten in place, also by a blank text, so the list keeps its
    // length and other indexes stay valid. A point without an entry gets one at the end, but only
    // for a non-blank name: with 4 names in the list, the new index is 4.
    if (old.NameIndex >= 0 && old.NameIndex < static_cast<int32_t>(names.size())) {
        names[static_cast<size_t>(old.NameIndex)] = name;
    } else if (!name.empty()) {
        names.push_back(name);
        r.NameIndex = static_cast<int32_t>(names.size()) - 1;
    }
    r.Icon = IconNumber;
    int32_t used = 0;
    const uint8_t* block = node->GetGpsData(used);
    std::vector<uint8_t> copy(block, block + used);
    // Records follow the header without gaps, so point 3 begins two record sizes after it. The
    // number was checked against the point count at the top.
    WriteGpsPoint(copy.data() + kGpsHeaderSize + static_cast<size_t>(number - 1) * kGpsRecordSize, r);
    // Points and names are set with notification off and announced once afterwards, so observers
    // do not meet a record whose name index is not in the list yet.
    node->SetNotifyDisabled(true);
    node->SetGpsData(used, copy.data());
    node->SetWaypointNames(names);
    node->SetNotifyDisabled(false);
    node->Notify(node, 64, true);
    // The fields now show the stored values: a field typed back to what it
    // held before this apply is a change again.
    LatitudeShown = latitude;
    LongitudeShown = longitude;
    AltitudeShown = altitude;
    SpeedShown = speed;
    HeadingShown = heading;
    TimeShown = time;
    return gpeNone;
}

void TB8GuiGPSPointForm::ApplyClicked()
{
    const int code = ApplyChanges(Node, Number);
    if (code != gpeNone)
        ShowError(GpsPointErrorText(code));
}

// Closes the dialog only when ApplyChanges reports no error; otherwise it stays open with the
// typed texts for correction.
void TB8GuiGPSPointForm::OKClicked()
{
    const int code = ApplyChanges(Node, Number);
    if (code != gpeNone)
        ShowError(GpsPointErrorText(code));
    else
        accept();
}

// Ends with reject even after a deletion, so the dialog result does not tell the opener whether
// the point is gone. DeletePoint counts from 0, hence Number - 1.
void TB8GuiGPSPointForm::RemoveClicked()
{
    if (!Confirm("Are you sure you want to delete this GPS point?"))
        return;
    if (Node && Number >= 1 && Number <= Node->GetPointCount())
        Node->DeletePoint(Number - 1, true);
    reject();
}

// The choice runs on a copy, so a cancelled selection leaves the shown icon alone.
void TB8GuiGPSPointForm::ChangeIconClicked()
{
    int32_t icon = IconNumber;
    if (SelectIcon && SelectIcon(icon)) {
        IconNumber = icon;
        IconBox->Invalidate();
    }
}
