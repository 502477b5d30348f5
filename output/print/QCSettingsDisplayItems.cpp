/*
 * Implements a settings panel whose rows are painted by hand into a bitmap. The Add builders at
 * the end create rows under the panel or a group; groups stack their children by GetDisplayHeight,
 * and a splitter holds two groups side by side. ItemAt finds the row under a point and narrows the
 * rectangle to it; the mouse methods need that same rectangle, since they compute their boxes,
 * tracks and scrollbars from it. Setters report Changed when a value really differs, while mouse
 * methods can also repaint their row at once on the canvas they are given.
 */
#include "output/print/QCSettingsDisplayItems.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/app/QDialogs.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gfx/QScrollbar.h"
#include "platform/gfx/Text.h"

using namespace platform;

namespace {

// Compares after converting to the field's type and answers whether the field changed. Setters
// with a range must test it before calling, because the cast narrows silently: 65541 put into a
// 16-bit field would become 5.
template <class T, class V>
bool Store(T& field, V value)
{
    if (field == static_cast<T>(value))
        return false;
    field = static_cast<T>(value);
    return true;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int RoundInt(long double v) { return static_cast<int>(std::lround(static_cast<double>(v))); }

// Indexed by the stored alignment, so the order is fixed by PaintCaption, where 1 is right and 2
// is centre.
const char* const kAlignments[] = {"Left Align", "Right Align", "Centre Align"};
// One entry for each value from 0 to 3 that the bevel setters let through; the position in the
// table is the stored number.
const char* const kBevels[] = {"None", "Lowered", "Raised", "Space"};

// A bracket that gathers a builder's changes into one notification.
struct UpdateBracket {
    explicit UpdateBracket(TQC* item) : item_(item) { item_->BeginUpdate(); }
    // Runs on the early returns too, so a builder that gives up with nullptr still closes what it
    // opened. Builders nest these brackets: AddRadioButton holds one while AddCheckBox and AddItem
    // open theirs.
    ~UpdateBracket() { item_->EndUpdate(true); }
    TQC* item_;
};

// Right and Bottom count as outside here, while the hit tests use PointInRectInclusive, which
// takes the edges in. A rectangle of zero width is therefore empty and can still be hit on its
// edge, so the splitter asks this first.
bool RectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// A null canvas means the state changes without being drawn. The row's rectangle serves as the
// clip as well.
void Repaint(TQCSPDisplayItem* item, TBitmap32* canvas, const TRect& r)
{
    if (canvas)
        item->Paint(*canvas, r, r);
}

} // namespace

// Shared by the panel and the group, so both take the same kinds of row. The two halves of a
// splitter are left out, because they belong only under a splitter.
#define SP_ROW_CLASSES                                                                                   \
    std::vector<TQCClassRef>                                                                             \
    {                                                                                                    \
        &TQCSPDisplayItem::StaticClass, &TQCSPDisplayItemGroup::StaticClass,                             \
            &TQCSPDisplayItemSplitter::StaticClass, &TQCSPDIHeading::StaticClass, &TQCSPDIBtn::StaticClass, \
            &TQCSPDIColorBtn::StaticClass, &TQCSPDICheckedBtn::StaticClass, &TQCSPDISlider::StaticClass,   \
            &TQCSPDIListbox::StaticClass, &TQCSPDIMemo::StaticClass                                        \
    }

// The class codes must stay distinct: children are created by code, and the splitter's CreateChild
// picks its class by comparing them. The group marks the inherited display height read-only, in
// step with its SetPropertyNumber, which ignores a write to it.
QC_DEFINE_CLASS(TQCSPDisplayItems, {.Name = "TQCSPDisplayItems", .Parent = &TQC::StaticClass, .Code = 32500,
                                    .Caption = "TQCSPDisplayItems", .ImageIndex = 73, .PersistentIDs = false,
                                    .ChildClasses = SP_ROW_CLASSES})

QC_DEFINE_CLASS(TQCSPDisplayItem,
                {.Name = "TQCSPDisplayItem", .Parent = &TQC::StaticClass, .Code = 32502,
                 .Caption = "TQCSPDisplayItem", .ImageIndex = 75, .PersistentIDs = false,
                 .Properties = {{"TXT", "Text", ptString, pstPlain},
                                {"DHT", "Display Height", ptNumber, pstInt16},
                                {"BGC", "Background Color", ptNumber, pstColor},
                                {"TAL", "Text Alignment", ptListIndex, pstInt16},
                                {"TXTC", "Text Color", ptNumber, pstColor},
                                {"TXTS", "Text Size", ptNumber, pstInt16},
                                {"TXTF", "Text Font", ptString, pstFont},
                                {"TXTB", "Text Bold", ptBoolean, pstYesNo},
                                {"TXTI", "Text Italic", ptBoolean, pstYesNo},
                                {"OBE", "Outer Bevel", ptListIndex, pstInt16},
                                {"IBE", "Inner Bevel", ptListIndex, pstInt16},
                                {"PFN", "PPFName", ptString, pstPlain},
                                {"EVN", "Event Name", ptString, pstPlain},
                                {"VISB", "Visible", ptBoolean, pstYesNo}},
                 .ChildClasses = std::vector<TQCClassRef>{}})

QC_DEFINE_CLASS(TQCSPDIHeading, {.Name = "TQCSPDIHeading", .Parent = &TQCSPDisplayItem::StaticClass,
                                 .Code = 32503, .Caption = "TQCSPDIHeading", .ImageIndex = 76})
QC_DEFINE_CLASS(TQCSPDIBtn, {.Name = "TQCSPDIBtn", .Parent = &TQCSPDisplayItem::StaticClass, .Code = 32504,
                             .Caption = "TQCSPDIBtn", .ImageIndex = 77})
QC_DEFINE_CLASS(TQCSPDIColorBtn, {.Name = "TQCSPDIColorBtn", .Parent = &TQCSPDIBtn::StaticClass, .Code = 32505,
                                  .Caption = "TQCSPDIColorBtn", .ImageIndex = 78,
                                  .Properties = {{"COLO", "Color", ptNumber, pstColor},
                                                 {"BXS", "Box Size", ptNumber, pstInt16}}})
QC_DEFINE_CLASS(TQCSPDICheckedBtn, {.Name = "TQCSPDICheckedBtn", .Parent = &TQCSPDIColorBtn::StaticClass,
                                    .Code = 32506, .Caption = "TQCSPDICheckedBtn", .ImageIndex = 79,
                                    .Properties = {{"CHK", "Checked", ptBoolean, pstYesNo},
                                                   {"SCB", "Show Color Box", ptBoolean, pstYesNo},
                                                   {"RDS", "Radio Style", ptBoolean, pstYesNo},
                                                   {"TPF", "Tickmark PPFName", ptString, pstPlain}}})
QC_DEFINE_CLASS(TQCSPDISlider, {.Name = "TQCSPDISlider", .Parent = &TQCSPDisplayItem::StaticClass, .Code = 32510,
                                .Caption = "TQCSPDISlider", .ImageIndex = 83,
                                .Properties = {{"SMAX", "Maximum", ptNumber, pstInt32},
                                               {"SMIN", "Minimum", ptNumber, pstInt32},
                                               {"SPOS", "Position", ptNumber, pstInt32},
                                               {"TFRE", "Tick Frequency", ptNumber, pstInt32}}})
QC_DEFINE_CLASS(TQCSPDIListbox, {.Name = "TQCSPDIListbox", .Parent = &TQCSPDisplayItem::StaticClass,
                                 .Code = 32511, .Caption = "TQCSPDIListbox", .ImageIndex = 84,
                                 .Properties = {{"IHGT", "Item Height", ptNumber, pstInt16},
                                                {"IIDX", "Item Index", ptNumber, pstInt16},
                                                {"LSTI", "List Items", ptText, pstLines}}})
QC_DEFINE_CLASS(TQCSPDIMemo, {.Name = "TQCSPDIMemo", .Parent = &TQCSPDisplayItem::StaticClass, .Code = 32512,
                              .Caption = "TQCSPDIMemo", .ImageIndex = 85,
                              .Properties = {{"MEML", "Lines", ptText, pstLines},
                                             {"MEMRH", "Row Height", ptNumber, pstInt16}}})
QC_DEFINE_CLASS(TQCSPDisplayItemGroup,
                {.Name = "TQCSPDisplayItemGroup", .Parent = &TQCSPDisplayItem::StaticClass, .Code = 32501,
                 .Caption = "TQCSPDisplayItemGroup", .ImageIndex = 74,
                 .Properties = {{"IBR", "Left Border", ptNumber, pstInt16},
                                {"RBR", "Right Border", ptNumber, pstInt16},
                                {"TBR", "Top Border", ptNumber, pstInt16},
                                {"BBR", "Bottom Border", ptNumber, pstInt16},
                                {"AFU", "Allow Fold Up", ptBoolean, pstYesNo},
                                {"FDU", "Folded Up", ptBoolean, pstYesNo},
                                {"FUH", "Folded Up Height", ptNumber, pstUInt16}},
                 .FlagOverrides = {{TQCSPDisplayItem::piDisplayHeight, pfReadOnly}},
                 .ChildClasses = SP_ROW_CLASSES})
QC_DEFINE_CLASS(TQCSPDisplayItemSplitterLeft,
                {.Name = "TQCSPDisplayItemSplitterLeft", .Parent = &TQCSPDisplayItemGroup::StaticClass,
                 .Code = 32508, .Caption = "TQCSPDisplayItemSplitterLeft", .ImageIndex = 81})
QC_DEFINE_CLASS(TQCSPDisplayItemSplitterRight,
                {.Name = "TQCSPDisplayItemSplitterRight", .Parent = &TQCSPDisplayItemSplitterLeft::StaticClass,
                 .Code = 32509, .Caption = "TQCSPDisplayItemSplitterRight", .ImageIndex = 82})
QC_DEFINE_CLASS(TQCSPDisplayItemSplitter,
                {.Name = "TQCSPDisplayItemSplitter", .Parent = &TQCSPDisplayItem::StaticClass, .Code = 32507,
                 .Caption = "TQCSPDisplayItemSplitter", .ImageIndex = 80,
                 .Properties = {{"IBR", "Left Split Width", ptNumber, pstInt16},
                                {"LSP", "Left Split Percentage", ptNumber, pstInt16},
                                {"USP", "Use Split Percentage", ptBoolean, pstYesNo}},
                 .ChildClasses = std::vector<TQCClassRef>{&TQCSPDisplayItemSplitterLeft::StaticClass,
                                                          &TQCSPDisplayItemSplitterRight::StaticClass}})

// ---- TQCSPDisplayItem -----------------------------------------------------------------

TQCSPDisplayItem::TQCSPDisplayItem(TQC* parent, int32_t id, std::string name)
    : TQC(parent, id, std::move(name)), backgroundColor_(clBtnFace)
{
}

// A hidden row answers 0, and StackChildren skips rows without height. Hiding a row thus closes
// the gap it leaves and keeps it from being painted or hit. Layout code must ask this method, not
// read displayHeight_.
int TQCSPDisplayItem::GetDisplayHeight() { return visible_ ? displayHeight_ : 0; }

void TQCSPDisplayItem::SetText(const std::string& value)
{
    if (Store(text_, value))
        Changed();
}

// A value outside 0 to 399 is ignored, not clamped: after 400 the old height stands. 0 is accepted
// and takes the row out of the layout as hiding it does.
void TQCSPDisplayItem::SetDisplayHeight(int value)
{
    if (value >= 0 && value <= 399 && Store(displayHeight_, value))
        Changed();
}

void TQCSPDisplayItem::SetTextColor(TColor value)
{
    if (Store(textColor_, value))
        Changed();
}

void TQCSPDisplayItem::SetTextFont(const std::string& value)
{
    if (Store(textFont_, value))
        Changed();
}

// Negative sizes pass; the limits are only those of a 16-bit number, the form in which the
// property table declares the size.
void TQCSPDisplayItem::SetTextSize(int value)
{
    if (value >= INT16_MIN && value <= INT16_MAX && Store(textSize_, value))
        Changed();
}

void TQCSPDisplayItem::SetOuterBevel(int value)
{
    if (value >= 0 && value <= 3 && Store(outerBevel_, value))
        Changed();
}

void TQCSPDisplayItem::SetInnerBevel(int value)
{
    if (value >= 0 && value <= 3 && Store(innerBevel_, value))
        Changed();
}

void TQCSPDisplayItem::SetTextBold(bool value)
{
    if (Store(textBold_, value))
        Changed();
}

void TQCSPDisplayItem::SetTextItalic(bool value)
{
    if (Store(textItalic_, value))
        Changed();
}

void TQCSPDisplayItem::SetBackgroundColor(TColor value)
{
    if (Store(backgroundColor_, value))
        Changed();
}

// 0 is left, 1 right and 2 centre. Anything else leaves the alignment as it was.
void TQCSPDisplayItem::SetTextAlignment(int value)
{
    if (value >= 0 && value <= 2 && Store(textAlignment_, value))
        Changed();
}

void TQCSPDisplayItem::SetVisible(bool value)
{
    if (Store(visible_, value))
        Changed();
}

void TQCSPDisplayItem::SetPPFName(const std::string& value)
{
    if (Store(ppfName_, value))
        Changed();
}

void TQCSPDisplayItem::SetEventName(const std::string& value)
{
    if (Store(eventName_, value))
        Changed();
}

// Climbs to the nearest panel, through groups and splitters. Answers nullptr for a row that hangs
// under no panel, so callers have to check.
TQCSPDisplayItems* TQCSPDisplayItem::Owner() const
{
    for (TQC* p = GetParent(); p; p = p->GetParent())
        if (auto* items = dynamic_cast<TQCSPDisplayItems*>(p))
            return items;
    return nullptr;
}

// The rectangle goes both ways: the caller passes the row's place, and containers replace it with
// the place of the row they found. A plain row has nothing inside it and leaves it unchanged.
TQCSPDisplayItem* TQCSPDisplayItem::ItemAt(TRect& r, int x, int y)
{
    return visible_ && PointInRectInclusive(r, x, y) ? this : nullptr;
}

// Draws the outer ring, then the inner one inside it, fills the rest with the background and
// answers that rest. Each ring drawn costs one pixel on every side. For a rectangle 0,0,100,20
// with one plain ring the rest is 1,1,99,19; with the double edge of a raised button it is
// 1,1,98,18.
TRect TQCSPDisplayItem::PaintFrame(TCanvas& canvas, const TRect& r)
{
    TRect rr = r;
    auto ring = [&](uint8_t value, bool outer) {
        if (value == sbNone)
            return;
        // This kind of ring is drawn in the background colour, so it can't be seen, yet it takes
        // its pixel like the others.
        if (value == sbSpace) {
            FillRectColor(canvas, {rr.Left, rr.Top, rr.Right, rr.Top + 1}, backgroundColor_);
            FillRectColor(canvas, {rr.Left, rr.Bottom - 1, rr.Right, rr.Bottom}, backgroundColor_);
            FillRectColor(canvas, {rr.Left, rr.Top, rr.Left + 1, rr.Bottom}, backgroundColor_);
            FillRectColor(canvas, {rr.Right - 1, rr.Top, rr.Right, rr.Bottom}, backgroundColor_);
        } else {
            const bool doubleEdge = outer && IsButtonFace() && value == sbRaised;
            DrawBevelFrame(canvas, rr, value == sbRaised, doubleEdge);
            // The double edge has one more line at the right and bottom, so those two sides give
            // up a pixel before the common shrinking below.
            if (doubleEdge) {
                --rr.Right;
                --rr.Bottom;
            }
        }
        rr = {rr.Left + 1, rr.Top + 1, rr.Right - 1, rr.Bottom - 1};
    };
    ring(outerBevel_, true);
    ring(innerBevel_, false);
    // Two rings can use up a very small row. The empty rectangle is still returned, and
    // PaintCaption tests for it.
    if (!RectEmpty(rr))
        FillRectColor(canvas, rr, backgroundColor_);
    return rr;
}

// The indent counts from the left or the right edge and is not used for centred text. In a
// rectangle from 0 to 100, text 40 wide with an indent of 4 starts at 4 when left aligned, at 56
// when right aligned and at 30 when centred.
void TQCSPDisplayItem::PaintCaption(TCanvas& canvas, const TRect& r, int indent)
{
    if (text_.empty() || RectEmpty(r))
        return;
    // The font has to be set before the text is measured, because width and height depend on it.
    SetupCanvasFont(canvas, textFont_, textSize_, textColor_, textBold_, textItalic_);
    canvas.Brush.Style = bsClear;
    const int tw = CanvasTextWidth(canvas, text_);
    const int th = CanvasTextHeight(canvas, text_);
    const int y = r.Top + (r.Bottom - r.Top - th) / 2;
    int x = r.Left + indent;
    if (textAlignment_ == 1)
        x = r.Right - indent - tw;
    else if (textAlignment_ == 2)
        x = r.Left + (r.Right - r.Left - tw) / 2;
    CanvasTextRect(canvas, r, x, y, text_);
    // The brush was cleared so that the text leaves the background standing. It goes back to solid
    // because later painting uses the same canvas.
    canvas.Brush.Style = bsSolid;
}

void TQCSPDisplayItem::Paint(TBitmap32& bitmap, const TRect&, const TRect& itemRect)
{
    if (!visible_)
        return;
    TCanvas& canvas = bitmap.Canvas();
    const TRect inner = PaintFrame(canvas, itemRect);
    PaintCaption(canvas, inner, 4);
}

// A plain row takes no press and answers nullptr; rows that want the following moves and the
// release answer themselves.
TQCSPDisplayItem* TQCSPDisplayItem::MouseDown(int, int, const TRect&, TBitmap32*) { return nullptr; }
bool TQCSPDisplayItem::MouseMove(int, int, const TRect&, TBitmap32*) { return false; }
void TQCSPDisplayItem::MouseUp(int, int, const TRect&, TBitmap32*) {}

// Reads the stored height, so a hidden row still reports the height it will have when shown again,
// while GetDisplayHeight answers 0.
long double TQCSPDisplayItem::GetPropertyNumber(int index)
{
    switch (index) {
    case piDisplayHeight: return displayHeight_;
    case piBackgroundColor: return backgroundColor_;
    case piTextAlignment: return textAlignment_;
    case piTextColor: return textColor_;
    case piTextSize: return textSize_;
    case piOuterBevel: return outerBevel_;
    case piInnerBevel: return innerBevel_;
    default: return TQC::GetPropertyNumber(index);
    }
}

bool TQCSPDisplayItem::GetPropertyBoolean(int index)
{
    switch (index) {
    case piTextBold: return textBold_;
    case piTextItalic: return textItalic_;
    case piVisible: return visible_;
    default: return TQC::GetPropertyBoolean(index);
    }
}

// Alignment and bevels can be read in two ways: an alignment of 2 is 2 as a number and "Centre
// Align" as a string. The remainder keeps the lookup inside the table.
std::string TQCSPDisplayItem::GetPropertyString(int index)
{
    switch (index) {
    case piText: return text_;
    case piTextFont: return textFont_;
    case piPPFName: return ppfName_;
    case piEventName: return eventName_;
    case piTextAlignment: return kAlignments[textAlignment_ % 3];
    case piOuterBevel: return kBevels[outerBevel_ % 4];
    case piInnerBevel: return kBevels[innerBevel_ % 4];
    default: return TQC::GetPropertyString(index);
    }
}

// Goes through the setters, so their ranges hold here too and a value out of range is dropped
// without a sign. The base class gets the value unrounded.
void TQCSPDisplayItem::SetPropertyNumber(int index, long double value)
{
    const int v = RoundInt(value);
    switch (index) {
    case piDisplayHeight: SetDisplayHeight(v); break;
    case piBackgroundColor: SetBackgroundColor(v); break;
    case piTextAlignment: SetTextAlignment(v); break;
    case piTextColor: SetTextColor(v); break;
    case piTextSize: SetTextSize(v); break;
    case piOuterBevel: SetOuterBevel(v); break;
    case piInnerBevel: SetInnerBevel(v); break;
    default: TQC::SetPropertyNumber(index, value);
    }
}

void TQCSPDisplayItem::SetPropertyBoolean(int index, bool value)
{
    switch (index) {
    case piTextBold: SetTextBold(value); break;
    case piTextItalic: SetTextItalic(value); break;
    case piVisible: SetVisible(value); break;
    default: TQC::SetPropertyBoolean(index, value);
    }
}

void TQCSPDisplayItem::SetPropertyString(int index, const std::string& value)
{
    switch (index) {
    case piText: SetText(value); break;
    case piTextFont: SetTextFont(value); break;
    case piPPFName: SetPPFName(value); break;
    case piEventName: SetEventName(value); break;
    default: TQC::SetPropertyString(index, value);
    }
}

// The lists come from the same tables as the strings, so the position of a chosen entry is the
// number to store.
void TQCSPDisplayItem::GetPropertyListItems(int index, TQStringList& list)
{
    if (index == piTextAlignment) {
        list.assign(std::begin(kAlignments), std::end(kAlignments));
    } else if (index == piOuterBevel || index == piInnerBevel) {
        list.assign(std::begin(kBevels), std::end(kBevels));
    } else {
        TQC::GetPropertyListItems(index, list);
    }
}

// ---- heading and buttons --------------------------------------------------------------

TQCSPDIHeading::TQCSPDIHeading(TQC* parent, int32_t id, std::string name)
    : TQCSPDisplayItem(parent, id, std::move(name))
{
    // Writes the fields, not the setters, so a row under construction reports no change. The other
    // constructors do the same.
    outerBevel_ = 0;
    innerBevel_ = 0;
}

// The state is stored first because Paint chooses the frame from it. Without a bitmap only the
// state changes.
void TQCSPDIBtn::PaintPressed(TBitmap32* bitmap, const TRect& r, bool pressed)
{
    pressed_ = pressed;
    if (bitmap)
        Paint(*bitmap, r, r);
}

// The frame follows pressed_ and ignores the row's bevel settings, unlike PaintFrame. The
// caption's space leaves one pixel at the left and top and two at the right and bottom, enough for
// the double edge. It stays the same while pressed: a button of 40 by 20 gives 1,1,38,18 in both
// states.
void TQCSPDIBtn::Paint(TBitmap32& bitmap, const TRect&, const TRect& r)
{
    if (!visible_)
        return;
    TCanvas& canvas = bitmap.Canvas();
    FillRectColor(canvas, r, backgroundColor_);
    DrawBevelFrame(canvas, r, !pressed_, !pressed_);
    PaintCaption(canvas, {r.Left + 1, r.Top + 1, r.Right - 2, r.Bottom - 2}, 0);
}

TQCSPDisplayItem* TQCSPDIBtn::MouseDown(int, int, const TRect& r, TBitmap32* canvas)
{
    PaintPressed(canvas, r, true);
    return this;
}

// Answers whether the press goes on. MouseUp does not test the position itself, so a press dragged
// off makes no click only if the caller stops after a false answer.
bool TQCSPDIBtn::MouseMove(int x, int y, const TRect& r, TBitmap32* canvas)
{
    if (PointInRectInclusive(r, x, y))
        return true;
    // Dragged off before release: no click.
    PaintPressed(canvas, r, false);
    return false;
}

// The button is drawn as released before the event goes out, so a handler that takes long or opens
// a window does not leave it looking pressed.
void TQCSPDIBtn::MouseUp(int, int, const TRect& r, TBitmap32* canvas)
{
    PaintPressed(canvas, r, false);
    if (OnItemEvent)
        OnItemEvent(this);
}

TQCSPDIColorBtn::TQCSPDIColorBtn(TQC* parent, int32_t id, std::string name)
    : TQCSPDIBtn(parent, id, std::move(name))
{
    textAlignment_ = 0;
    outerBevel_ = 2;
    innerBevel_ = 0;
}

// A square, centred in the height and 4 pixels from the left edge. In a row 0,0,100,20 with a box
// size of 12 it is 4,4,16,16. Painting and hit tests both ask for it with the row's outer
// rectangle, so bevels do not shift it.
TRect TQCSPDIColorBtn::GetColorBoxRect(const TRect& r) const
{
    const int top = r.Top + (r.Bottom - r.Top - boxSize_) / 2;
    return {r.Left + 4, top, r.Left + 4 + boxSize_, top + boxSize_};
}

// Reports one change for both values, even when neither differs. The limits of SetBoxSize are not
// applied here, so the caller must bring a size that fits the row.
void TQCSPDIColorBtn::SetColorAndBoxSize(TColor color, int boxSize)
{
    color_ = color;
    boxSize_ = boxSize;
    Changed();
}

void TQCSPDIColorBtn::SetColor(TColor value)
{
    if (Store(color_, value))
        Changed();
}

// Sizes outside 8 to 100 are ignored and the old box stays.
void TQCSPDIColorBtn::SetBoxSize(int value)
{
    if (value >= 8 && value <= 100 && Store(boxSize_, value))
        Changed();
}

void TQCSPDIColorBtn::PaintSwatch(TCanvas& canvas, const TRect& box)
{
    DrawBevelRect(canvas, box, color_, false, false, false, bsSolid);
}

// PaintFrame comes first because it fills the whole row. While pressed, a sunken frame is drawn
// over the raised one, then the colour box, and the caption gets what is left to the right of the
// box.
void TQCSPDIColorBtn::Paint(TBitmap32& bitmap, const TRect&, const TRect& r)
{
    if (!visible_)
        return;
    TCanvas& canvas = bitmap.Canvas();
    TRect inner = PaintFrame(canvas, r);
    if (pressed_ && IsButtonFace())
        DrawBevelFrame(canvas, r, false, false);
    const TRect box = GetColorBoxRect(r);
    PaintSwatch(canvas, box);
    inner.Left = box.Right;
    PaintCaption(canvas, inner, 4);
}

// Only a row with a button face shows the press. A flat one still answers itself, so that the
// release can reach it.
TQCSPDisplayItem* TQCSPDIColorBtn::MouseDown(int, int, const TRect& r, TBitmap32* canvas)
{
    if (IsButtonFace())
        PaintPressed(canvas, r, true);
    return this;
}

bool TQCSPDIColorBtn::MouseMove(int x, int y, const TRect& r, TBitmap32* canvas)
{
    if (PointInRectInclusive(r, x, y))
        return true;
    if (IsButtonFace())
        PaintPressed(canvas, r, false);
    return false;
}

// Answers true only when the user accepted a colour that differs from the present one. Cancelling
// or confirming the same colour answers false, so the callers send no event.
bool TQCSPDIColorBtn::RunColorDialog()
{
    TQCSPDisplayItems* owner = Owner();
    // Stands outside the choice below because the dialog pointer may refer to it until the method
    // returns. It is used when the row has no panel or the panel has no dialog of its own.
    TQColorDialog temporary;
    TQColorDialog* dialog = owner && owner->ColorDialog ? owner->ColorDialog : &temporary;
    dialog->Color = static_cast<uint32_t>(color_);
    if (!dialog->Execute() || static_cast<TColor>(dialog->Color) == color_)
        return false;
    SetColor(static_cast<TColor>(dialog->Color));
    return true;
}

// The button is released before the dialog opens, since Execute returns only when the user is done
// with it.
void TQCSPDIColorBtn::MouseUp(int, int, const TRect& r, TBitmap32* canvas)
{
    if (IsButtonFace())
        PaintPressed(canvas, r, false);
    if (RunColorDialog() && OnItemEvent)
        OnItemEvent(this);
}

long double TQCSPDIColorBtn::GetPropertyNumber(int index)
{
    if (index == piColor)
        return color_;
    if (index == piBoxSize)
        return boxSize_;
    return TQCSPDIBtn::GetPropertyNumber(index);
}

// Takes its own two properties and leaves the rest to the parent class, so each level of the
// hierarchy needs to know only what it added.
void TQCSPDIColorBtn::SetPropertyNumber(int index, long double value)
{
    if (index == piColor)
        return SetColor(RoundInt(value));
    if (index == piBoxSize)
        return SetBoxSize(RoundInt(value));
    TQCSPDIBtn::SetPropertyNumber(index, value);
}

TQCSPDICheckedBtn::TQCSPDICheckedBtn(TQC* parent, int32_t id, std::string name)
    : TQCSPDIColorBtn(parent, id, std::move(name))
{
    textAlignment_ = 0;
}

// The check box stands where a plain colour button has its colour box. The call names the parent
// class on purpose: without that it would reach the version below, which gives the shifted colour
// box.
TRect TQCSPDICheckedBtn::GetCheckBoxRect(const TRect& r) const { return TQCSPDIColorBtn::GetColorBoxRect(r); }

// Moved one box and a gap to the right of the check box. With a box size of 12 and the row at 0,
// the check box covers 4 to 16 and the colour box 20 to 32. Top and bottom are the parent's.
TRect TQCSPDICheckedBtn::GetColorBoxRect(const TRect& r) const
{
    TRect box = TQCSPDIColorBtn::GetColorBoxRect(r);
    box.Left = r.Left + boxSize_ + 8;
    box.Right = box.Left + boxSize_;
    return box;
}

void TQCSPDICheckedBtn::SetChecked(bool value)
{
    if (Store(checked_, value))
        Changed();
}

void TQCSPDICheckedBtn::SetRadioStyle(bool value)
{
    if (Store(radioStyle_, value))
        Changed();
}

void TQCSPDICheckedBtn::SetShowColorBox(bool value)
{
    if (Store(showColorBox_, value))
        Changed();
}

void TQCSPDICheckedBtn::SetTickmarkPPFName(const std::string& value)
{
    if (Store(tickmarkPPFName_, value))
        Changed();
}

// Sets three values with at most one notification. Store has to stand to the left of the "or": the
// other way round, a first change would cut the evaluation short and leave the later fields unset.
void TQCSPDICheckedBtn::SetCheckState(bool checked, bool showColorBox, bool radioStyle)
{
    bool changed = Store(checked_, checked);
    changed = Store(showColorBox_, showColorBox) || changed;
    changed = Store(radioStyle_, radioStyle) || changed;
    if (changed)
        Changed();
}

void TQCSPDICheckedBtn::Paint(TBitmap32& bitmap, const TRect&, const TRect& r)
{
    if (!visible_)
        return;
    TCanvas& canvas = bitmap.Canvas();
    TRect inner = PaintFrame(canvas, r);
    if (pressed_ && IsButtonFace())
        DrawBevelFrame(canvas, r, false, false);
    const TRect box = GetCheckBoxRect(r);
    if (radioStyle_)
        DrawRadioButton(canvas, box, checked_, clWindow);
    else
        DrawCheckBox(canvas, box, checked_, true, clWindowText, clWindow);
    // The caption begins after the last box drawn, plus its indent of 4. With a box size of 12 in
    // a row at 0, that is at 20 without the colour box and at 36 with it.
    inner.Left = box.Right;
    if (showColorBox_) {
        const TRect swatch = GetColorBoxRect(r);
        PaintSwatch(canvas, swatch);
        inner.Left = swatch.Right;
    }
    PaintCaption(canvas, inner, 4);
}

// A radio set is made up of the radio-style buttons in one list of children. When the list is one
// half of a splitter, both halves form a single set, so choices can stand side by side. Plain
// check boxes in the same list keep their state, and this button's own state is left to the
// caller.
void TQCSPDICheckedBtn::UncheckRadioGroup()
{
    std::vector<TQC*> lists;
    TQC* parent = GetParent();
    if (!parent)
        return;
    if (auto* split = dynamic_cast<TQCSPDisplayItemSplitter*>(parent->GetParent())) {
        if (split->LeftGroup())
            lists.push_back(split->LeftGroup());
        if (split->RightGroup())
            lists.push_back(split->RightGroup());
    } else {
        lists.push_back(parent);
    }
    TQCSPDisplayItems* owner = Owner();
    // Kept so that a panel that was already muted by someone else stays muted afterwards.
    const bool wasDisabled = owner && owner->GetNotifyDisabled();
    if (owner)
        owner->TQObservedItem::SetNotifyDisabled(true);
    for (TQC* list : lists)
        for (int i = 0; i < list->GetChildCount(); ++i)
            if (auto* b = dynamic_cast<TQCSPDICheckedBtn*>(list->GetChild(i)); b && b != this && b->RadioStyle())
                b->SetChecked(false);
    if (owner)
        owner->TQObservedItem::SetNotifyDisabled(wasDisabled);
}

// Sorts a release into three cases. The colour box opens the dialog, the check box toggles, and
// the rest of the row depends on whether the row looks like a button and has an event.
// OnColorChange and OnCheckChange have precedence; OnItemEvent is the fallback where they aren't
// set.
void TQCSPDICheckedBtn::MouseUp(int x, int y, const TRect& r, TBitmap32* canvas)
{
    if (IsButtonFace())
        PaintPressed(canvas, r, false);
    if (showColorBox_ && PointInRectInclusive(GetColorBoxRect(r), x, y)) {
        if (RunColorDialog()) {
            if (OnColorChange)
                OnColorChange(this);
            else if (OnItemEvent)
                OnItemEvent(this);
        }
        // Leaves even when the dialog was cancelled, so a click on the colour box never toggles
        // the check.
        return;
    }
    const bool inBox = PointInRectInclusive(GetCheckBoxRect(r), x, y);
    // Outside the check box a click toggles only on a button face without an OnItemEvent. With
    // one, the face acts as a button of its own and the check stays as it is; on a flat row such a
    // click does nothing.
    const bool counts = inBox || (IsButtonFace() && !OnItemEvent);
    if (!counts) {
        if (IsButtonFace() && OnItemEvent)
            OnItemEvent(this);
        return;
    }
    // A chosen radio button can't be switched off by clicking it again, and no event is sent; only
    // choosing another one clears it.
    if (radioStyle_ && checked_)
        return;
    // The others are cleared first, so that at the change reported by SetChecked the set already
    // holds this one choice.
    if (radioStyle_)
        UncheckRadioGroup();
    SetChecked(!checked_);
    // Draws this row only. The radio buttons just cleared are not repainted here.
    if (canvas)
        Paint(*canvas, r, r);
    if (OnCheckChange)
        OnCheckChange(this);
    else if (OnItemEvent)
        OnItemEvent(this);
}

long double TQCSPDICheckedBtn::GetPropertyNumber(int index) { return TQCSPDIColorBtn::GetPropertyNumber(index); }

bool TQCSPDICheckedBtn::GetPropertyBoolean(int index)
{
    switch (index) {
    case piChecked: return checked_;
    case piShowColorBox: return showColorBox_;
    case piRadioStyle: return radioStyle_;
    default: return TQCSPDIColorBtn::GetPropertyBoolean(index);
    }
}

// The name is only kept and given back here; Paint draws its tick or radio mark without it.
std::string TQCSPDICheckedBtn::GetPropertyString(int index)
{
    return index == piTickmarkPPFName ? tickmarkPPFName_ : TQCSPDIColorBtn::GetPropertyString(index);
}

void TQCSPDICheckedBtn::SetPropertyBoolean(int index, bool value)
{
    switch (index) {
    case piChecked: SetChecked(value); break;
    case piShowColorBox: SetShowColorBox(value); break;
    case piRadioStyle: SetRadioStyle(value); break;
    default: TQCSPDIColorBtn::SetPropertyBoolean(index, value);
    }
}

void TQCSPDICheckedBtn::SetPropertyString(int index, const std::string& value)
{
    if (index == piTickmarkPPFName)
        return SetTickmarkPPFName(value);
    TQCSPDIColorBtn::SetPropertyString(index, value);
}

// ---- slider --------------------------------------------------------------------------

TQCSPDISlider::TQCSPDISlider(TQC* parent, int32_t id, std::string name)
    : TQCSPDisplayItem(parent, id, std::move(name))
{
    outerBevel_ = 0;
    innerBevel_ = 0;
}

// The maximum must stay above the minimum, and other values are ignored, so the order of calls
// matters. To go from 0..10 to 20..30, set the maximum first, because a minimum of 20 would be
// refused while the maximum is 10.
void TQCSPDISlider::SetMaximum(int value)
{
    if (value <= minimum_ || value == maximum_)
        return;
    maximum_ = value;
    position_ = std::min<double>(position_, value);
    Changed();
}

// The mirror case: to move a range down, from 0..10 to -20..-10, the minimum must be set first. A
// position below the new minimum is pulled up to it.
void TQCSPDISlider::SetMinimum(int value)
{
    if (value >= maximum_ || value == minimum_)
        return;
    minimum_ = value;
    position_ = std::max<double>(position_, value);
    Changed();
}

// Both ends are allowed. A value outside is refused, not clamped, so the old position stands.
void TQCSPDISlider::SetPosition(double value)
{
    if (value < minimum_ || value > maximum_)
        return;
    if (Store(position_, value))
        Changed();
}

void TQCSPDISlider::SetTickFrequency(int value)
{
    if (Store(tickFrequency_, value))
        Changed();
}

// Sets all four at once, which avoids the order the single setters need. A maximum below the
// minimum is raised to it, making an empty range that the drawing methods handle. The position is
// taken as given, so the caller has to keep it within the range.
void TQCSPDISlider::SetSliderRange(int minimum, int maximum, double position, int tickFrequency)
{
    minimum_ = minimum;
    maximum_ = std::max(maximum, minimum);
    position_ = position;
    tickFrequency_ = tickFrequency;
    Changed();
}

// Leaves 4 pixels at each side and 8 at the bottom, where Paint draws the tick marks.
TRect TQCSPDISlider::TrackRect(const TRect& r) const { return {r.Left + 4, r.Top + 3, r.Right - 4, r.Bottom - 8}; }

// The thumb is 9 pixels wide, so its left edge travels the track's width less 9. A row 117 wide
// has a track of 109 and a travel of 100; at position 5 of 0..10 the thumb stands 50 pixels in.
// With equal ends it stays at the left, which also avoids a division by zero.
TRect TQCSPDISlider::ThumbRect(const TRect& r) const
{
    const TRect track = TrackRect(r);
    const int w = track.Right - track.Left;
    int offset = 0;
    if (minimum_ < maximum_)
        offset = static_cast<int>(std::lround((w - 9) * (position_ - minimum_) / (maximum_ - minimum_)));
    return {track.Left + offset, r.Top + 2, track.Left + offset + 9, r.Bottom - 3};
}

std::vector<int> TQCSPDISlider::TickPositions(const TRect& r) const
{
    std::vector<int> ticks;
    const TRect track = TrackRect(r);
    // The middle of the 9-pixel thumb at the minimum. The width below equals the thumb's travel,
    // so each tick lies under the thumb's middle at that value.
    const int left = track.Left + 4;
    const int w = track.Right - 5 - left;
    if (tickFrequency_ <= 0 || w <= 0 || minimum_ >= maximum_)
        return ticks;
    const double range = static_cast<double>(maximum_) - minimum_;
    // Widens the step where ticks would fall closer than about a pixel. A range of 1000 over 100
    // pixels with a frequency of 1 gets a step of 10, which makes 101 ticks and not 1001.
    const int step = std::max<int>(tickFrequency_, static_cast<int>(std::lround(range / w)));
    // Counts in 64 bits, so the last addition can't overflow when the maximum is near the largest
    // int.
    for (int64_t v = minimum_; v <= maximum_; v += step)
        ticks.push_back(left + static_cast<int>(std::lround(w * (v - minimum_) / range)));
    return ticks;
}

// The inverse of ThumbRect, in whole steps from the minimum. In a row 117 wide at 0, with a range
// of 0..10, x 58 gives (58 - 4 - 4) * 10 / 100, which is 5. From 8 down it answers the minimum and
// from 109 up the maximum, so both ends can be reached.
double TQCSPDISlider::ValueAt(int x, const TRect& r) const
{
    const TRect track = TrackRect(r);
    if (x <= track.Left + 4)
        return minimum_;
    if (x >= track.Right - 4)
        return maximum_;
    const int span = track.Right - track.Left - 9;
    // On a row too narrow for the thumb to travel there is nothing to divide by.
    if (span <= 0)
        return minimum_;
    const double v = minimum_ + std::lround((x - track.Left - 4) * (static_cast<double>(maximum_) - minimum_) / span);
    // std::clamp needs its lower bound not to exceed the upper one; the inner maximum makes sure
    // of that.
    return std::clamp<double>(v, minimum_, std::max(minimum_, maximum_));
}

// Painted from back to front: frame, track, ticks and the thumb last, so that it covers what lies
// under it. The ticks have the text colour.
void TQCSPDISlider::Paint(TBitmap32& bitmap, const TRect&, const TRect& r)
{
    if (!visible_)
        return;
    TCanvas& canvas = bitmap.Canvas();
    PaintFrame(canvas, r);
    DrawBevelRect(canvas, TrackRect(r), clWindow, false, false, false, bsSolid);
    SetupCanvasPen(canvas, textColor_, 1, psSolid, pmCopy);
    for (int x : TickPositions(r)) {
        canvas.MoveTo(x, r.Bottom - 4);
        canvas.LineTo(x, r.Bottom - 2);
    }
    DrawSliderThumb(canvas, ThumbRect(r), clBtnFace, true);
}

// The thumb jumps to the pointer at once. The position is written without SetPosition, so dragging
// repaints this row but reports no change until the release. The rounded value at the press is
// kept for the comparisons that follow.
TQCSPDisplayItem* TQCSPDISlider::MouseDown(int x, int, const TRect& r, TBitmap32* canvas)
{
    positionAtPress_ = static_cast<int32_t>(std::lround(position_));
    position_ = ValueAt(x, r);
    Repaint(this, canvas, r);
    return this;
}

bool TQCSPDISlider::MouseMove(int x, int y, const TRect& r, TBitmap32* canvas)
{
    if (PointInRectInclusive(r, x, y)) {
        const double v = ValueAt(x, r);
        // Several pixels can share one value, so the row is repainted only when the value moves
        // on.
        if (v != position_) {
            position_ = v;
            Repaint(this, canvas, r);
        }
        return true;
    }
    // Leaving the row ends the drag with a false answer, so the event is sent here. The last value
    // reached is kept.
    if (std::lround(position_) != positionAtPress_ && OnItemEvent)
        OnItemEvent(this);
    return false;
}

void TQCSPDISlider::MouseUp(int, int, const TRect& r, TBitmap32* canvas)
{
    // The value followed the pointer silently: now it is stored and heard.
    const double v = position_;
    // Puts the old value back first. SetPosition compares with the stored value, so without this
    // it would find the new value already there and report nothing.
    position_ = positionAtPress_;
    SetPosition(v);
    Repaint(this, canvas, r);
    if (std::lround(v) != positionAtPress_ && OnItemEvent)
        OnItemEvent(this);
}

long double TQCSPDISlider::GetPropertyNumber(int index)
{
    switch (index) {
    case piMaximum: return maximum_;
    case piMinimum: return minimum_;
    case piPosition: return position_;
    case piTickFrequency: return tickFrequency_;
    default: return TQCSPDisplayItem::GetPropertyNumber(index);
    }
}

void TQCSPDISlider::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piMaximum: SetMaximum(RoundInt(value)); break;
    case piMinimum: SetMinimum(RoundInt(value)); break;
    // A position set as a property is rounded to a whole number, whereas SetPosition itself
    // accepts fractions.
    case piPosition: SetPosition(RoundInt(value)); break;
    case piTickFrequency: SetTickFrequency(RoundInt(value)); break;
    default: TQCSPDisplayItem::SetPropertyNumber(index, value);
    }
}

