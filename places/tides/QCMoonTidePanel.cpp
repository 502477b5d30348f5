/*
 * Draws a horizontally scrolling chart of tide, moon, sun and feeding times in stacked bands, and
 * turns mouse actions into changes of the visible time window. View holds the window, Place the
 * port's data and Built the pixel positions worked out from both. A change to any input calls
 * Invalidate; the next paint runs PaintBands, which rebuilds Built before drawing from it. Hit
 * tests and hover text read the same Built and BandRows, so they match the last picture. Dragging,
 * clicking a scale and choosing a mode or year go through SetView, which also keeps the scroll bar
 * in step.
 */
#include "places/tides/QCMoonTidePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>

#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QCAppControl.h"
#include "foundation/base/QCaptions.h"
#include "foundation/base/QColour.h"
#include "foundation/base/QValueText.h"
#include "places/tides/QCMoonTides.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gfx/QScrollbar.h"
#include "platform/gfx/Text.h"
#include "platform/gui/Clock.h"
#include "platform/gui/Menus.h"
#include "platform/gui/EventErrors.h"

using platform::TBitmap32;
using platform::TCanvas;

namespace {

const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kPanelShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};

// Averages two colours channel by channel, dropping the half: 255 and 0 give 127.
TColor HalfMix(TColor a, TColor b)
{
    return RGBColor(static_cast<uint8_t>((ColorRed(a) + ColorRed(b)) / 2),
                    static_cast<uint8_t>((ColorGreen(a) + ColorGreen(b)) / 2),
                    static_cast<uint8_t>((ColorBlue(a) + ColorBlue(b)) / 2));
}

// Day 0 of the date count gives 6, a Saturday, and day 1 gives 14 % 7 = 0, Sunday. Adding 13
// rather than 6 keeps the sum positive for dates before day 0, where the C++ remainder can be as
// low as -6.
int PanelWeekdayOf(double day) { return static_cast<int>((static_cast<int64_t>(std::floor(day)) % 7 + 13) % 7); }

void Fill(TCanvas& c, int l, int t, int r, int b, TColor color) { platform::FillRectColor(c, TRect{l, t, r, b}, color); }

// Replaces the canvas pen, so a caller that needs its own pen afterwards must set it up again.
void VLine(TCanvas& c, int x, int t, int b, TColor color)
{
    platform::SetupCanvasPen(c, color, 1, platform::psSolid, platform::pmCopy);
    c.MoveTo(x, t);
    c.LineTo(x, b);
}

void HLine(TCanvas& c, int l, int r, int y, TColor color)
{
    platform::SetupCanvasPen(c, color, 1, platform::psSolid, platform::pmCopy);
    c.MoveTo(l, y);
    c.LineTo(r, y);
}

// Text centred in a span of a band, the first of the choices that fits.
void CentredText(TCanvas& c, int l, int r, int t, int b, const std::vector<std::string>& choices)
{
    // Choices must run from longest to shortest, and the font must be set beforehand because the
    // widths are measured with it. When none fits, nothing is drawn.
    for (const std::string& text : choices) {
        const int w = platform::CanvasTextWidth(c, text);
        if (w + 4 > r - l) continue;
        const int h = platform::CanvasTextHeight(c, text);
        platform::CanvasTextRect(c, TRect{l, t, r, b}, (l + r - w) / 2, (t + b - h) / 2, text);
        return;
    }
}

// Truncates to whole minutes; the tiny addend stops a time such as 06:00, stored a hair low, from
// showing as 05:59. The final % 1440 catches a fraction that the addend lifts to a full day. Noon,
// 0.5, gives 720 minutes, hour 12 and "12:00 pm"; midnight gives "12:00 am".
std::string Clock12(double t)
{
    const int minutes = static_cast<int>(std::floor((t - std::floor(t)) * 1440.0 + 1e-7)) % 1440;
    int h = minutes / 60;
    const bool pm = h >= 12;
    h %= 12;
    if (h == 0) h = 12;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d %s", h, minutes % 60, pm ? "pm" : "am");
    return text;
}

} // namespace

std::string TideTimeText(double t) { return Clock12(t); }

// Gives text in the form "Mon 5, 03:20 pm".
std::string TideDayTimeText(double t)
{
    return std::string(kShortDays[PanelWeekdayOf(t)]) + " " + std::to_string(GetDayOfDate(t)) + ", " + Clock12(t);
}

TQCMoonTidePanel::TQCMoonTidePanel(QWidget* parent) : TScrollingQPaintPanel(parent)
{
    Colors = DefaultTideColors();
    SetScrollStyle(ssHorizontal);
    // Opens on eight days beginning four days before today, so today starts in the middle. No
    // repaint is requested here.
    SetView(false, true, false, 8, std::floor(platform::Now()) - 4);
}

TQCMoonTidePanel::~TQCMoonTidePanel() = default;

