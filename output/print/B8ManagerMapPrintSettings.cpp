/*
 * Creates the print page's option rows and derives the map's place and scale on paper from what
 * they hold. The rows themselves are the state: getters read the buttons and the slider, and fall
 * back to fixed answers until BuildItems has made them. ViewRect and PaperRect pass through
 * GetPrintableRect and GetMapRectOnPage to MapWidthOnPaper, from which GetPrintScale gets the
 * scale. SetPrintScale runs the same sum backwards and posts the view it wants; ViewRect itself
 * changes in ViewChanged and SetViewRect. Row callbacks post msgPrintSettingsChanged and then call
 * the owner's hook.
 */
#include "output/print/B8ManagerMapPrintSettings.h"

#include <cmath>
#include <cstdlib>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QDialogs.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QGroundDistance.h"
#include "platform/core/Locale.h"
#include "platform/gui/Printer.h"

using platform::clBtnFace;
using platform::clBtnText;

namespace {

// For pixel rectangles, whose y grows downwards. ViewRect has its larger y in Top and would count
// as empty here, so GetMapRectOnPage tests its width and height separately.
bool SettingsRectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundHalf(double v) { return static_cast<int>(std::lround(v)); }

} // namespace

std::string FormatWithThousands(int64_t value)
{
    // The grouping sign is chosen against the decimal sign, so the two can't be the same
    // character.
    const char separator = platform::DecimalSeparator() == ',' ? '.' : ',';
    // The sign is taken off first so that the grouping counts digits alone; it is put back at the
    // end.
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before a digit when the digits still to come are a multiple of three.
        // For 7489760 that is at i = 1 (six left) and i = 4 (three left), giving 7,489,760; i > 0
        // keeps 489 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

TB8ManagerMapPrintSettings::TB8ManagerMapPrintSettings(TQC* parent, int32_t id, std::string name)
    : TQCSPDisplayItems(parent, id, std::move(name))
{
    // The handlers capture this and are registered under it as their key, which is what the
    // destructor uses to take them off again.
    TB8ControlerMsg* bus = &MessageBus();
    bus->AddRectHandler(this, {msgMapViewChanged, msgMapViewSettled},
                        [this](void*, const TRect& r, int32_t) { ViewChanged(r); });
    bus->AddNotifyHandler(this, {msgPrintSettingsChanged}, [this](void*) { UpdateScaleText(); });
}

TB8ManagerMapPrintSettings::~TB8ManagerMapPrintSettings()
{
    // Instance() may give null, and then there is nothing to unregister. While a bus exists the
    // handlers must go, or a later message would call into a destroyed object.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::Instance())
        bus->RemoveHandlers(this);
}

void TB8ManagerMapPrintSettings::BuildItems()
{
    // Orientation and quality rows share this callback, so a change of quality also hands the
    // orientation to the printer and reaches the owner as a printer change. The unit, area and map
    // option rows use the other one.
    auto printer = [this](TQCSPDisplayItem*) { OrientationChanged(); };
    auto options = [this](TQCSPDisplayItem*) { OptionsChanged(); };
    const int box = 10, row = 15;

    TQCSPDisplayItemGroup* outer = AddGroup(nullptr, 0, 5, 5, 5, 0, "");

    TQCSPDisplayItemGroup* g = AddFoldingGroup(outer, 19, "Printer Settings", 10, true, "");
    g->FoldLocked = true;
    g->SetFoldedUp(false);
    AddSpacer(g, 4);
    printerLabel_ = AddLabel(g, 19, "Current Printer: None", 0, clBtnFace, clBtnText, false);
    AddSpacer(g, 2);
    TQCSPDisplayItemGroup* buttons = AddGroup(g, 0, 5, 0, 5, 0, "");
    AddButton(buttons, "Printer Settings...",
              [this](TQCSPDisplayItem*) {
                  // PrinterChanged follows whatever was done in the dialog, since its outcome
                  // isn't looked at here.
                  platform::Printer()->SetupDialog();
                  PrinterChanged();
              },
              21, "");
    AddSpacer(g, 4);
    TQCSPDisplayItemSplitter* split = AddSplitter(g, 47, 50, 0, 2, 0, 0);
    AddLabel(split->LeftGroup(), 17, "Page Orientation", 0, clBtnFace, clBtnText, false);
    TQCSPDisplayItemGroup* orientation = AddGroup(split->LeftGroup(), 0, 2, 0, 2, 0, "");
    portrait_ = AddRadioButton(orientation, "Portrait", printer, false, row, box, "");
    landscape_ = AddRadioButton(orientation, "Landscape", printer, true, row, box, "");
    AddLabel(split->RightGroup(), 17, "Measurement Unit", 0, clBtnFace, clBtnText, false);
    TQCSPDisplayItemGroup* unit = AddGroup(split->RightGroup(), 0, 2, 0, 2, 0, "");
    millimetres_ = AddRadioButton(unit, "Millimetres", options, true, row, box, "");
    inches_ = AddRadioButton(unit, "Inches", options, false, row, box, "");
    dimensionsLabel_ = AddLabel(g, 19, "Page Dimensions: 0x0 mm", 0, clBtnFace, clBtnText, false);

    AddSpacer(outer, 10);
    TQCSPDisplayItemGroup* quality = AddFoldingGroup(outer, 19, "Print Quality", 10, true, "");
    TQCSPDisplayItemGroup* qualities = AddGroup(quality, 0, 2, 0, 2, 0, "");
    draft_ = AddRadioButton(qualities, "Draft", printer, false, row, box, "");
    normal_ = AddRadioButton(qualities, "Normal", printer, true, row, box, "");
    detailed_ = AddRadioButton(qualities, "Detailed", printer, false, row, box, "");

    AddSpacer(outer, 10);
    TQCSPDisplayItemGroup* area = AddFoldingGroup(outer, 19, "Print Area Size", 10, true, "");
    // 40 % for the modes: at half, the scale button of a 200-pixel column
    // cut a whole-country scale ("7,489,76").
    TQCSPDisplayItemSplitter* areaSplit = AddSplitter(area, 45, 40, 0, 0, 0, 0);
    TQCSPDisplayItemGroup* modes = AddGroup(areaSplit->LeftGroup(), 0, 2, 0, 2, 0, "");
    fit_ = AddRadioButton(modes, "Fit", options, true, row, box, "");
    fitWidth_ = AddRadioButton(modes, "Fit Width", options, false, row, box, "");
    fitHeight_ = AddRadioButton(modes, "Fit Height", options, false, row, box, "");
    TQCSPDisplayItemSplitter* scaleSplit = AddSplitter(areaSplit->RightGroup(), 17, 50, 0, 0, 0, 0);
    AddLabel(scaleSplit->LeftGroup(), 17, "Scale 1:", 1, clBtnFace, clBtnText, false);
    // The caption is a placeholder until UpdateScaleText writes the scale into it.
    scaleButton_ = AddButton(scaleSplit->RightGroup(), "???????", [this](TQCSPDisplayItem*) { ScalePrompt(); }, 15, "");
    scaleButton_->SetTextAlignment(0);
    areaSlider_ = AddSlider(areaSplit->RightGroup(), 18, 10, 100, 95, 10, options, "");

    AddSpacer(outer, 10);
    TQCSPDisplayItemGroup* furniture = AddFoldingGroup(outer, 19, "Map Print Options", 10, true, "");
    TQCSPDisplayItemGroup* checks = AddGroup(furniture, 0, 2, 1, 2, 2, "");
    north_ = AddCheckBox(checks, "Print Map North Symbol", options, true, row, box, false, "");
    scaleBar_ = AddCheckBox(checks, "Print Map Scale", options, true, row, box, false, "");
    grid_ = AddCheckBox(checks, "Print Coordinate Grid", options, false, row, box, false, "");
    border_ = AddCheckBox(checks, "Print Map Border", options, true, row, box, false, "");
    overlays_ = AddCheckBox(checks, "Print Map Overlays", options, true, row, box, false, "");
    AddSpacer(checks, 4);
    showTitle_ = AddCheckBox(checks, "Show Map Title", options, true, row, box, false, "");
    // The caption is also where the title is kept: GetMapTitle returns it whole and SetMapTitle
    // replaces it.
    titleButton_ = AddButton(checks, "Map Title: \"\"", [this](TQCSPDisplayItem*) { TitlePrompt(); }, row, "");
    titleFontButton_ = AddButton(checks, "Map Title Font", [this](TQCSPDisplayItem*) { TitleFontPrompt(); }, row, "");
}

// Gives the first row in collection order whose caption matches exactly, or null. The scale and
// title buttons change their captions, so they can't be found by the ones they were built with.
TQCSPDisplayItem* TB8ManagerMapPrintSettings::FindRow(const std::string& caption) const
{
    std::vector<TQCItem*> all;
    const_cast<TB8ManagerMapPrintSettings*>(this)->CollectItems(all);
    for (TQCItem* item : all)
        if (auto* row = dynamic_cast<TQCSPDisplayItem*>(item); row && row->Text() == caption)
            return row;
    return nullptr;
}

// ---- rows

bool TB8ManagerMapPrintSettings::IsLandscape() const { return landscape_ && landscape_->Checked(); }

// Both buttons are written, so the pair ends with one mark whichever was set before. The printer
// isn't told here; that is done in OrientationChanged.
void TB8ManagerMapPrintSettings::SetOrientation(bool landscape)
{
    if (landscape_)
        landscape_->SetChecked(landscape);
    if (portrait_)
        portrait_->SetChecked(!landscape);
}

// Judged by the inches button alone, so the answer is metric while the rows don't exist.
bool TB8ManagerMapPrintSettings::IsMetric() const { return !(inches_ && inches_->Checked()); }

void TB8ManagerMapPrintSettings::SetMeasurementUnit(bool metric)
{
    if (millimetres_)
        millimetres_->SetChecked(metric);
    if (inches_)
        inches_->SetChecked(!metric);
}

// Draft is the fallback: 0 comes back when neither of the other two is marked, and also before
// BuildItems.
int TB8ManagerMapPrintSettings::GetPrintQuality() const
{
    if (normal_ && normal_->Checked())
        return 1;
    if (detailed_ && detailed_->Checked())
        return 2;
    return 0;
}

int TB8ManagerMapPrintSettings::GetPrintAreaMode() const
{
    if (fitWidth_ && fitWidth_->Checked())
        return 1;
    if (fitHeight_ && fitHeight_->Checked())
        return 2;
    return 0;
}

void TB8ManagerMapPrintSettings::SetPrintAreaMode(int mode)
{
    // fit_ stands for all three buttons, which BuildItems makes together. A mode outside 0 to 2
    // would clear them all, and GetPrintAreaMode reads that as 0.
    if (!fit_)
        return;
    fit_->SetChecked(mode == 0);
    fitWidth_->SetChecked(mode == 1);
    fitHeight_->SetChecked(mode == 2);
}

int TB8ManagerMapPrintSettings::GetAreaPercent() const
{
    // Without a slider the answer is 100, which GetMapRectOnPage takes as no shrinking.
    return areaSlider_ ? static_cast<int>(std::lround(areaSlider_->Position())) : 100;
}

void TB8ManagerMapPrintSettings::SetAreaPercent(int percent)
{
    if (areaSlider_)
        areaSlider_->SetPosition(percent);
}

// These six answer false until the rows exist.
bool TB8ManagerMapPrintSettings::GetPrintNorthSymbol() const { return north_ && north_->Checked(); }
bool TB8ManagerMapPrintSettings::GetPrintScaleBar() const { return scaleBar_ && scaleBar_->Checked(); }
bool TB8ManagerMapPrintSettings::GetPrintGrid() const { return grid_ && grid_->Checked(); }
bool TB8ManagerMapPrintSettings::GetPrintBorder() const { return border_ && border_->Checked(); }
bool TB8ManagerMapPrintSettings::GetPrintOverlays() const { return overlays_ && overlays_->Checked(); }
bool TB8ManagerMapPrintSettings::GetShowMapTitle() const { return showTitle_ && showTitle_->Checked(); }

void TB8ManagerMapPrintSettings::SetPrintScaleBar(bool value)
{
    if (scaleBar_)
        scaleBar_->SetChecked(value);
}

void TB8ManagerMapPrintSettings::SetPrintGrid(bool value)
{
    if (grid_)
        grid_->SetChecked(value);
}

void TB8ManagerMapPrintSettings::SetPrintBorder(bool value)
{
    if (border_)
        border_->SetChecked(value);
}

std::string TB8ManagerMapPrintSettings::GetMapTitle() const { return titleButton_ ? titleButton_->Text() : ""; }

void TB8ManagerMapPrintSettings::SetMapTitle(const std::string& text)
{
    if (titleButton_)
        titleButton_->SetText(text);
}

void TB8ManagerMapPrintSettings::SetPrinterName(const std::string& text)
{
    if (printerLabel_)
        printerLabel_->SetText(text);
}

void TB8ManagerMapPrintSettings::SetPageDimensionsText(const std::string& text)
{
    if (dimensionsLabel_)
        dimensionsLabel_->SetText(text);
}

// The text starts with the blank that UpdateScaleText puts before the number; ParseScaleText drops
// it when the prompt hands it back.
std::string TB8ManagerMapPrintSettings::GetScaleText() const { return scaleButton_ ? scaleButton_->Text() : ""; }

// Gives, for example,
// "Quality=1;Metric=1;Area=0;Percent=80;North=1;Scale=1;Grid=0;Border=1;Overlays=1;Title=1". The
// keys must stay the same as those OptionsFromText compares. Orientation, title text, title font
// and scale aren't part of it.
std::string TB8ManagerMapPrintSettings::OptionsToText() const
{
    const auto bit = [](bool v) { return v ? "1" : "0"; };
    return std::string("Quality=") + std::to_string(GetPrintQuality()) + ";Metric=" + bit(IsMetric()) +
           ";Area=" + std::to_string(GetPrintAreaMode()) + ";Percent=" + std::to_string(GetAreaPercent()) +
           ";North=" + bit(GetPrintNorthSymbol()) + ";Scale=" + bit(GetPrintScaleBar()) +
           ";Grid=" + bit(GetPrintGrid()) + ";Border=" + bit(GetPrintBorder()) +
           ";Overlays=" + bit(GetPrintOverlays()) + ";Title=" + bit(GetShowMapTitle());
}

// Fields may come in any order, unknown keys are passed over, and of two fields with one key the
// later valid one wins.
void TB8ManagerMapPrintSettings::OptionsFromText(const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string field = text.substr(at, end - at);
        // After the last field this lands beyond the end of the text, which ends the loop.
        at = end + 1;
        const size_t eq = field.find('=');
        // The length counted from the equals sign includes the sign itself, so a value may have up
        // to three digits: "Percent=100" passes and "Percent=1000" is skipped. That also keeps
        // std::stoi within the range of an int.
        if (eq == std::string::npos || eq + 1 >= field.size() || field.size() - eq > 4)
            continue;
        const std::string key = field.substr(0, eq), value = field.substr(eq + 1);
        // With digits alone left, std::stoi can't throw; "-5" or an entry with a blank is skipped.
        if (value.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int v = std::stoi(value);
        // A check box takes 0 or 1; a larger number leaves it as it is.
        const auto set = [v](TQCSPDICheckedBtn* box) {
            if (box && v <= 1)
                box->SetChecked(v == 1);
        };
        if (key == "Quality" && v <= 2) {
            // draft_ is tested for all three, which exist together or not at all.
            if (draft_)
                draft_->SetChecked(v == 0), normal_->SetChecked(v == 1), detailed_->SetChecked(v == 2);
        } else if (key == "Metric" && v <= 1) {
            SetMeasurementUnit(v == 1);
        } else if (key == "Area" && v <= 2) {
            SetPrintAreaMode(v);
        } else if (key == "Percent" && v >= 10 && v <= 100) {
            SetAreaPercent(v);
        } else if (key == "North") {
            set(north_);
        } else if (key == "Scale") {
            set(scaleBar_);
        } else if (key == "Grid") {
            set(grid_);
        } else if (key == "Border") {
            set(border_);
        } else if (key == "Overlays") {
            set(overlays_);
        } else if (key == "Title") {
            set(showTitle_);
        }
    }
}

// ---- events

void TB8ManagerMapPrintSettings::PrinterChanged()
{
    // PrinterChanged and OptionsChanged post the same message and differ in the hook they call,
    // which is how the owner tells the two kinds of change apart.
    MessageBus().Post(this, {msgPrintSettingsChanged});
    // Calling an empty std::function throws, so an unset hook must be skipped.
    if (OnPrinterChanged)
        OnPrinterChanged(this);
}

void TB8ManagerMapPrintSettings::OptionsChanged()
{
    MessageBus().Post(this, {msgPrintSettingsChanged});
    if (OnOptionsChanged)
        OnOptionsChanged(this);
}

void TB8ManagerMapPrintSettings::OrientationChanged()
{
    // The printer gets the orientation before PrinterChanged runs, so that whoever reads the paper
    // in response finds it already turned.
    platform::Printer()->SetLandscape(IsLandscape());
    PrinterChanged();
}

void TB8ManagerMapPrintSettings::TitlePrompt()
{
    // The prompt edits a copy; the button's text changes only when InputQuery returns true.
    std::string title = GetMapTitle();
    if (InputQuery("Map Title", "New map title", title))
        SetMapTitle(title);
}

void TB8ManagerMapPrintSettings::TitleFontPrompt()
{
    // The dialog works on a copy, so leaving it without accepting keeps TitleFont as it was.
    platform::TFont font = TitleFont;
    if (platform::RunFontDialog(font))
        TitleFont = font;
}

// "25.000", "25,000" and "1:25 000" all give 25000, whichever grouping sign the user has. On
// false, scale is left untouched.
bool TB8ManagerMapPrintSettings::ParseScaleText(const std::string& text, int64_t& scale)
{
    // "1:25,000" is read after its colon; thousands separators are dropped
    // with everything else that is not a digit (a leading minus is kept).
    const size_t colon = text.rfind(':');
    const std::string part = colon == std::string::npos ? text : text.substr(colon + 1);
    std::string digits;
    for (char c : part) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '-' && digits.empty())
            digits = "-";
    }
    // Eighteen characters, a minus included, always fit in 64 bits, so std::stoll can't overflow.
    // A lone minus isn't a number.
    if (digits.empty() || digits == "-" || digits.size() > 18)
        return false;
    scale = std::stoll(digits);
    return true;
}