// ---- list box --------------------------------------------------------------------------

TQCSPDIListbox::TQCSPDIListbox(TQC* parent, int32_t id, std::string name)
    : TQCSPDisplayItem(parent, id, std::move(name)), scroll_(std::make_unique<TQScrollbar>())
{
    outerBevel_ = 1;
    innerBevel_ = 0;
    backgroundColor_ = clWindow;
    // The scrollbar reports each move here, and the list redraws itself with the canvas and
    // rectangle kept by MouseDown. Outside such a drag the canvas is null, so a position set by
    // code draws nothing.
    scroll_->OnChange = [this](TQScrollbar*) {
        if (capturedCanvas_)
            Paint(*capturedCanvas_, capturedRect_, capturedRect_);
    };
}

TQCSPDIListbox::~TQCSPDIListbox() = default;

// The scroll range counts items, not pixels; the page size follows in Paint, once it is known how
// many fit.
void TQCSPDIListbox::UpdateScrollRange() { scroll_->SetMax(static_cast<int32_t>(items_.size())); }

// -1 stands for no selection and is the only index an empty list accepts. Other values outside the
// list are ignored.
void TQCSPDIListbox::SetItemIndex(int value)
{
    if (items_.empty())
        value = -1;
    if (value < -1 || value >= static_cast<int>(items_.size()))
        return;
    if (Store(itemIndex_, value))
        Changed();
}