// Percent is the position in the lunar cycle: 0 and 100 are new moon, 50 is full. The whole disc
// is painted dark, then the lit part is laid over it as a polygon. Up to 50 the lit limb is on the
// left, as seen from the southern hemisphere; after that it is on the right.
void DrawMoonPhase(TCanvas& c, int cx, int cy, int radius, int percent, TColor dark, TColor light)
{
    if (radius <= 0) return;
    platform::DrawEllipseShape(c, TRect{cx - radius, cy - radius, cx + radius, cy + radius}, dark, true,
                               platform::bsSolid, dark);
    // The lit part lies between the limb and the terminator, a half ellipse
    // of half-width radius x cos(phase angle).
    const double angle = 2 * M_PI * std::clamp(percent, 0, 100) / 100.0;
    // At 25 percent the cosine is 0 and the terminator is a straight line, giving a half disc. At
    // 50 it is -1, which puts the terminator on the opposite limb and lights the whole disc.
    const double squeeze = std::cos(angle);
    const bool waxing = percent <= 50;
    // About one step per pixel row, with at least eight so that a tiny disc still looks round.
    const int steps = std::max(8, 2 * radius);
    std::vector<TPoint> lit;
    for (int k = 0; k <= steps; ++k) { // the limb, top to bottom
        // At the poles rounding could make the difference slightly negative, and the square root
        // would then be NaN.
        const double y = -radius + 2.0 * radius * k / steps, w = std::sqrt(std::max(0.0, double(radius) * radius - y * y));
        lit.push_back({static_cast<int>(std::lround(cx + (waxing ? -w : w))), static_cast<int>(std::lround(cy + y))});
    }
    // Running back upwards joins the two arcs into one closed outline that doesn't cross itself.
    for (int k = steps; k >= 0; --k) { // the terminator, bottom to top
        const double y = -radius + 2.0 * radius * k / steps, w = std::sqrt(std::max(0.0, double(radius) * radius - y * y));
        lit.push_back({static_cast<int>(std::lround(cx + (waxing ? -w : w) * squeeze)), static_cast<int>(std::lround(cy + y))});
    }
    // The cosine is near 1 at new moon and near -1 at full moon, so the percent test tells them
    // apart. With whole percents up to 100 this stops 0 and 100; 1 percent gives about 0.998 and
    // is still drawn.
    if (std::fabs(squeeze) > 0.999 && (percent < 25 || percent > 75)) return; // new moon: nothing lit
    platform::SetupCanvasPen(c, light, 1, platform::psSolid, platform::pmCopy);
    platform::SetupCanvasBrush(c, light, platform::bsSolid);
    c.Polygon(lit);
}

// The strip is borrowed, so it must outlive its use here. Null switches back to drawn phases.
// Pointers are compared, so new pixels in the same bitmap cause no repaint.
void TQCMoonTidePanel::SetMoonStrip(const TBitmap32* strip)
{
    if (strip == MoonStrip) return;
    MoonStrip = strip;
    Invalidate();
}

// Takes the last 50 pixels of the heading band, or less in a narrow panel. Painting and the click
// test both use it, which keeps the button where it is seen.
TRect TQCMoonTidePanel::YearButtonRect() const
{
    int t, b;
    BandRows(tbHeading, t, b);
    const int right = InnerLeft() + InnerWidth();
    return TRect{std::max(InnerLeft(), right - 50), t, right, b};
}

// A service set on the panel wins over the application's. The result can be null, so callers test
// it before use.
TQDialogService* TQCMoonTidePanel::DialogService() const
{
    if (Dialogs) return Dialogs;
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->DialogService() : nullptr;
}

// The menu needs screen coordinates, while mouse positions are relative to the widget.
void TQCMoonTidePanel::PopupAt(platform::TPopupMenu& menu, int x, int y)
{
    const QPoint at = Widget()->mapToGlobal(QPoint(x, y));
    menu.Popup(at.x(), at.y());
}

// The dialog starts from the present colour, and a cancelled dialog changes nothing. The dialog
// state comes from the panel's setting, then from the application, then from a private copy.
void TQCMoonTidePanel::PickColor(TQCTideColor which)
{
    TQDialogService* dialogs = DialogService();
    if (!dialogs) return;
    TQColorDialogState* state = ColorState;
    if (!state)
        if (TQCAppControl* app = TQCAppControl::Instance()) state = &app->ColorDialog();
    if (!state) {
        // Made once and then kept, so the same state object serves later picks too.
        if (!OwnColorState) OwnColorState = std::make_unique<TQColorDialogState>();
        state = OwnColorState.get();
    }
    state->Color = Colors[which];
    if (dialogs->ExecuteColorDialog(*state)) SetColor(which, state->Color);
}

// Built on first use and then reused. The actions capture the panel, which owns the menu.
void TQCMoonTidePanel::BuildPopupMenu()
{
    if (Popup) return;
    Popup = std::make_unique<platform::TPopupMenu>();
    const auto add = [](platform::TMenuComponent* parent, const std::string& caption, std::function<void()> act) {
        // A failing choice is reported, never thrown into the menu's signal.
        return platform::AddMenuItem(
            parent, -1, nullptr, caption,
            act ? [act](platform::TMenuItem*) { platform::RunReportingErrors(act); }
                : std::function<void(platform::TMenuItem*)>(),
            0, false, 0);
    };
    const char* const modes[] = {"Monthly View", "Weekly View", "Daily View", "Hourly View"};
    // These must stay the first four items, in mode order, because MouseDown ticks items 0 to 3 by
    // comparing their index with the view mode.
    for (int m = 0; m < 4; ++m) add(Popup.get(), modes[m], [this, m] { SelectViewMode(m); })->Tag = m;
    add(Popup.get(), "-", nullptr);
    struct Entry {
        const char* Caption;
        TQCTideColor Color;
    };
    const std::pair<const char*, std::vector<Entry>> groups[] = {
        {"Background Colours",
         {{"Heading Band", tcBandHeading}, {"Message Band", tcBandMessage}, {"Time Band", tcBandTime},
          {"Hour Band (1)", tcBandHour1}, {"Hour Band (2)", tcBandHour2}, {"Day Band", tcBandDay},
          {"Week Band", tcBandWeek}, {"Month Band", tcBandMonth}}},
        {"Tide Band Colours",
         {{"Day", tcBandTideDay}, {"Night", tcBandTideNight}, {"Tide", tcTide}, {"Tide Height", tcBandTideHeight},
          {"Good Fishing", tcGoodFishing}, {"Great Fishing", tcGreatFishing},
          {"Excellent Fishing", tcExcellentFishing}}},
        {"Moon Band Colours",
         {{"Moon Dark Colour", tcMoonDark}, {"Moon Light Colour", tcMoonLight}, {"Moon Up", tcBandMoonLight},
          {"Moon Down", tcBandMoonDark}}},
    };
    for (const auto& [caption, entries] : groups) {
        platform::TMenuItem* sub = add(Popup.get(), caption, nullptr);
        // The colour is captured by value, since the groups table is gone by the time an item is
        // chosen.
        for (const Entry& e : entries) add(sub, e.Caption, [this, c = e.Color] { PickColor(c); });
    }
    add(Popup.get(), "Restore Default Colours", [this] {
        TQDialogService* dialogs = DialogService();
        if (dialogs && dialogs->MessageBox("Are you sure you want to restore the default colours?",
                                           TQMsgKind::Confirmation, TQMsgButtons::YesNo) == TQMsgResult::Yes)
            ColorsFromText(kTideColorsDefaultText);
    });
    add(Popup.get(), "-", nullptr);
    add(Popup.get(), "Copy to Clipboard", [this] { CopyToClipboard(); });
}