void TB8ManagerMapPrintSettings::ScalePrompt()
{
    std::string text = GetScaleText();
    if (!InputQuery("Set Map Scale", "Please enter a new scale to print the map to", text))
        return;
    int64_t scale = 0;
    if (!ParseScaleText(text, scale)) {
        ShowMessage("There was an error interpreting that scale value.");
        return;
    }
    // This is the range SetPrintScale accepts, 2 to 9,999,999, and it makes the narrowing to 32
    // bits exact. Other numbers leave the view and StoredScale alone without a message.
    if (scale > 1 && scale < 10000000)
        SetPrintScale(static_cast<int32_t>(scale), true);
}

void TB8ManagerMapPrintSettings::ViewChanged(const TRect& rect)
{
    // The view is stored before the message goes out and the text is redone, since both the
    // listeners and GetPrintScale work from ViewRect.
    ViewRect = rect;
    MessageBus().Post(this, {msgPrintSettingsChanged});
    UpdateScaleText();
}

// ---- geometry

void TB8ManagerMapPrintSettings::SetViewRect(const TRect& worldRect)
{
    // Unlike ViewChanged, this posts no message.
    ViewRect = worldRect;
    UpdateScaleText();
}

// The printer's offsets are taken off on both sides, scaled from paper to target. With paper 5000
// wide, a target 500 wide and OffsetX 100, f is 0.1 and 10 pixels go at the left and at the right.
// The width's factor serves the height too, so the target should have the paper's proportions.
// toOrigin keeps the size and moves the corner to 0,0.
TRect TB8ManagerMapPrintSettings::GetPrintableRect(const TRect& target, bool toOrigin) const
{
    // Paper that hasn't been read has no width to divide by; the empty answer makes
    // GetMapRectOnPage answer empty too.
    const int paperWidth = PaperRect.Right - PaperRect.Left;
    if (paperWidth <= 0)
        return {0, 0, 0, 0};
    const double f = static_cast<double>(target.Right - target.Left) / paperWidth;
    const int dx = RoundHalf(f * OffsetX), dy = RoundHalf(f * OffsetY);
    TRect r{target.Left + dx, target.Top + dy, target.Right - dx, target.Bottom - dy};
    if (toOrigin)
        r = {0, 0, r.Right - r.Left, r.Bottom - r.Top};
    return r;
}