void TQCSPDIListbox::SetItemHeight(int value)
{
    // The range is tested before Store, so a refused height is never written.
    if (value < 6 || value > 50 || !Store(itemHeight_, value))
        return;
    UpdateScrollRange();
    Changed();
}

// Scrolls back to the top and reports a change even for an equal list. The selection is kept by
// position, not by text: with index 4 selected, a new list of three items clears it, while index 2
// stays and now means whatever stands there.
void TQCSPDIListbox::SetItems(const TQStringList& value)
{
    items_ = value;
    UpdateScrollRange();
    scroll_->SetPositionEx(true, 0);
    if (itemIndex_ >= static_cast<int>(items_.size()) || items_.empty())
        itemIndex_ = -1;
    Changed();
}

// Draws whole rows from the scroll position down, beside a strip 8 pixels wide for the scrollbar.
// The bar comes last because its page size is the number of rows drawn.
void TQCSPDIListbox::Paint(TBitmap32& bitmap, const TRect&, const TRect& r)
{
    if (!visible_)
        return;
    TCanvas& canvas = bitmap.Canvas();
    const TRect inner = PaintFrame(canvas, r);
    const TRect bar{inner.Right - 8, inner.Top, inner.Right, inner.Bottom};
    const TRect rows{inner.Left, inner.Top, inner.Right - 8, inner.Bottom};
    SetupCanvasFont(canvas, textFont_, textSize_, textColor_, textBold_, textItalic_);
    canvas.Brush.Style = bsClear;
    int drawn = 0;
    int top = rows.Top;
    for (int i = scroll_->Position(); i < static_cast<int>(items_.size()); ++i) {
        // The first row is drawn even when it is higher than the box, cut at the bottom, so the
        // page size can't become 0 while there is something to show. After that only full rows
        // count: a space 50 high with items of 16 holds three.
        if (drawn > 0 && top + itemHeight_ > rows.Bottom)
            break;
        const TRect row{rows.Left, top, rows.Right, std::min(top + itemHeight_, rows.Bottom)};
        if (i == itemIndex_) {
            FillRectColor(canvas, row, clSPHighlight);
            canvas.Font.Color = clSPHighlightText;
        } else {
            // Set again for each row, because a highlighted row before it has changed the font's
            // colour.
            canvas.Font.Color = textColor_;
        }
        CanvasTextRect(canvas, row, row.Left + 3, top, items_[i]);
        top += itemHeight_;
        ++drawn;
    }
    canvas.Brush.Style = bsSolid;
    scroll_->SetPageSize(drawn);
    scroll_->SetBounds(bar);
    scroll_->Paint(canvas);
}