// Rebuilt at each opening, because the last year offered depends on the current date and the port.
// Without a year in the view, shown is 0 and no listed year matches it.
void TQCMoonTidePanel::BuildYearMenu()
{
    Years = std::make_unique<platform::TPopupMenu>();
    const int shown = View.HasYear ? GetYearOfDate(View.YearFirst) : 0;
    const int last = View.MenuLastYear(platform::Now(), Place.Port);
    for (int y = View.FirstYear; y <= last; ++y) {
        platform::TMenuItem* item = platform::AddMenuItem(
            Years.get(), -1, nullptr, std::to_string(y),
            [this, y](platform::TMenuItem*) { platform::RunReportingErrors([&] { ChooseYear(y); }); }, y, true, 1);
        item->SetChecked(y == shown);
    }
}

void TQCMoonTidePanel::ChooseYear(int year)
{
    if (!View.HasYear || year == GetYearOfDate(View.YearFirst)) return;
    // The same month and day in that year (29 February becomes the 28th).
    int y, m, d;
    DecodeDate(View.ViewStart, y, m, d);
    // The time of day is carried over separately, because EncodeDate yields midnight.
    const double time = View.ViewStart - std::floor(View.ViewStart);
    // The month's length is the distance between the first of this month and the first of the
    // next, with December stepping into January of the following year. For February 2023 that is
    // 28, so a view on 29 February 2024 moves to the 28th.
    const double monthDays = (m == 12 ? EncodeDate(year + 1, 1, 1) : EncodeDate(year, m + 1, 1)) - EncodeDate(year, m, 1);
    d = std::min(d, static_cast<int>(monthDays));
    // keepYear is false here, unlike in the scroll and drag paths, because the target lies outside
    // the present year.
    SetView(false, true, true, View.ViewSpan, EncodeDate(year, m, d) + time);
}

void TQCMoonTidePanel::PaintPicture(TBitmap32& bitmap, bool forCopy) { PaintBands(bitmap, forCopy); }

// Paints afresh into its own bitmap, leaving out the scroll bar's area and the year button. The
// size is kept to at least one pixel each way.
void TQCMoonTidePanel::CopyToClipboard()
{
    TBitmap32 bitmap(std::max(1, Width()), std::max(1, Height() - ScrollBarThickness() - 1));
    PaintBands(bitmap, true);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(bitmap.Image());
    if (TQDialogService* dialogs = DialogService())
        dialogs->MessageBox("Tide View copied to the clipboard.", TQMsgKind::Information, TQMsgButtons::OK);
}

// The port is borrowed, not owned. Its position and height range are copied into Place when the
// pointer changes; null gives zeros and no range.
void TQCMoonTidePanel::SetPort(TQCAbsPort* port)
{
    if (port == Place.Port) return;
    Place.Port = port;
    Place.Latitude = port ? port->GetValue(TQCAbsPort::piLatitude) : 0;
    Place.Longitude = port ? port->GetValue(TQCAbsPort::piLongitude) : 0;
    Place.HasRange = port && port->GetHeightRange(Place.Low, Place.High);
    Invalidate();
    // Called last, so a listener already sees the new port and its values.
    if (OnPortChanged) OnPortChanged(this);
}

// View may settle on values other than those asked for, so the scroll bar is filled from View and
// not from the arguments.
void TQCMoonTidePanel::SetView(bool keepYear, bool updateScroll, bool repaint, double span, double start)
{
    View.SetView(keepYear, span, start);
    if (updateScroll) {
        // Changes made to the bar here could come back through HorzScrollChanged; the flag makes
        // that handler ignore them. Range and page size are set before the position, which depends
        // on both.
        Scrolling = true;
        HorzScrollBar().SetMax(View.ScrollRange());
        HorzScrollBar().SetPageSize(View.ScrollPage());
        HorzScrollBar().SetPositionEx(true, View.ScrollPosition());
        Scrolling = false;
    }
    if (repaint) Invalidate();
}

// View changes its own span and start first; passing them back through SetView then updates the
// scroll bar and repaints.
void TQCMoonTidePanel::SelectViewMode(int mode)
{
    View.SelectViewMode(mode);
    SetView(true, true, true, View.ViewSpan, View.ViewStart);
}

// The bar counts days from the start of the year, so position 31 shows the view starting 31 days
// after YearFirst. View is set directly, so the bar isn't written to while it is being moved.
void TQCMoonTidePanel::HorzScrollChanged()
{
    if (Scrolling) return;
    View.SetView(true, View.ViewSpan, View.YearFirst + HorzScrollBar().Position());
    Invalidate();
}

void TQCMoonTidePanel::ShowMessage(const std::string& text)
{
    // Text now showing as a hint must still go on, because it has to be repainted in the ordinary
    // message colour.
    if (text == MessageText && !MessageIsHint) return;
    MessageText = text;
    MessageIsHint = false;
    Invalidate();
}