TRect TB8ManagerMapPrintSettings::GetMapRectOnPage(const TRect& page) const
{
    // World y grows upwards, hence Top minus Bottom. The subtraction is done in doubles because a
    // difference of two large coordinates may not fit an int. The initial ViewRect of -1s has no
    // width and ends below.
    const double w = static_cast<double>(ViewRect.Right) - ViewRect.Left;
    const double h = static_cast<double>(ViewRect.Top) - ViewRect.Bottom;
    if (w <= 0 || h <= 0 || SettingsRectEmpty(page))
        return {0, 0, 0, 0};
    const TRect inner{page.Left + 1, page.Top + 1, page.Right - 1, page.Bottom - 1};
    const double pw = inner.Right - inner.Left, ph = inner.Bottom - inner.Top;
    int mode = GetPrintAreaMode();
    // Fit takes whichever side runs out first. An inner page of 1000x500 has ratio 2 and a view of
    // 4000x3000 has 1.33, so the height decides: 500 high and 667 wide. When the user picks Fit
    // Width or Fit Height, the other side may reach beyond the page.
    if (mode == 0)
        mode = pw / ph < w / h ? 1 : 2;
    int mw, mh;
    if (mode == 1) {
        mw = static_cast<int>(pw);
        mh = RoundHalf(pw * h / w);
    } else {
        mh = static_cast<int>(ph);
        mw = RoundHalf(ph * w / h);
    }
    const int percent = GetAreaPercent();
    // Both sides shrink by the same factor after fitting: 667x500 at 80 percent becomes 534x400.
    if (percent != 100) {
        mw = RoundHalf(mw * percent / 100.0);
        mh = RoundHalf(mh * percent / 100.0);
    }
    TRect r{inner.Left, inner.Top, inner.Left + mw, inner.Top + mh};
    // The rectangle is moved until its midpoint matches the page's, so any overhang is shared by
    // both sides. Adding one shift to both edges keeps the size just worked out.
    const int dx = RoundHalf((page.Left + page.Right) / 2.0) - RoundHalf((r.Left + r.Right) / 2.0);
    const int dy = RoundHalf((page.Top + page.Bottom) / 2.0) - RoundHalf((r.Top + r.Bottom) / 2.0);
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

TRect TB8ManagerMapPrintSettings::GetMapRectOnPaper() const
{
    if (SettingsRectEmpty(PaperRect))
        return {0, 0, 0, 0};
    // Not moved to the origin, so the result stays in the coordinates of PaperRect.
    return GetMapRectOnPage(GetPrintableRect(PaperRect, false));
}

// Pixels over pixels per inch give inches, and an inch is 0.254 decimetres: 3000 pixels at 600 are
// 5 inches, or 1.27. A result of 0 means the width isn't known, and GetPrintScale then answers
// with StoredScale.
double TB8ManagerMapPrintSettings::MapWidthOnPaper() const
{
    if (!platform::Printer()->Printers().empty()) {
        if (ResolutionX <= 0)
            return 0;
        const TRect map = GetMapRectOnPaper();
        return static_cast<double>(map.Right - map.Left) / ResolutionX * 0.254;
    }
    const int width = ScreenMapWidth ? ScreenMapWidth() : 0;
    return ScreenDpi > 0 ? static_cast<double>(width) / ScreenDpi * 0.254 : 0;
}

double TB8ManagerMapPrintSettings::GroundPerNative() const
{
    const TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    // Without a projection one native unit counts as one on the ground.
    return projection ? GroundPerNativeAcross(projection->CurrentProjection, ViewRect) : 1.0;
}

int32_t TB8ManagerMapPrintSettings::GetPrintScale() const
{
    const double paper = MapWidthOnPaper();
    // The scale of the ground: a Web Mercator metre is less of it.
    const double w = (static_cast<double>(ViewRect.Right) - ViewRect.Left) * GroundPerNative();
    if (paper <= 0 || w <= 0)
        return StoredScale;
    // View and paper are in the same unit, so their quotient is the scale: a view 63,500 wide on
    // 1.27 of paper gives 50,000.
    const int64_t computed = std::llround(w / paper);
    // SetPrintScale rounds the view to whole units, so the scale worked back from it can be off by
    // one. Within that distance the user's own number is shown, not 24,999 for 25,000.
    if (std::llabs(computed - StoredScale) <= 1)
        return StoredScale;
    return static_cast<int32_t>(std::min<int64_t>(computed, INT32_MAX));
}

void TB8ManagerMapPrintSettings::SetPrintScale(int32_t scale, bool remember)
{
    if (scale < 2 || scale > 9999999)
        return;
    // Kept even when there is no view yet, so GetPrintScale can already answer with it.
    if (remember)
        StoredScale = scale;
    const double w = static_cast<double>(ViewRect.Right) - ViewRect.Left;
    const double h = static_cast<double>(ViewRect.Top) - ViewRect.Bottom;
    if (w <= 0)
        return;
    // The inverse of GetPrintScale: 1.27 of paper at 50,000 covers 63,500 on the ground, half of
    // it 31,750. Dividing by GroundPerNative turns that into projection units.
    const double halfWidth = MapWidthOnPaper() * scale / 2 / GroundPerNative();
    // The view keeps its proportions. In the fitting modes the paper width depends on them, so the
    // width used above still holds for the new view.
    const double halfHeight = halfWidth * (h / w);
    const double cx = RoundHalf((static_cast<double>(ViewRect.Left) + ViewRect.Right) / 2);
    const double cy = RoundHalf((static_cast<double>(ViewRect.Top) + ViewRect.Bottom) / 2);
    const TRect rect{RoundHalf(cx - halfWidth), RoundHalf(cy + halfHeight), RoundHalf(cx + halfWidth),
                     RoundHalf(cy - halfHeight)};
    // This only asks for the view. ViewRect and the scale text follow when a view message arrives.
    MessageBus().PostRect(this, rect, 0, {msgMapSetView});
}

void TB8ManagerMapPrintSettings::UpdateScaleText()
{
    // Remembers that an update was held back; the next call with the deferral off clears it. The
    // return must come before GetPrintScale, which reaches the printer through MapWidthOnPaper.
    scalePending_ = DeferPrinterReads;
    if (DeferPrinterReads)
        return;
    if (scaleButton_)
        scaleButton_->SetText(" " + FormatWithThousands(GetPrintScale()));
}