// A press in the 8 pixels at the right goes to the scrollbar, any other one selects a row. The
// canvas is stored before the scrollbar is called, since its OnChange paints on it.
TQCSPDisplayItem* TQCSPDIListbox::MouseDown(int x, int y, const TRect& r, TBitmap32* canvas)
{
    if (x >= r.Right - 8) {
        capturedRect_ = r;
        capturedCanvas_ = canvas;
        barCaptured_ = scroll_->MouseDown(x, y);
        return this;
    }
    // The 1 is the frame's line at the top. A press 40 pixels down with items of 16 and a scroll
    // position of 2 gives 39 / 16 = 2, plus 2, so row 4.
    const int row = (y - r.Top - 1) / itemHeight_ + scroll_->Position();
    // A press on the selected row or below the last one sends no event. The new selection isn't
    // painted here; SetItemIndex reports the change.
    if (row != itemIndex_ && row >= 0 && row < static_cast<int>(items_.size())) {
        SetItemIndex(row);
        if (OnItemEvent)
            OnItemEvent(this);
    }
    return this;
}

// Stays true when the pointer leaves the row, unlike the buttons, so a scrollbar drag goes on
// outside it.
bool TQCSPDIListbox::MouseMove(int x, int y, const TRect&, TBitmap32*)
{
    if (barCaptured_)
        scroll_->MouseMove(x, y);
    return true;
}