std::string TQCMoonTidePanel::HeadingText() const
{
    if (!Place.Port) return "No Port Selected";
    return Place.Port->GetDisplayName() + " (" + AngleToStr(Place.Latitude, 0, 2) + CoordinatePairSeparator() +
           AngleToStr(Place.Longitude, 0, 2) + ")";
}

void TQCMoonTidePanel::SetColor(TQCTideColor which, TColor color)
{
    if (Colors[which] == color) return;
    Colors[which] = color;
    Invalidate();
}

void TQCMoonTidePanel::ColorsFromText(const std::string& text)
{
    // Empty text leaves the present colours alone.
    if (text.empty()) return;
    TideColorsFromText(text, Colors);
    Invalidate();
}

void TQCMoonTidePanel::SetBandHeights(const TQCTideBandHeights& heights)
{
    Heights = heights;
    Invalidate();
}

// Leaves out a one-pixel border on the left and right, and never goes below zero.
int TQCMoonTidePanel::InnerWidth() const
{
    const TRect r = const_cast<TQCMoonTidePanel*>(this)->PanelClientRect();
    return std::max(0, r.Right - r.Left - 2);
}

// Gives a band's rows, with bottom exclusive. Heading, message, moon and time stack down from the
// top, the four scales sit at the foot, and the tide band gets what is left. With a client area
// from 0 to 200, heads of 60 and feet of 50, the tide runs from 61 to 149.
void TQCMoonTidePanel::BandRows(TQCTideBand band, int& top, int& bottom) const
{
    const TRect r = const_cast<TQCMoonTidePanel*>(this)->PanelClientRect();
    const int first = r.Top + 1, last = r.Bottom - 1;
    // Both arrays are indexed by distance from the first band of their group, so their order must
    // follow the band enumeration.
    const int heads[] = {Heights.Heading, Heights.Message, Heights.Moon, Heights.Time};
    const int feet[] = {Heights.Hour, Heights.Day, Heights.Week, Heights.Month};
    top = bottom = first;
    if (band >= tbHeading && band <= tbTime) {
        for (int b = tbHeading; b <= band; ++b) {
            top = bottom;
            bottom = top + heads[b - tbHeading];
        }
        return;
    }
    int tideTop = first;
    for (int h : heads) tideTop += h;
    int footTop = last;
    for (int h : feet) footTop -= h;
    if (band == tbTide) {
        top = tideTop;
        // In a panel too short for all bands the tide shrinks to nothing, and the scales follow
        // the time band instead of overlapping it.
        bottom = std::max(tideTop, footTop);
        return;
    }
    // Starts at the foot of the tide band; the loop turns each bottom into the next top.
    bottom = std::max(tideTop, footTop);
    for (int b = tbHour; b <= band && b <= tbMonth; ++b) {
        top = bottom;
        bottom = top + feet[b - tbHour];
    }
}

// A band of zero height can't match, because its top equals its bottom. The border rows give
// tbNone.
TQCTideBand TQCMoonTidePanel::BandAt(int y) const
{
    for (int b = tbHeading; b <= tbMonth; ++b) {
        int top, bottom;
        BandRows(static_cast<TQCTideBand>(b), top, bottom);
        if (y >= top && y < bottom) return static_cast<TQCTideBand>(b);
    }
    return tbNone;
}

// Positions in Built hold for the window, port and size at the time of this call. After a change
// they are stale until the next paint.
void TQCMoonTidePanel::Build()
{
    int top, bottom;
    BandRows(tbTide, top, bottom);
    BuildTideView(View, Place, InnerLeft(), InnerWidth(), top, bottom, Built);
}

double TQCMoonTidePanel::TimeAtPixel(int x) const
{
    // Reverses the mapping used for painting: at 100 pixels per day, 50 pixels from the left is
    // half a day after ViewStart. The lower limit avoids a division by zero but then gives a
    // meaninglessly large time, so a scale must exist first.
    return View.ViewStart + (x - InnerLeft()) / std::max(1e-9, Built.PixelsPerDay);
}

void TQCMoonTidePanel::DrawFrame(TBitmap32& canvas, const TRect& rect)
{
    // The bands come first, so that what the base class draws lies on top.
    PaintBands(canvas, false);
    TScrollingQPaintPanel::DrawFrame(canvas, rect);
}