// Forgets the canvas, so that later scrolling from code doesn't paint on a bitmap that belonged to
// this drag. A change is reported on every release, even if nothing moved.
void TQCSPDIListbox::MouseUp(int, int, const TRect&, TBitmap32*)
{
    if (barCaptured_)
        scroll_->MouseUp();
    barCaptured_ = false;
    capturedCanvas_ = nullptr;
    Changed();
}

long double TQCSPDIListbox::GetPropertyNumber(int index)
{
    if (index == piItemHeight)
        return itemHeight_;
    if (index == piItemIndex)
        return itemIndex_;
    return TQCSPDisplayItem::GetPropertyNumber(index);
}

void TQCSPDIListbox::SetPropertyNumber(int index, long double value)
{
    if (index == piItemHeight)
        return SetItemHeight(RoundInt(value));
    if (index == piItemIndex)
        return SetItemIndex(RoundInt(value));
    TQCSPDisplayItem::SetPropertyNumber(index, value);
}

// Hands out the list itself. Changes made in place bypass SetItems, which is what adapts the
// scroll range and the selection.
TQStringList& TQCSPDIListbox::GetPropertyText(int index)
{
    return index == piListItems ? items_ : TQCSPDisplayItem::GetPropertyText(index);
}

void TQCSPDIListbox::SetPropertyText(int index, const TQStringList& value)
{
    if (index == piListItems)
        return SetItems(value);
    TQCSPDisplayItem::SetPropertyText(index, value);
}

// ---- memo ----------------------------------------------------------------------------

TQCSPDIMemo::TQCSPDIMemo(TQC* parent, int32_t id, std::string name)
    : TQCSPDisplayItem(parent, id, std::move(name)), vert_(std::make_unique<TQScrollbar>()),
      horz_(std::make_unique<TQScrollbar>())
{
    outerBevel_ = 1;
    innerBevel_ = 0;
    backgroundColor_ = clWindow;
    horz_->SetHorizontal(true);
    // Both bars share this handler. As in the list box, it paints only between press and release,
    // when a canvas is held.
    auto repaint = [this](TQScrollbar*) {
        if (capturedCanvas_)
            Paint(*capturedCanvas_, capturedRect_, capturedRect_);
    };
    vert_->OnChange = repaint;
    horz_->OnChange = repaint;
}

TQCSPDIMemo::~TQCSPDIMemo() = default;

// -1 marks the widest line as not measured. Measuring needs a canvas with the font set, so it
// waits for the next Paint.
void TQCSPDIMemo::SetLines(const TQStringList& value)
{
    lines_ = value;
    widest_ = -1;
    vert_->SetMax(static_cast<int32_t>(lines_.size()));
    Changed();
}

void TQCSPDIMemo::SetRowHeight(int value)
{
    if (value >= 6 && value <= 50 && Store(rowHeight_, value))
        Changed();
}

// The width is dropped before the parent's setter runs, because that one reports the change and
// whoever hears it may paint at once. Size, bold and italic below alter the width of the text too
// and follow the same order.
void TQCSPDIMemo::SetTextFont(const std::string& value)
{
    if (value != textFont_)
        widest_ = -1;
    TQCSPDisplayItem::SetTextFont(value);
}

void TQCSPDIMemo::SetTextSize(int value)
{
    if (value != textSize_)
        widest_ = -1;
    TQCSPDisplayItem::SetTextSize(value);
}

void TQCSPDIMemo::SetTextBold(bool value)
{
    if (value != textBold_)
        widest_ = -1;
    TQCSPDisplayItem::SetTextBold(value);
}

void TQCSPDIMemo::SetTextItalic(bool value)
{
    if (value != textItalic_)
        widest_ = -1;
    TQCSPDisplayItem::SetTextItalic(value);
}

// Text gets the frame's inside less 8 pixels at the right and at the bottom for the two
// scrollbars. The vertical bar counts lines, the horizontal one pixels.
void TQCSPDIMemo::Paint(TBitmap32& bitmap, const TRect&, const TRect& r)
{
    if (!visible_)
        return;
    TCanvas& canvas = bitmap.Canvas();
    const TRect inner = PaintFrame(canvas, r);
    const TRect text{inner.Left, inner.Top, inner.Right - 8, inner.Bottom - 8};
    SetupCanvasFont(canvas, textFont_, textSize_, textColor_, textBold_, textItalic_);
    // Measures every line, so the result is kept until the lines or the font change.
    if (widest_ < 0) {
        widest_ = 0;
        for (const std::string& line : lines_)
            widest_ = std::max(widest_, CanvasTextWidth(canvas, line));
    }
    const int page = text.Right - text.Left;
    horz_->SetMax(widest_);
    horz_->SetPageSize(page);
    // The text may have become narrower since it was last scrolled. With the widest line at 300
    // and a page of 200 the position can be 100 at most; with 150 it goes back to 0.
    if (horz_->Position() > widest_ - page)
        horz_->SetPositionEx(true, std::max(0, widest_ - page));
    canvas.Brush.Style = bsClear;
    int drawn = 0;
    int top = text.Top;
    for (int i = vert_->Position(); i < static_cast<int>(lines_.size()); ++i) {
        const int h = CanvasTextHeight(canvas, lines_[i]);
        // As in the list box, the first line is drawn whatever its height, and later ones only if
        // they fit. Each line takes its own measured height.
        if (drawn > 0 && top + h > text.Bottom)
            break;
        // The horizontal scroll position moves all lines to the left by the same number of pixels.
        CanvasTextRect(canvas, text, text.Left + 3 - horz_->Position(), top, lines_[i]);
        top += h;
        ++drawn;
    }
    canvas.Brush.Style = bsSolid;
    // Known only after the loop, so the bars are updated and painted last. Both stop 8 pixels
    // short of the corner where they would meet.
    vert_->SetPageSize(drawn);
    vert_->SetBounds({inner.Right - 8, inner.Top, inner.Right, inner.Bottom - 8});
    horz_->SetBounds({inner.Left, inner.Bottom - 8, inner.Right - 8, inner.Bottom});
    vert_->Paint(canvas);
    horz_->Paint(canvas);
}

TQCSPDisplayItem* TQCSPDIMemo::MouseDown(int x, int y, const TRect& r, TBitmap32* canvas)
{
    // Cleared first: a press on the text or in the corner between the bars captures nothing, and
    // MouseMove then has no bar to drag.
    captured_ = nullptr;
    if (x >= r.Right - 8 && y < r.Bottom - 8)
        captured_ = vert_.get();
    else if (y >= r.Bottom - 8 && x < r.Right - 8)
        captured_ = horz_.get();
    if (captured_) {
        // Rectangle and canvas are stored before the press is passed on, since the bar may move at
        // once and its handler paints with them.
        capturedRect_ = r;
        capturedCanvas_ = canvas;
        captured_->MouseDown(x, y);
    }
    return this;
}

bool TQCSPDIMemo::MouseMove(int x, int y, const TRect&, TBitmap32*)
{
    if (captured_)
        captured_->MouseMove(x, y);
    return true;
}

// Both bars are told of the release, whichever was captured. The canvas is dropped for the same
// reason as in the list box.
void TQCSPDIMemo::MouseUp(int, int, const TRect&, TBitmap32*)
{
    vert_->MouseUp();
    horz_->MouseUp();
    captured_ = nullptr;
    capturedCanvas_ = nullptr;
    Changed();
}

long double TQCSPDIMemo::GetPropertyNumber(int index)
{
    return index == piRowHeight ? rowHeight_ : TQCSPDisplayItem::GetPropertyNumber(index);
}

void TQCSPDIMemo::SetPropertyNumber(int index, long double value)
{
    if (index == piRowHeight)
        return SetRowHeight(RoundInt(value));
    TQCSPDisplayItem::SetPropertyNumber(index, value);
}

TQStringList& TQCSPDIMemo::GetPropertyText(int index)
{
    if (index == piLines) {
        widest_ = -1; // the caller may change the lines in place
        return lines_;
    }
    return TQCSPDisplayItem::GetPropertyText(index);
}

void TQCSPDIMemo::SetPropertyText(int index, const TQStringList& value)
{
    if (index == piLines)
        return SetLines(value);
    TQCSPDisplayItem::SetPropertyText(index, value);
}

// ---- group ---------------------------------------------------------------------------

TQCSPDisplayItemGroup::TQCSPDisplayItemGroup(TQC* parent, int32_t id, std::string name)
    : TQCSPDisplayItem(parent, id, std::move(name))
{
}

// Borders run from 0 to 99 on all four sides, and a value outside leaves the border as it was.
void TQCSPDisplayItemGroup::SetLeftBorder(int value)
{
    if (value >= 0 && value <= 99 && Store(leftBorder_, value))
        Changed();
}

void TQCSPDisplayItemGroup::SetRightBorder(int value)
{
    if (value >= 0 && value <= 99 && Store(rightBorder_, value))
        Changed();
}

void TQCSPDisplayItemGroup::SetTopBorder(int value)
{
    if (value >= 0 && value <= 99 && Store(topBorder_, value))
        Changed();
}

void TQCSPDisplayItemGroup::SetBottomBorder(int value)
{
    if (value >= 0 && value <= 99 && Store(bottomBorder_, value))
        Changed();
}

void TQCSPDisplayItemGroup::SetAllowFoldUp(bool value)
{
    if (Store(allowFoldUp_, value))
        Changed();
}

void TQCSPDisplayItemGroup::SetFoldedUp(bool value)
{
    if (Store(foldedUp_, value))
        Changed();
}

// Clamps where the border setters refuse, and drops the sign first: -20 becomes 20, 1 becomes 3
// and 500 becomes 100.
void TQCSPDisplayItemGroup::SetFoldedUpHeight(int value)
{
    if (Store(foldedUpHeight_, std::clamp(std::abs(value), 3, 100)))
        Changed();
}

// Sets the whole layout with one notification, sent even if nothing differs. The rules are those
// of the single setters.
void TQCSPDisplayItemGroup::SetGroupLayout(int left, int top, int right, int bottom, bool allowFoldUp,
                                           int foldedUpHeight, bool foldedUp)
{
    // A border out of range keeps its old value without holding up the other settings.
    auto border = [](int v, int16_t old) { return static_cast<int16_t>(v >= 0 && v <= 99 ? v : old); };
    leftBorder_ = border(left, leftBorder_);
    topBorder_ = border(top, topBorder_);
    rightBorder_ = border(right, rightBorder_);
    bottomBorder_ = border(bottom, bottomBorder_);
    allowFoldUp_ = allowFoldUp;
    foldedUpHeight_ = std::clamp(std::abs(foldedUpHeight), 3, 100);
    foldedUp_ = foldedUp;
    Changed();
}

// Answers nullptr when the child at that index is not a row.
TQCSPDisplayItem* TQCSPDisplayItemGroup::ChildItem(int index) const
{
    return dynamic_cast<TQCSPDisplayItem*>(GetChild(index));
}

// Worked out from the content; the stored height is not used. With one ring, a header of 20,
// borders of 2 and 3 and children of 18 and 22, the group takes 2 + 20 + 5 + 40 = 67, and folded
// only 22.
int TQCSPDisplayItemGroup::GetDisplayHeight()
{
    if (!visible_)
        return 0;
    int h = 2 * DrawnRings();
    if (allowFoldUp_)
        h += foldedUpHeight_;
    if (IsFolded())
        return h;
    h += topBorder_ + bottomBorder_;
    for (TQCItem* child : Children)
        if (auto* item = dynamic_cast<TQCSPDisplayItem*>(child))
            h += item->GetDisplayHeight();
    return h;
}

// Lies inside the rings and across the full width. A group that can't fold gets a strip of no
// height.
TRect TQCSPDisplayItemGroup::HeaderRect(const TRect& r) const
{
    const int n = DrawnRings();
    return {r.Left + n, r.Top + n, r.Right - n, r.Top + n + (allowFoldUp_ ? foldedUpHeight_ : 0)};
}

// Takes off exactly what GetDisplayHeight adds; the two must change together, or the rows would no
// longer fit the group. For the group of 67 in the example there, the content runs from 23 to 63,
// the 40 its children need. Folded, it is an empty rectangle.
TRect TQCSPDisplayItemGroup::ContentRect(const TRect& r) const
{
    if (IsFolded())
        return {r.Left, r.Top, r.Left, r.Top};
    const int n = DrawnRings();
    TRect c{r.Left + n, r.Top + n, r.Right - n, r.Bottom - n};
    if (allowFoldUp_)
        c.Top += foldedUpHeight_;
    return {c.Left + leftBorder_, c.Top + topBorder_, c.Right - rightBorder_, c.Bottom - bottomBorder_};
}

TQCSPDisplayItem* TQCSPDisplayItemGroup::ItemAt(TRect& r, int x, int y)
{
    if (!visible_ || !PointInRectInclusive(r, x, y))
        return nullptr;
    if (IsFolded())
        return this;
    // Edges belong to the rectangle; where two rows meet, to the upper one.
    const TRect c = ContentRect(r);
    // On the rings, the header or a border the group itself is the answer, so a press on the
    // header can reach its MouseDown.
    if (!PointInRectInclusive(c, x, y))
        return this;
    TQCSPDisplayItem* found = nullptr;
    // The visitor answers true to look at the next band and false to stop. It stops at the first
    // band that holds the point, even if the child there finds nothing.
    TQCSPDisplayItems::StackChildren(*this, c, [&](TQCSPDisplayItem* child, const TRect& band) {
        if (y < band.Top || y > band.Bottom)
            return true;
        // The child narrows a copy, so the caller's rectangle changes only when a row was found.
        // Nested groups and splitters pass the final row's place back up in this way.
        TRect narrowed = band;
        found = child->ItemAt(narrowed, x, y);
        if (found)
            r = narrowed;
        return false;
    });
    return found;
}

// PaintFrame fills the group's background first, then come the header and the children on top. The
// clip is handed down unchanged. Bands come from StackChildren, as in ItemAt, so a row is hit
// where it is drawn.
void TQCSPDisplayItemGroup::Paint(TBitmap32& bitmap, const TRect& clip, const TRect& r)
{
    if (!visible_)
        return;
    TCanvas& canvas = bitmap.Canvas();
    PaintFrame(canvas, r);
    if (allowFoldUp_) {
        const TRect header = HeaderRect(r);
        FillRectColor(canvas, header, backgroundColor_);
        const TRect arrow{header.Left + 2, header.Top + 1, header.Left + 10, header.Bottom - 2};
        // A locked group shows no arrow, matching MouseDown, which then ignores the header.
        if (!FoldLocked)
            DrawCenteredArrow(canvas, arrow, foldedUp_ ? 3 : 2, true, textColor_, 0, 5);
        if (!TrimBlanks(text_).empty())
            PaintCaption(canvas, {arrow.Right + 1, header.Top, header.Right, header.Bottom}, 4);
        // The header's frame comes after the caption, so text can't cover its edge.
        DrawBevelFrame(canvas, header, true, false);
    }
    if (IsFolded())
        return;
    TQCSPDisplayItems::StackChildren(*this, ContentRect(r), [&](TQCSPDisplayItem* child, const TRect& band) {
        child->Paint(bitmap, clip, band);
        return true;
    });
}