void TQCMoonTidePanel::PaintBands(TBitmap32& bitmap, bool forCopy)
{
    TCanvas& c = bitmap.Canvas();
    const TRect client = PanelClientRect();
    // The bands stop one pixel short of the edge, and this black remains visible there as a frame.
    Fill(c, client.Left, client.Top, client.Right, client.Bottom, clBlack);
    Build();
    const int left = InnerLeft(), right = left + InnerWidth();
    const double p = Built.PixelsPerDay;
    int t, b;

    // Heading and message.
    BandRows(tbHeading, t, b);
    Fill(c, left, t, right, b, Colors[tcBandHeading]);
    platform::SetupCanvasFont(c, "Arial", 8, ContrastTextColor(Colors[tcBandHeading], 125), true, false);
    CentredText(c, left, right, t, b, {HeadingText()});
    // The year button is a control and has no place in a copied picture. It is drawn after the
    // heading text and covers it where they meet.
    if (!forCopy && View.HasYear) {
        const TRect button = YearButtonRect();
        Fill(c, button.Left, button.Top + 2, button.Right - 2, button.Bottom - 2, platform::clBtnFace);
        platform::SetupCanvasFont(c, "Arial", 8, clBlack, false, false);
        const std::string year = std::to_string(GetYearOfDate(View.YearFirst));
        const int h = platform::CanvasTextHeight(c, year);
        platform::CanvasTextRect(c, button, button.Left + 4, (button.Top + button.Bottom - h) / 2, year);
        const int tx = button.Right - 12, ty = (button.Top + button.Bottom) / 2 - 1;
        platform::SetupCanvasPen(c, clBlack, 1, platform::psSolid, platform::pmCopy);
        platform::SetupCanvasBrush(c, clBlack, platform::bsSolid);
        c.Polygon({{tx, ty}, {tx + 6, ty}, {tx + 3, ty + 3}});
    }
    BandRows(tbMessage, t, b);
    const TColor messageColor = MessageIsHint ? RGBColor(255, 255, 0) : Colors[tcBandMessage];
    Fill(c, left, t, right, b, messageColor);
    platform::SetupCanvasFont(c, "Arial", 8, ContrastTextColor(messageColor, 125), true, false);
    if (!MessageText.empty()) platform::CanvasTextRect(c, TRect{left, t, right, b}, left + 4, t + 1, MessageText);
    // Without a time scale nothing below can be placed; the heading and message still show.
    if (p <= 0) return;

    // Moon: up from each rise to the next set.
    BandRows(tbMoon, t, b);
    Fill(c, left, t, right, b, Colors[tcBandMoonDark]);
    const TColor moonEdge = HalfMix(Colors[tcBandMoonLight], Colors[tcBandMoonDark]);
    // Rises and sets alternate in the list, so the "every second interval"
    // rule counts the up intervals themselves.
    int upInterval = -1;
    for (size_t i = 0; i < Built.Moons.size(); ++i) {
        const TQCMoonViewEvent& e = Built.Moons[i];
        // A set at the head of the list means the Moon was already up at the left edge, so it
        // opens an interval there. Later sets are skipped, as the rise before them has used them
        // as its end.
        if (!e.Rise && i > 0) continue;
        ++upInterval;
        const int from = e.Rise ? e.X : left;
        // A rise with no following event stays up to the right edge.
        const int to = e.Rise ? (i + 1 < Built.Moons.size() ? Built.Moons[i + 1].X : right) : e.X;
        Fill(c, std::max(from, left), t, std::min(to, right), b, Colors[tcBandMoonLight]);
        VLine(c, from, t, b, moonEdge);
        VLine(c, to, t, b, moonEdge);
        const int radius = (b - t - 4) / 2, mid = (from + to) / 2, cy = (t + b) / 2;
        // The disc must fit wholly inside the view. When a day is narrower than the band is high,
        // discs would crowd, so they go on alternate intervals: 0, 2, 4 and so on.
        if (radius > 0 && mid - radius >= left && mid + radius < right && (p >= b - t || upInterval % 2 == 0)) {
            const int frameSize = MoonStrip ? MoonStrip->Height() : 0;
            // The strip is a row of square frames as wide as it is high: 600 by 20 pixels gives 30
            // frames. Then 50 percent picks frame 15, while 99 percent rounds to 30 and wraps to
            // 0.
            const int frames = frameSize > 0 ? MoonStrip->Width() / frameSize : 0;
            if (frames > 0 && to - from >= 2 * radius) {
                // Frame n shows n / frames of the cycle: the last one wraps to the new moon.
                const int frame = static_cast<int>(std::lround(frames * e.Percent / 100.0)) % frames;
                // The frame is copied at its own size, not scaled to the radius, so each pixel is
                // checked against the bitmap's edges.
                const int x0 = mid - radius, y0 = cy - radius;
                for (int y = 0; y < frameSize; ++y)
                    for (int x = 0; x < frameSize; ++x)
                        if (x0 + x >= 0 && x0 + x < bitmap.Width() && y0 + y >= 0 && y0 + y < bitmap.Height())
                            bitmap.SetPixel(x0 + x, y0 + y, MoonStrip->Pixel(frame * frameSize + x, y));
            } else {
                DrawMoonPhase(c, mid, cy, radius, e.Percent, Colors[tcMoonDark], Colors[tcMoonLight]);
            }
        }
    }

    // Time: day boundaries, tide ticks, hour steps.
    BandRows(tbTime, t, b);
    Fill(c, left, t, right, b, Colors[tcBandTime]);
    const TColor tideMix = HalfMix(Colors[tcBandTideNight], Colors[tcBandTideDay]);
    for (const TQCTideViewDay& d : Built.Days) VLine(c, d.X[0], t, b, clWhite);
    for (const TQCTideViewEvent& e : Built.Tides) VLine(c, e.X, b - 10, b, tideMix);
    if (p > 48) {
        // Steps are one hour from 432 pixels a day, where an hour is 18 pixels wide, and six hours
        // below that.
        const double step = p >= 432 ? 1.0 / 24 : 0.25;
        const int stepPixels = static_cast<int>(step * p);
        platform::SetupCanvasFont(c, "Arial", 7, clBlack, false, false);
        // Starting from midnight puts the steps on whole hours even when the view starts in
        // between; those left of the view are skipped.
        for (double s = std::floor(View.ViewStart); s <= View.ViewStart + View.ViewSpan; s += step) {
            const int x = static_cast<int>(std::lround((s - View.ViewStart) * p)) + left;
            if (x < left || x >= right) continue;
            VLine(c, x, b - 6, b, clWhite);
            for (int k = 1; k < 6; ++k) {
                // Five ticks split the step into sixths, with the middle one a pixel taller. They
                // mark ten minutes in an hourly step and one hour in a six-hour step.
                const int xs = x + k * stepPixels / 6;
                VLine(c, xs, b - (k == 3 ? 4 : 3), b, clWhite);
            }
            // Adding 1/24 repeatedly leaves small errors, so the hour is rounded. A midnight
            // reached slightly early rounds to 24 and wraps to 0, which gets no label.
            const int hour = static_cast<int>(std::lround((s - std::floor(s)) * 24)) % 24;
            if (hour == 0) continue;
            const std::string full = std::to_string(hour) + ":00";
            // Widths are measured on the widest forms, so all steps in a view get the same style:
            // "6:00", then "6", then nothing.
            const std::string text = platform::CanvasTextWidth(c, "00:00") + 4 <= stepPixels ? full
                                     : platform::CanvasTextWidth(c, "00") + 4 <= stepPixels ? std::to_string(hour)
                                                                                            : std::string();
            if (!text.empty()) platform::CanvasTextOut(c, x + 2, t + 1, text);
        }
    }
    HLine(c, left, right, t, tideMix);
    HLine(c, left, right, b - 1, tideMix);

    // Tide: night, day between sunrise and sunset, the curve, feeding periods.
    int tideTop, tideBottom;
    BandRows(tbTide, tideTop, tideBottom);
    Fill(c, left, tideTop, right, tideBottom, Colors[tcBandTideNight]);
    for (const TQCTideViewDay& d : Built.Days) {
        // A negative position marks a missing event. With neither event, the day gets no daylight
        // fill.
        if (d.SunriseX < 0 && d.SunsetX < 0) continue;
        // With a sunset alone, daylight runs from the start of the day; with a sunrise alone, it
        // runs to the end.
        const int from = d.SunriseX < 0 ? d.X[0] : d.SunriseX;
        const int to = d.SunsetX < 0 ? d.X[4] : d.SunsetX;
        // West of the zone's meridian the Sun may set before it rises on the same date.
        const auto day = [&](int a, int z) {
            Fill(c, std::max(a, left), tideTop, std::min(z, right), tideBottom, Colors[tcBandTideDay]);
        };
        if (from <= to) {
            day(from, to);
        } else {
            // For a day from 0 to 100 with sunset at 20 and sunrise at 80, this fills 0 to 20 and
            // 80 to 100.
            day(d.X[0], to);
            day(from, d.X[4]);
        }
        VLine(c, from, tideTop, tideBottom, tideMix);
        VLine(c, to, tideTop, tideBottom, tideMix);
    }
    // The last two points close the polygon along its base, so at least one more is needed for a
    // curve. The loops that look up the water's top leave those two out.
    if (Built.Curve.size() > 2) {
        platform::SetupCanvasPen(c, HalfMix(Colors[tcTide], Colors[tcBandTideDay]), 1, platform::psSolid,
                                 platform::pmCopy);
        platform::SetupCanvasBrush(c, Colors[tcTide], platform::bsSolid);
        c.Polygon(Built.Curve);
        if (p > 50) {
            // The curve's top row per column, to clip the periods to it.
            std::vector<int> curveTop(static_cast<size_t>(std::max(0, right - left)), tideBottom);
            for (size_t i = 0; i + 2 < Built.Curve.size(); ++i) {
                const TPoint& pt = Built.Curve[i];
                if (pt.X >= left && pt.X < right) curveTop[pt.X - left] = pt.Y;
            }
            const auto fillPeriod = [&](int from, int to, TColor color) {
                // Filling begins one row under the curve, so its outline stays visible. Columns
                // without a curve point still hold tideBottom and are passed over.
                for (int x = std::max(from, left); x < std::min(to, right); ++x)
                    if (curveTop[x - left] < tideBottom) Fill(c, x, curveTop[x - left] + 1, x + 1, tideBottom, color);
            };
            // Minor periods go first, so a major period covers them where they overlap.
            for (const TQCMoonViewEvent& e : Built.Moons) fillPeriod(e.MinorLeft, e.MinorRight, Colors[tcGoodFishing]);
            for (const TQCMoonViewEvent& e : Built.Moons) {
                if (!e.HasMajor) continue;
                // MajorGrade's result is the index, so this order must match the grade
                // enumeration, as must the captions in HoverText.
                const TQCTideColor grade[] = {tcGoodFishing, tcGreatFishing, tcExcellentFishing};
                fillPeriod(e.MajorLeft, e.MajorRight, Colors[grade[MajorGrade(e)]]);
            }
        }
    }

    // The height scale at the right edge: whole metres labelled, tenths ticked.
    if (Place.HasRange && Place.High > Place.Low) {
        platform::SetupCanvasFont(c, "Arial", 7, clBlack, false, false);
        const int stripW = platform::CanvasTextWidth(c, "00");
        Fill(c, right - stripW, tideTop, right, tideBottom, Colors[tcBandTideHeight]);
        // Five rows stay free at top and bottom. A band of 110 rows with a range of 0 to 4 metres
        // gives 25 rows per metre: 0 lies 5 rows above the bottom and 4 lies 5 rows below the top.
        // HoverText reverses this with the same 5 and 10, so they must change together.
        const double perMetre = (tideBottom - tideTop - 10) / (Place.High - Place.Low);
        const auto rowOf = [&](double h) { return tideBottom - static_cast<int>(std::lround((h - Place.Low) * perMetre)) - 5; };
        // These ends can lie outside the port's range, as with 0.3 to 2.6, which gives 0 to 3. The
        // row checks below drop marks that fall outside the band.
        const int first = static_cast<int>(std::trunc(Place.Low)), last = static_cast<int>(std::lround(Place.High));
        for (int m = first; m <= last; ++m) {
            const int y = rowOf(m);
            if (y >= tideTop && y < tideBottom) {
                HLine(c, right - stripW, right, y, clBlack);
                const std::string text = std::to_string(m);
                platform::CanvasTextRect(c, TRect{right - stripW, tideTop, right, tideBottom}, right - stripW + 1,
                                         y + 1, text);
            }
            // Tenths are ticked once they are at least two rows apart, that is from 20 rows per
            // metre.
            if (perMetre / 10 >= 2 && m < last)
                for (int k = 1; k < 10; ++k) {
                    const int yk = rowOf(m + k / 10.0);
                    if (yk >= tideTop && yk < tideBottom) HLine(c, right - 2, right, yk, clBlack);
                }
        }
    }

    // Hour, day, week and month scales.
    BandRows(tbHour, t, b);
    Fill(c, left, t, right, b, Colors[tcBandHour1]);
    for (const TQCTideViewDay& d : Built.Days) {
        // The first and third of the day's four parts get the second colour, giving an alternating
        // pattern.
        Fill(c, d.X[0], t, d.X[1], b, Colors[tcBandHour2]);
        Fill(c, d.X[2], t, d.X[3], b, Colors[tcBandHour2]);
    }
    BandRows(tbDay, t, b);
    Fill(c, left, t, right, b, Colors[tcBandDay]);
    platform::SetupCanvasFont(c, "Arial", 8, ContrastTextColor(Colors[tcBandDay], 125), false, false);
    for (const TQCTideViewDay& d : Built.Days) {
        const std::string day = std::to_string(GetDayOfDate(d.Date));
        CentredText(c, d.X[0], d.X[4], t, b,
                    {std::string(kLongDays[d.DayOfWeek]) + " " + day, std::string(kShortDays[d.DayOfWeek]) + " " + day,
                     day});
        VLine(c, d.X[4], t, b, platform::clBtnFace);
    }
    BandRows(tbWeek, t, b);
    Fill(c, left, t, right, b, Colors[tcBandWeek]);
    for (int x : Built.Sundays) VLine(c, x, t, b, platform::clBtnFace);
    BandRows(tbMonth, t, b);
    Fill(c, left, t, right, b, Colors[tcBandMonth]);
    platform::SetupCanvasFont(c, "Arial", 10, ContrastTextColor(Colors[tcBandMonth], 125), false, false);
    for (const TQCTideViewMonth& m : Built.Months) {
        int y, mo, d;
        DecodeDate(m.First, y, mo, d);
        // Limiting the span to the view centres the name in the visible part of a month that is
        // cut off at an edge.
        CentredText(c, std::max(m.X0, left), std::min(m.X1, right), t, b,
                    {std::string(kLongMonths[mo - 1]) + " " + std::to_string(y), kLongMonths[mo - 1],
                     kPanelShortMonths[mo - 1]});
        VLine(c, m.X1, t, b, platform::clBtnFace);
    }
}