// A press on the header folds or unfolds at once, without waiting for the release. The answer is
// nullptr in every case, because there is nothing to drag.
TQCSPDisplayItem* TQCSPDisplayItemGroup::MouseDown(int x, int y, const TRect& r, TBitmap32* canvas)
{
    if (!visible_ || !allowFoldUp_ || FoldLocked || !PointInRectInclusive(HeaderRect(r), x, y))
        return nullptr;
    foldedUp_ = !foldedUp_;
    // The layout changes: heard as a change of the children.
    Notify(this, cfChildAdded, true);
    // Called after the notification, so by then the new layout has already been reported.
    if (OnFoldChange)
        OnFoldChange(this);
    return nullptr;
}

long double TQCSPDisplayItemGroup::GetPropertyNumber(int index)
{
    switch (index) {
    // The computed height, so the property shows 0 for a hidden group, unlike a plain row's stored
    // value.
    case piDisplayHeight: return GetDisplayHeight();
    case piLeftBorder: return leftBorder_;
    case piRightBorder: return rightBorder_;
    case piTopBorder: return topBorder_;
    case piBottomBorder: return bottomBorder_;
    case piFoldedUpHeight: return foldedUpHeight_;
    default: return TQCSPDisplayItem::GetPropertyNumber(index);
    }
}

bool TQCSPDisplayItemGroup::GetPropertyBoolean(int index)
{
    if (index == piAllowFoldUp)
        return allowFoldUp_;
    if (index == piFoldedUp)
        return foldedUp_;
    return TQCSPDisplayItem::GetPropertyBoolean(index);
}

void TQCSPDisplayItemGroup::SetPropertyNumber(int index, long double value)
{
    const int v = RoundInt(value);
    switch (index) {
    case piDisplayHeight: break; // computed
    case piLeftBorder: SetLeftBorder(v); break;
    case piRightBorder: SetRightBorder(v); break;
    case piTopBorder: SetTopBorder(v); break;
    case piBottomBorder: SetBottomBorder(v); break;
    case piFoldedUpHeight: SetFoldedUpHeight(v); break;
    default: TQCSPDisplayItem::SetPropertyNumber(index, value);
    }
}

void TQCSPDisplayItemGroup::SetPropertyBoolean(int index, bool value)
{
    if (index == piAllowFoldUp)
        return SetAllowFoldUp(value);
    if (index == piFoldedUp)
        return SetFoldedUp(value);
    TQCSPDisplayItem::SetPropertyBoolean(index, value);
}

TQCSPDisplayItemSplitterLeft::TQCSPDisplayItemSplitterLeft(TQC* parent, int32_t id, std::string name)
    : TQCSPDisplayItemGroup(parent, id, std::move(name))
{
    // A half has no borders or rings of its own, so until borders are set its rows use its full
    // width.
    leftBorder_ = rightBorder_ = topBorder_ = bottomBorder_ = 0;
    outerBevel_ = 0;
    innerBevel_ = 0;
}

// ---- split row ----------------------------------------------------------------------

TQCSPDisplayItemSplitter::TQCSPDisplayItemSplitter(TQC* parent, int32_t id, std::string name)
    : TQCSPDisplayItem(parent, id, std::move(name))
{
}

// Creates the two halves in the order LeftGroup and RightGroup rely on, since those find them by
// position, 0 and 1.
void TQCSPDisplayItemSplitter::AfterConstruction()
{
    TQCSPDisplayItem::AfterConstruction();
    CreateChild(TQCSPDisplayItemSplitterLeft::StaticClass().GetClassCode(), 0, false);
    CreateChild(TQCSPDisplayItemSplitterRight::StaticClass().GetClassCode(), 1, false);
}

// Accepts the two half classes only and answers nullptr for any other code. Ordinary rows go into
// one of the halves.
TQCItem* TQCSPDisplayItemSplitter::CreateChild(int16_t classCode, int index, bool)
{
    const TQCItemClass* cls = nullptr;
    if (classCode == TQCSPDisplayItemSplitterLeft::StaticClass().GetClassCode())
        cls = &TQCSPDisplayItemSplitterLeft::StaticClass();
    else if (classCode == TQCSPDisplayItemSplitterRight::StaticClass().GetClassCode())
        cls = &TQCSPDisplayItemSplitterRight::StaticClass();
    if (!cls)
        return nullptr;
    TQCItem* child = cls->CreateInstance(this, -1, cls->GetClassName());
    InsertEntry(child, index);
    Notify(this, cfChildCreated, true);
    return child;
}

// Empties the halves but keeps them, because the rest of the class works through them. The bracket
// makes one notification of both.
void TQCSPDisplayItemSplitter::ClearContents()
{
    BeginUpdate();
    if (LeftGroup())
        LeftGroup()->ClearContents();
    if (RightGroup())
        RightGroup()->ClearContents();
    EndUpdate(true);
}

TQCSPDisplayItemSplitterLeft* TQCSPDisplayItemSplitter::LeftGroup() const
{
    return Children.empty() ? nullptr : dynamic_cast<TQCSPDisplayItemSplitterLeft*>(Children[0]);
}

// The class of the right half derives from that of the left one, so one return type serves both
// sides.
TQCSPDisplayItemSplitterLeft* TQCSPDisplayItemSplitter::RightGroup() const
{
    return Children.size() < 2 ? nullptr : dynamic_cast<TQCSPDisplayItemSplitterLeft*>(Children[1]);
}

void TQCSPDisplayItemSplitter::SetLeftSplitWidth(int value)
{
    if (value >= 0 && Store(leftSplitWidth_, value))
        Changed();
}

void TQCSPDisplayItemSplitter::SetLeftSplitPercentage(int value)
{
    if (value >= 0 && value <= 100 && Store(leftSplitPercentage_, value))
        Changed();
}

void TQCSPDisplayItemSplitter::SetUseSplitPercentage(bool value)
{
    if (Store(useSplitPercentage_, value))
        Changed();
}

// Sets both ways of splitting and chooses which one counts. Each value goes through its setter, so
// one out of range is skipped and the others still apply.
void TQCSPDisplayItemSplitter::SetSplitterLayout(int splitWidth, int splitPercentage, bool usePercentage,
                                                 const std::string& leftName, int leftRightBorder,
                                                 const std::string& rightName, int rightRightBorder)
{
    BeginUpdate();
    SetLeftSplitWidth(splitWidth);
    SetLeftSplitPercentage(splitPercentage);
    SetUseSplitPercentage(usePercentage);
    if (auto* left = LeftGroup()) {
        left->SetDisplayName(leftName);
        left->SetRightBorder(leftRightBorder);
    }
    if (auto* right = RightGroup()) {
        right->SetDisplayName(rightName);
        right->SetRightBorder(rightRightBorder);
    }
    EndUpdate(true);
}

// Divides the row between the halves. If one is absent or hidden, the other gets the full width
// and the missing one a rectangle of no width. Otherwise they share an edge: a row from 0 to 200
// at 40 percent gives 0 to 80 and 80 to 200.
void TQCSPDisplayItemSplitter::SideRects(const TRect& r, TRect& left, TRect& right)
{
    TQCSPDisplayItemSplitterLeft* l = LeftGroup();
    TQCSPDisplayItemSplitterLeft* rg = RightGroup();
    if (!l || !l->Visible()) {
        left = {r.Left, r.Top, r.Left, r.Bottom};
        right = r;
        return;
    }
    if (!rg || !rg->Visible()) {
        left = r;
        right = {r.Right, r.Top, r.Right, r.Bottom};
        return;
    }
    const int w = useSplitPercentage_
                      ? static_cast<int>(std::lround((r.Right - r.Left) * leftSplitPercentage_ / 100.0))
                      : leftSplitWidth_;
    left = {r.Left, r.Top, r.Left + w, r.Bottom};
    right = {r.Left + w, r.Top, r.Right, r.Bottom};
}

// The higher half decides: 40 and 60 give 60. The row's stored height has no part in it.
int TQCSPDisplayItemSplitter::GetDisplayHeight()
{
    if (!visible_)
        return 0;
    const int l = LeftGroup() ? LeftGroup()->GetDisplayHeight() : 0;
    const int r = RightGroup() ? RightGroup()->GetDisplayHeight() : 0;
    return std::max(l, r);
}

// The left side is tried first, so the shared edge belongs to it. A point on the left where no row
// is found answers nullptr without trying the right.
TQCSPDisplayItem* TQCSPDisplayItemSplitter::ItemAt(TRect& r, int x, int y)
{
    if (!visible_ || !PointInRectInclusive(r, x, y))
        return nullptr;
    TRect left, right;
    SideRects(r, left, right);
    // A hidden left half has no width, but the inclusive test would still hit its edge. The check
    // also covers an absent half, which gets an empty rectangle, so the pointer used below can't
    // be null.
    if (!RectEmpty(left) && PointInRectInclusive(left, x, y)) {
        TQCSPDisplayItem* item = LeftGroup()->ItemAt(left, x, y);
        if (item)
            r = left;
        return item;
    }
    if (!RightGroup())
        return nullptr;
    TQCSPDisplayItem* item = RightGroup()->ItemAt(right, x, y);
    if (item)
        r = right;
    return item;
}

// Paints nothing of its own; the halves fill the row. Each gets the full height, so the background
// of the shorter one reaches down as far as the other.
void TQCSPDisplayItemSplitter::Paint(TBitmap32& bitmap, const TRect& clip, const TRect& r)
{
    if (!visible_)
        return;
    TRect left, right;
    SideRects(r, left, right);
    if (LeftGroup() && !RectEmpty(left))
        LeftGroup()->Paint(bitmap, clip, left);
    if (RightGroup() && !RectEmpty(right))
        RightGroup()->Paint(bitmap, clip, right);
}

long double TQCSPDisplayItemSplitter::GetPropertyNumber(int index)
{
    if (index == piLeftSplitWidth)
        return leftSplitWidth_;
    if (index == piLeftSplitPercentage)
        return leftSplitPercentage_;
    return TQCSPDisplayItem::GetPropertyNumber(index);
}