TQCFishingGrade TQCMoonTidePanel::MajorGrade(const TQCMoonViewEvent& e) const
{
    // The sunrise or sunset and the tide event nearest to the period's start, both inside it.
    double sun = -1e9, tide = -1e9;
    for (const TQCTideViewDay& d : Built.Days)
        for (double s : {d.Sunrise, d.Sunset})
            if (d.SunKind == 0 && s != 0 && std::fabs(s - e.MajorStart) < std::fabs(sun - e.MajorStart)) sun = s;
    for (const TQCTideViewEvent& te : Built.Tides)
        if (std::fabs(te.Time - e.MajorStart) < std::fabs(tide - e.MajorStart)) tide = te.Time;
    // For a period from 06:00 to 08:00, a sunrise at 06:20 and a tide at 07:10 count together; if
    // either were at 08:30 the result would be false. FishingGrade then weighs this with the
    // moon's percent.
    const bool in = sun >= e.MajorStart && sun <= e.MajorEnd && tide >= e.MajorStart && tide <= e.MajorEnd;
    return FishingGrade(in, e.Percent);
}

// Builds text such as "[Mon 5, 03:20 pm, 1.25 m]: High tide at 04:10 pm (1.80m)". It reads Built,
// so a build with a valid scale must have come first.
std::string TQCMoonTidePanel::HoverText(TQCTideBand band, int x, int y) const
{
    const double shown = TimeAtPixel(x);
    bool daylight = false;
    // Events are compared in the stored time, at, while the text shows screen time. The clock
    // helper converts back and adds the "(ds)" mark for the event's own moment, which can differ
    // from the pointer's.
    const double at = View.FromScreenTime(shown, daylight);
    const std::string mark = daylight ? " (ds)" : "";
    const auto clock = [&](double t) { return TideTimeText(View.ToScreenTime(t)) + (View.InDaylight(t) ? " (ds)" : ""); };
    int tideTop, tideBottom;
    BandRows(tbTide, tideTop, tideBottom);
    std::string text = "[" + TideDayTimeText(shown) + mark;
    bool inCurve = false;
    if (band == tbTide && Place.HasRange) {
        // Turns the row back into a height: 5 rows above the bottom gives Low and 5 below the top
        // gives High. The divisor is kept at 1 or more for a very short band.
        const double h = Place.Low + (Place.High - Place.Low) * (tideBottom - y - 5) / std::max(1, tideBottom - tideTop - 10);
        char number[32];
        std::snprintf(number, sizeof number, "%.2f", h);
        text += std::string(", ") + number + " m";
        // The pointer is in the water when it lies below the curve's point in the same column;
        // this decides between feeding times and sun times further down.
        for (size_t i = 0; i + 2 < Built.Curve.size(); ++i)
            if (Built.Curve[i].X == x) inCurve = y > Built.Curve[i].Y;
    }
    text += "]";
    if (band == tbMoon && !Built.Moons.empty()) {
        // Starts from the first event and moves on when a later one is strictly closer, so a tie
        // keeps the earlier.
        const TQCMoonViewEvent* near = &Built.Moons[0];
        for (const TQCMoonViewEvent& e : Built.Moons)
            if (std::fabs(e.Time - at) < std::fabs(near->Time - at)) near = &e;
        text += std::string(near->Rise ? ": Moonrise at " : ": Moonset at ") + clock(near->Time) + " (" +
                MoonPhaseName(near->Percent) + ")";
        return text;
    }
    if (band == tbTide && !Built.Tides.empty()) {
        const TQCTideViewEvent* near = &Built.Tides[0];
        for (const TQCTideViewEvent& e : Built.Tides)
            if (std::fabs(e.Time - at) < std::fabs(near->Time - at)) near = &e;
        char number[32];
        std::snprintf(number, sizeof number, "%.2f", near->Height);
        text += std::string(near->High ? ": High tide at " : ": Low tide at ") + clock(near->Time) +
                (near->HasHeight ? std::string(" (") + number + "m) " : std::string(" "));
        if (inCurve) {
            for (const TQCMoonViewEvent& e : Built.Moons)
                if (x >= e.MinorLeft && x <= e.MinorRight) {
                    // A minor period runs from half an hour before the Moon's rise or set to an
                    // hour after it: an event at 06:00 gives 05:30 to 07:00.
                    text += ": Minor feeding time " + clock(e.Time - 0.5 / 24) + " to " + clock(e.Time + 1.0 / 24);
                    break;
                }
            for (const TQCMoonViewEvent& e : Built.Moons)
                if (e.HasMajor && x >= e.MajorLeft && x <= e.MajorRight) {
                    const char* grades[] = {"Good fishing ", "Great fishing ", "Excellent fishing "};
                    text += std::string(": Major feeding time - ") + grades[MajorGrade(e)] + clock(e.MajorStart) +
                            " to " + clock(e.MajorEnd);
                    break;
                }
            // Text for a point in the water ends here, even when no feeding period was hit. A
            // point above the curve goes on to the sun times.
            return text;
        }
    }
    if (band == tbTime || band == tbTide) {
        double best = 0;
        bool rise = true, found = false;
        for (const TQCTideViewDay& d : Built.Days)
            for (int k = 0; k < 2; ++k) {
                const double s = k == 0 ? d.Sunrise : d.Sunset;
                // Takes the same events as MajorGrade: days of SunKind 0, with a zero time
                // counting as absent.
                if (d.SunKind != 0 || s == 0) continue;
                if (!found || std::fabs(s - at) < std::fabs(best - at)) {
                    best = s;
                    rise = k == 0;
                    found = true;
                }
            }
        if (found) text += std::string(rise ? ": Sunrise at " : ": Sunset at ") + clock(best);
    }
    return text;
}

void TQCMoonTidePanel::MouseMove(platform::TShiftState shift, int x, int y)
{
    TScrollingQPaintPanel::MouseMove(shift, x, y);
    // The base class runs first because the scroll bar lies in this panel; while the bar is being
    // dragged, the bands must not react.
    if (BarDragging) return;
    if (Dragging) {
        const int width = std::max(1, InnerWidth());
        // The start is worked out from where the drag began, not from the last move, so rounding
        // doesn't add up. With 8 days across 800 pixels, dragging 100 pixels to the right shows a
        // start one day earlier.
        View.SetView(true, View.ViewSpan, DragStart + (DragX - x) * View.ViewSpan / width);
        SetView(true, true, true, View.ViewSpan, View.ViewStart);
        return;
    }
    const TQCTideBand band = BandAt(y);
    std::string text;
    bool hint = false;
    switch (band) {
    case tbHour: text = "Click to select hourly view"; hint = true; break;
    case tbDay: text = "Click to select daily view"; hint = true; break;
    case tbWeek: text = "Click to select weekly view"; hint = true; break;
    case tbMonth: text = "Click to select monthly view"; hint = true; break;
    case tbMoon:
    case tbTime:
    case tbTide:
        // Before the first build there is no scale, and the text stays empty.
        if (Built.PixelsPerDay > 0) text = HoverText(band, x, y);
        break;
    // Over the heading, message band or border the text is empty, which also clears a message set
    // through ShowMessage.
    default: break;
    }
    // The pointer moves far more often than the text changes, and a repaint rebuilds the whole
    // chart.
    if (text != MessageText || hint != MessageIsHint) {
        MessageText = text;
        MessageIsHint = hint;
        Invalidate();
    }
}