bool TQCSPDisplayItemSplitter::GetPropertyBoolean(int index)
{
    return index == piUseSplitPercentage ? useSplitPercentage_ : TQCSPDisplayItem::GetPropertyBoolean(index);
}

void TQCSPDisplayItemSplitter::SetPropertyNumber(int index, long double value)
{
    if (index == piLeftSplitWidth)
        return SetLeftSplitWidth(RoundInt(value));
    if (index == piLeftSplitPercentage)
        return SetLeftSplitPercentage(RoundInt(value));
    TQCSPDisplayItem::SetPropertyNumber(index, value);
}

void TQCSPDisplayItemSplitter::SetPropertyBoolean(int index, bool value)
{
    if (index == piUseSplitPercentage)
        return SetUseSplitPercentage(value);
    TQCSPDisplayItem::SetPropertyBoolean(index, value);
}

// ---- the container and its builders ---------------------------------------------------

TQCSPDisplayItem* TQCSPDisplayItems::ChildItem(int index) const
{
    return dynamic_cast<TQCSPDisplayItem*>(GetChild(index));
}

// The one place where rows get their positions, used for painting and for hit tests alike.
// Children are stacked from the top: heights 20, 0 and 30 from 10 give 10 to 30, no visit, and 30
// to 60. The bottom of the rectangle is not tested. A visitor that answers false ends the walk.
void TQCSPDisplayItems::StackChildren(const TQC& list, const TRect& rect,
                                      const std::function<bool(TQCSPDisplayItem*, const TRect&)>& visit)
{
    int top = rect.Top;
    for (int i = 0; i < list.GetChildCount(); ++i) {
        auto* item = dynamic_cast<TQCSPDisplayItem*>(list.GetChild(i));
        if (!item)
            continue;
        const int h = item->GetDisplayHeight();
        if (h <= 0)
            continue;
        if (!visit(item, {rect.Left, top, rect.Right, top + h}))
            return;
        top += h;
    }
}

// No parent means the panel itself. Otherwise only a group will do, which includes the halves of a
// splitter; a splitter or any other row gives nullptr, and AddItem then creates nothing.
TQC* TQCSPDisplayItems::ParentFor(TQC* parent)
{
    if (!parent || parent == this)
        return this;
    return dynamic_cast<TQCSPDisplayItemGroup*>(parent);
}

// All the builders end here. Values go through the setters, so one out of range leaves the row's
// default in place. The result is nullptr if the parent can't hold rows or no row was made, and
// callers have to expect that.
TQCSPDisplayItem* TQCSPDisplayItems::AddItem(TQC* parent, const TQCItemClass& itemClass, const std::string& name,
                                             const std::string& text, TQSPItemEvent event, int displayHeight,
                                             TColor background, int alignment, TColor textColor,
                                             const std::string& fontName, int fontSize, bool bold, bool italic,
                                             int outerBevel, int innerBevel, const std::string& ppfName)
{
    // Tested before the bracket opens, so a refused parent causes no notification.
    TQC* p = ParentFor(parent);
    if (!p)
        return nullptr;
    UpdateBracket bracket(this);
    auto* item = dynamic_cast<TQCSPDisplayItem*>(p->CreateChild(itemClass.GetClassCode(), -1, false));
    if (!item)
        return nullptr;
    // The row gathers its own changes too, so the long run of setters below is reported as one.
    item->BeginUpdate();
    item->SetDisplayName(name);
    item->SetText(text);
    item->OnItemEvent = std::move(event);
    item->SetDisplayHeight(displayHeight);
    item->SetBackgroundColor(background);
    item->SetTextAlignment(alignment);
    item->SetTextColor(textColor);
    item->SetTextFont(fontName);
    item->SetTextSize(fontSize);
    item->SetTextBold(bold);
    item->SetTextItalic(italic);
    item->SetOuterBevel(outerBevel);
    item->SetInnerBevel(innerBevel);
    item->SetPPFName(ppfName);
    item->EndUpdate(true);
    return item;
}

// The display height is stored but does not limit the group, whose height comes from its rows. The
// group can't fold; the 10 is the header height it would use if folding were allowed later.
TQCSPDisplayItemGroup* TQCSPDisplayItems::AddGroup(TQC* parent, int displayHeight, int left, int top, int right,
                                                   int bottom, const std::string& name)
{
    UpdateBracket bracket(this);
    auto* group = dynamic_cast<TQCSPDisplayItemGroup*>(AddItem(parent, TQCSPDisplayItemGroup::StaticClass(), name,
                                                               "", nullptr, displayHeight, clBtnFace, 2, clBtnText,
                                                               "Arial", 8, false, false, 0, 0, ""));
    if (group)
        group->SetGroupLayout(left, top, right, bottom, false, 10, false);
    return group;
}

// Starts folded, so only the header shows until it is pressed. The header height is held between 3
// and 100, and there are no rings or borders: a header of 20 makes a folded group of 20.
TQCSPDisplayItemGroup* TQCSPDisplayItems::AddFoldingGroup(TQC* parent, int headerHeight, const std::string& caption,
                                                          int fontSize, bool bold, const std::string& name)
{
    UpdateBracket bracket(this);
    auto* group = dynamic_cast<TQCSPDisplayItemGroup*>(
        AddItem(parent, TQCSPDisplayItemGroup::StaticClass(), name, caption, nullptr, headerHeight, clSPHighlight, 0,
                clSPHighlightText, "Arial", fontSize, bold, false, 0, 0, ""));
    if (group)
        group->SetGroupLayout(0, 0, 0, 0, true, headerHeight, true);
    return group;
}

// A heading without text, so only its background shows. A height over 399 is refused by the setter
// and leaves the default one.
TQCSPDIHeading* TQCSPDisplayItems::AddSpacer(TQC* parent, int height)
{
    return dynamic_cast<TQCSPDIHeading*>(AddItem(parent, TQCSPDIHeading::StaticClass(), "", "", nullptr, height,
                                                 clBtnFace, 2, clBtnText, "Arial", 8, false, false, 0, 0, ""));
}

// Always splits by percentage. To fill the row, pass its LeftGroup or RightGroup as the parent of
// further rows, not the splitter, which ParentFor refuses. The given height is stored, but the
// halves decide how high the row is.
TQCSPDisplayItemSplitter* TQCSPDisplayItems::AddSplitter(TQC* parent, int height, int splitPercentage,
                                                         int leftGroupLeftBorder, int leftGroupRightBorder,
                                                         int rightGroupLeftBorder, int rightGroupRightBorder)
{
    UpdateBracket bracket(this);
    auto* split = dynamic_cast<TQCSPDisplayItemSplitter*>(
        AddItem(parent, TQCSPDisplayItemSplitter::StaticClass(), "", "", nullptr, height, clBtnFace, 2, clBtnText,
                "Arial", 8, false, false, 0, 0, ""));
    if (!split)
        return nullptr;
    split->SetLeftSplitPercentage(splitPercentage);
    split->SetUseSplitPercentage(true);
    if (auto* left = split->LeftGroup()) {
        left->SetLeftBorder(leftGroupLeftBorder);
        left->SetRightBorder(leftGroupRightBorder);
    }
    if (auto* right = split->RightGroup()) {
        right->SetLeftBorder(rightGroupLeftBorder);
        right->SetRightBorder(rightGroupRightBorder);
    }
    return split;
}

// Needs no bracket of its own, because AddItem makes all the settings inside its own.
TQCSPDIHeading* TQCSPDisplayItems::AddLabel(TQC* parent, int height, const std::string& text, int alignment,
                                            TColor background, TColor textColor, bool bold)
{
    return dynamic_cast<TQCSPDIHeading*>(AddItem(parent, TQCSPDIHeading::StaticClass(), "", text, nullptr, height,
                                                 background, alignment, textColor, "Arial", 8, bold, false, 0, 0,
                                                 ""));
}

TQCSPDIBtn* TQCSPDisplayItems::AddButton(TQC* parent, const std::string& caption, TQSPItemEvent event, int height,
                                         const std::string& name)
{
    return dynamic_cast<TQCSPDIBtn*>(AddItem(parent, TQCSPDIBtn::StaticClass(), name, caption, std::move(event),
                                             height, clBtnFace, 2, clBtnText, "Arial", 8, false, false, 2, 0, ""));
}

// The bracket spans AddItem and the settings after it, so box size and check state belong to the
// same notification. The colour box stays off. A raised box without its own OnCheckChange sends
// the event for clicks on its face as well as for toggling.
TQCSPDICheckedBtn* TQCSPDisplayItems::AddCheckBox(TQC* parent, const std::string& caption, TQSPItemEvent event,
                                                  bool checked, int height, int boxSize, bool raised,
                                                  const std::string& name)
{
    UpdateBracket bracket(this);
    auto* box = dynamic_cast<TQCSPDICheckedBtn*>(AddItem(parent, TQCSPDICheckedBtn::StaticClass(), name, caption,
                                                         std::move(event), height, clBtnFace, 0, clBtnText, "Arial",
                                                         8, false, false, raised ? 2 : 0, 0, ""));
    if (!box)
        return nullptr;
    box->SetColor(clWindow);
    box->SetBoxSize(boxSize);
    box->SetCheckState(checked, false, false);
    return box;
}

// Built as a check box and then switched to radio style. Starting one as checked does not clear
// the others, because that happens only on a click, so the caller should check at most one of a
// set.
TQCSPDICheckedBtn* TQCSPDisplayItems::AddRadioButton(TQC* parent, const std::string& caption, TQSPItemEvent event,
                                                     bool checked, int height, int boxSize, const std::string& name)
{
    UpdateBracket bracket(this);
    TQCSPDICheckedBtn* box = AddCheckBox(parent, caption, std::move(event), checked, height, boxSize, false, name);
    if (box)
        box->SetCheckState(checked, false, true);
    return box;
}

// The range is set in one call, so the order of minimum and maximum doesn't matter. The event
// comes at the end of a drag, and only if the rounded position has changed.
TQCSPDISlider* TQCSPDisplayItems::AddSlider(TQC* parent, int height, int minimum, int maximum, int position,
                                            int tickFrequency, TQSPItemEvent event, const std::string& name)
{
    UpdateBracket bracket(this);
    auto* slider = dynamic_cast<TQCSPDISlider*>(AddItem(parent, TQCSPDISlider::StaticClass(), name, "",
                                                        std::move(event), height, clBtnFace, 2, clBlack, "Arial", 8,
                                                        false, false, 0, 0, ""));
    if (slider)
        slider->SetSliderRange(minimum, maximum, position, tickFrequency);
    return slider;
}