// The right button opens the menu. The left one opens the year list, picks a view from a scale
// band or starts a drag, depending on the band.
void TQCMoonTidePanel::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    TScrollingQPaintPanel::MouseDown(button, shift, x, y);
    if (BarDragging) return;
    if (button == platform::mbRight) {
        BuildPopupMenu();
        const int mode = ViewMode();
        // The menu is kept between openings, so the tick is set again for the present mode.
        for (int i = 0; i < 4; ++i) Popup->Items().Items(i)->SetChecked(i == mode);
        PopupAt(*Popup, x, y);
        return;
    }
    // Written as a negation so that a NaN span is turned away as well.
    if (button != platform::mbLeft || !(View.ViewSpan > 0)) return;
    // A click can arrive before the first paint, and TimeAtPixel needs the scale.
    if (Built.PixelsPerDay <= 0) Build();
    const TQCTideBand band = BandAt(y);
    const TRect yearButton = YearButtonRect();
    if (band == tbHeading && x >= yearButton.Left && x < yearButton.Right) {
        BuildYearMenu();
        PopupAt(*Years, yearButton.Left, yearButton.Bottom);
        return;
    }
    if (band >= tbHour && band <= tbMonth) {
        // Relies on the hour, day, week and month bands being in the same order in both
        // enumerations.
        const TQCTideScaleBand scale = static_cast<TQCTideScaleBand>(band - tbHour);
        double start, span;
        TQCMoonTideView::ScaleClickView(scale, TimeAtPixel(x), start, span);
        SetView(true, true, true, span, start);
    } else if (band == tbMoon || band == tbTime || band == tbTide) {
        // Records where the drag began; MouseMove does the moving until MouseUp.
        Dragging = true;
        DragX = x;
        DragStart = View.ViewStart;
    }
}

void TQCMoonTidePanel::MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    TScrollingQPaintPanel::MouseUp(button, shift, x, y);
    // Releasing any button ends the drag, and the view stays where it was left.
    Dragging = false;
}
