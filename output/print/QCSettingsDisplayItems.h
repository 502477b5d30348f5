/*
 * Builds a settings panel out of nested rows. A container stacks its visible children down a
 * rectangle, and groups and splitters are rows that hold further rows, so painting and hit testing
 * go down the tree with each item given its own rectangle. Items don't store where they stand: the
 * caller passes the rectangle to each call and must pass the same one for painting and for the
 * mouse. A press goes to MouseDown, whose answer names the item that receives the moves and the
 * release. Looks and values sit in fields with plain getters, while writes go through setters or
 * through numbered properties.
 */
#pragma once
// Option rows drawn into one paint box: each row is an item of the object
// model that knows its height, paints itself into a rectangle it is given,
// answers hit tests and handles the mouse while it holds the capture. Every
// visual setting is a tagged property and every change notifies the item's
// observers (the view repaints, the print manager hears of option changes).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objects/QCContainer.h"
#include "platform/core/Types.h"

namespace platform {
// The declarations below use these only by reference or pointer, so naming them is enough here.
// Code that draws needs the full types.
class TBitmap32;
class TCanvas;
}
class TQScrollbar;
class TQColorDialog;

// System colours the rows use beside those of the platform canvas.
inline constexpr TColor clSPHighlight = RGBColor(0, 120, 215);
// Caption colour to go with clSPHighlight: white stays readable on the blue, where the default
// black text would be harder to read.
inline constexpr TColor clSPHighlightText = RGBColor(255, 255, 255);
inline constexpr TColor clSPGray = RGBColor(128, 128, 128);

class TQCSPDisplayItem;
class TQCSPDisplayItemGroup;
class TQCSPDisplayItems;
using TQSPItemEvent = std::function<void(TQCSPDisplayItem* sender)>;

// Bevel values: 0 none, 1 lowered, 2 raised, 3 space.
enum : uint8_t { sbNone = 0, sbLowered = 1, sbRaised = 2, sbSpace = 3 };

// All four edges count as inside. A rectangle from 0 to 10 therefore takes in 11 columns, and one
// with Left equal to Right still takes in one. If one band ends at Bottom 21 and the next starts
// at Top 21, y = 21 lies in both, so the band tested first wins.
inline bool PointInRectInclusive(const TRect& r, int x, int y)
{
    return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
}

// Base of the rows and itself a usable plain row: it has a caption, a background and up to two
// bevel rings. It declines the mouse, and derived rows opt in through HandlesMouse.
class TQCSPDisplayItem : public TQC {
    QC_DECLARE_CLASS(TQCSPDisplayItem)
public:
    enum {
        // Numbering continues where the base class stops, so one index names one property along
        // the whole chain of classes. With a base count of N, piText is N, piVisible is N + 13 and
        // PropertyCountOfItem is N + 14. A new entry must stand before PropertyCountOfItem, and it
        // moves the ids of every derived class.
        piText = TQC::PropertyCountOfTQC,
        piDisplayHeight,
        piBackgroundColor,
        piTextAlignment,
        piTextColor,
        piTextSize,
        piTextFont,
        piTextBold,
        piTextItalic,
        piOuterBevel,
        piInnerBevel,
        piPPFName,
        piEventName,
        piVisible,
        PropertyCountOfItem
    };
    TQCSPDisplayItem(TQC* parent, int32_t id, std::string name);

    // Calling an empty std::function throws, so test it before calling.
    TQSPItemEvent OnItemEvent;

    const std::string& Text() const { return text_; }
    // The stored height alone. Layout has to ask GetDisplayHeight instead, because groups and
    // splitters override that one and may answer something else.
    int32_t DisplayHeightValue() const { return displayHeight_; }
    TColor BackgroundColor() const { return backgroundColor_; }
    uint8_t TextAlignment() const { return textAlignment_; }
    TColor TextColor() const { return textColor_; }
    int16_t TextSize() const { return textSize_; }
    const std::string& TextFont() const { return textFont_; }
    bool TextBold() const { return textBold_; }
    bool TextItalic() const { return textItalic_; }
    uint8_t OuterBevel() const { return outerBevel_; }
    uint8_t InnerBevel() const { return innerBevel_; }
    const std::string& PPFName() const { return ppfName_; }
    const std::string& EventName() const { return eventName_; }
    bool Visible() const { return visible_; }

    virtual int GetDisplayHeight();
    virtual void SetText(const std::string& value);
    virtual void SetDisplayHeight(int value);
    virtual void SetTextColor(TColor value);
    // This setter and those for size, bold and italic are virtual because the memo overrides them:
    // each of the four can change how wide a line of text comes out.
    virtual void SetTextFont(const std::string& value);
    virtual void SetTextSize(int value);
    virtual void SetOuterBevel(int value);
    virtual void SetInnerBevel(int value);
    virtual void SetTextBold(bool value);
    virtual void SetTextItalic(bool value);
    // Tells whether the row looks like a push button. Plain rows say no and buttons say yes, while
    // colour buttons decide from their current bevels.
    virtual bool IsButtonFace() const { return false; }
    // The item under (x, y); may narrow r to the rectangle of the item it returns.
    virtual TQCSPDisplayItem* ItemAt(TRect& r, int x, int y);
    // The canvas is a reference here, so there has to be one. The mouse methods take a pointer
    // instead and must cope with null, changing state without drawing.
    virtual void Paint(platform::TBitmap32& canvas, const TRect& clip, const TRect& itemRect);
    // Buttons, sliders, list boxes, memos and groups answer true. A splitter keeps this false and
    // overrides ItemAt instead, which can find a row inside one of its halves.
    virtual bool HandlesMouse() const { return false; }
    // The item that keeps the capture, none for none. The canvas may be null.
    virtual TQCSPDisplayItem* MouseDown(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas);
    // False when the item gives up the capture.
    virtual bool MouseMove(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas);
    // Ends what MouseDown began. It returns nothing, since no capture is left to pass on.
    virtual void MouseUp(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas);

    void SetBackgroundColor(TColor value);
    void SetTextAlignment(int value);
    void SetVisible(bool value);
    void SetPPFName(const std::string& value);
    void SetEventName(const std::string& value);

    // The container the item lives in, none when it is loose.
    TQCSPDisplayItems* Owner() const;

    // Properties are reached by index and by kind of value. A derived class overrides the
    // accessors for the kinds it adds: the slider has numeric properties alone and so overrides
    // just the number pair. The long double can carry both the int32_t fields and the slider's
    // fractional position.
    long double GetPropertyNumber(int index) override;
    bool GetPropertyBoolean(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

protected:
    // Reports this item as the one that changed. The default says that a value changed, so a
    // setter that alters something else, such as the layout, has to pass its own flags.
    void Changed(TQCChangeFlags flags = cfValue) { Notify(this, flags, true); }
    // Outer and inner rings and the background; answers what is left inside.
    TRect PaintFrame(platform::TCanvas& canvas, const TRect& r);
    // One line of caption, vertically centred; startX is where a left-aligned
    // caption starts (before its indent).
    void PaintCaption(platform::TCanvas& canvas, const TRect& r, int indent);
    // Counts the bevels that are not sbNone, from 0 to 2. A space bevel counts as well, although
    // it is neither raised nor lowered: outer 3 with inner 0 gives 1, and the defaults 2 and 1
    // give 2.
    int DrawnRings() const { return (outerBevel_ != 0) + (innerBevel_ != 0); }

    std::string text_;
    int32_t displayHeight_ = 21;
    TColor backgroundColor_;
    uint8_t textAlignment_ = 2;
    TColor textColor_ = clBlack;
    int16_t textSize_ = 8;
    std::string textFont_ = "Arial";
    bool textBold_ = false;
    bool textItalic_ = false;
    // By default a raised ring surrounds a lowered one.
    uint8_t outerBevel_ = 2;
    uint8_t innerBevel_ = 1;
    std::string ppfName_;
    std::string eventName_;
    bool visible_ = true;
};

// Adds no behaviour to the plain row, so whatever sets a heading apart comes from the values its
// constructor gives the inherited fields. Labels and spacers are made from it.
class TQCSPDIHeading : public TQCSPDisplayItem {
    QC_DECLARE_CLASS(TQCSPDIHeading)
public:
    TQCSPDIHeading(TQC* parent, int32_t id, std::string name);
};

// Push button that keeps its pressed state between the mouse calls. The state belongs to the item
// and not to the canvas, so a repaint in the middle of a press can still show it.
class TQCSPDIBtn : public TQCSPDisplayItem {
    QC_DECLARE_CLASS(TQCSPDIBtn)
public:
    using TQCSPDisplayItem::TQCSPDisplayItem;
    bool IsButtonFace() const override { return true; }
    void Paint(platform::TBitmap32& canvas, const TRect& clip, const TRect& itemRect) override;
    bool HandlesMouse() const override { return true; }
    TQCSPDisplayItem* MouseDown(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    bool MouseMove(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    void MouseUp(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    bool Pressed() const { return pressed_; }

protected:
    // Takes the canvas as a pointer, the form in which the mouse methods receive it, so null has
    // to be expected here too.
    void PaintPressed(platform::TBitmap32* canvas, const TRect& itemRect, bool pressed);
    bool pressed_ = false;
};

// Button with a colour swatch. The shared colour dialog hangs on the container, and Owner is none
// for a loose item, so test the owner before reaching for the dialog.
class TQCSPDIColorBtn : public TQCSPDIBtn {
    QC_DECLARE_CLASS(TQCSPDIColorBtn)
public:
    // The closing count is there for the checked button, which starts its own ids from it.
    enum { piColor = PropertyCountOfItem, piBoxSize, PropertyCountOfColorBtn };
    TQCSPDIColorBtn(TQC* parent, int32_t id, std::string name);
    TColor Color() const { return color_; }
    int32_t BoxSize() const { return boxSize_; }
    // Only a raised outer ring with no inner ring counts as a button face: outer 2 with inner 0
    // says yes, but outer 2 with inner 1, the defaults of the base row, says no. A bevel change
    // can thus change the answer.
    bool IsButtonFace() const override { return outerBevel_ == sbRaised && innerBevel_ == 0; }
    // Virtual because the checked button puts its swatch elsewhere. Ask this method for the place
    // and don't work it out again, or drawing and hit testing drift apart in derived buttons.
    virtual TRect GetColorBoxRect(const TRect& itemRect) const;
    virtual int Reserved() const { return 0; }
    virtual void SetColorAndBoxSize(TColor color, int boxSize);
    void SetColor(TColor value);
    void SetBoxSize(int value);
    void Paint(platform::TBitmap32& canvas, const TRect& clip, const TRect& itemRect) override;
    TQCSPDisplayItem* MouseDown(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    bool MouseMove(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    void MouseUp(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    // The colour dialog on the current colour; true when it chose another.
    bool RunColorDialog();
    void PaintSwatch(platform::TCanvas& canvas, const TRect& box);
    TColor color_ = clWhite;
    int32_t boxSize_ = 12;
};

// Check box or radio button with an optional swatch, in one class. Ticking and colour changes have
// events of their own beside OnItemEvent, so a listener can tell the two apart.
class TQCSPDICheckedBtn : public TQCSPDIColorBtn {
    QC_DECLARE_CLASS(TQCSPDICheckedBtn)
public:
    // No closing count follows, so a class derived from this one that adds properties needs one
    // put here first.
    enum { piChecked = PropertyCountOfColorBtn, piShowColorBox, piRadioStyle, piTickmarkPPFName };
    TQCSPDICheckedBtn(TQC* parent, int32_t id, std::string name);
    TQSPItemEvent OnCheckChange;
    TQSPItemEvent OnColorChange;
    bool Checked() const { return checked_; }
    bool ShowColorBox() const { return showColorBox_; }
    bool RadioStyle() const { return radioStyle_; }
    const std::string& TickmarkPPFName() const { return tickmarkPPFName_; }
    virtual TRect GetCheckBoxRect(const TRect& itemRect) const;
    // The swatch stands beside the check box.
    TRect GetColorBoxRect(const TRect& itemRect) const override;
    void SetChecked(bool value);
    void SetRadioStyle(bool value);
    void SetShowColorBox(bool value);
    void SetTickmarkPPFName(const std::string& value);
    // Three bools in a row: the compiler won't notice if they are swapped. The order is checked,
    // swatch, radio style.
    void SetCheckState(bool checked, bool showColorBox, bool radioStyle);
    void Paint(platform::TBitmap32& canvas, const TRect& clip, const TRect& itemRect) override;
    // The press and the moves are those of the colour button; only the release is handled
    // differently here.
    void MouseUp(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;

    long double GetPropertyNumber(int index) override;
    bool GetPropertyBoolean(int index) override;
    std::string GetPropertyString(int index) override;
    // The properties added here are three booleans and a string, so numeric writes stay with the
    // colour button's version.
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyString(int index, const std::string& value) override;

protected:
    void UncheckRadioGroup();
    bool checked_ = false;
    bool showColorBox_ = false;
    bool radioStyle_ = false;
    std::string tickmarkPPFName_;
};

// Picks a number from a range by dragging a thumb. The limits are whole numbers but the position
// is a double, so it can rest between two of them.
class TQCSPDISlider : public TQCSPDisplayItem {
    QC_DECLARE_CLASS(TQCSPDISlider)
public:
    // These ids start at the same number as those of the colour button and the list box:
    // piMaximum, piColor and piItemHeight are equal. An index means something only together with
    // the class of the item.
    enum { piMaximum = PropertyCountOfItem, piMinimum, piPosition, piTickFrequency };
    TQCSPDISlider(TQC* parent, int32_t id, std::string name);
    int32_t Maximum() const { return maximum_; }
    int32_t Minimum() const { return minimum_; }
    double Position() const { return position_; }
    int32_t TickFrequency() const { return tickFrequency_; }
    void SetMaximum(int value);
    void SetMinimum(int value);
    void SetPosition(double value);
    void SetTickFrequency(int value);
    // Takes the minimum first, while the property ids list the maximum first.
    void SetSliderRange(int minimum, int maximum, double position, int tickFrequency);

    // Geometry (the item rectangle given).
    TRect TrackRect(const TRect& itemRect) const;
    // The geometry methods are const and work from the rectangle given, with the current range and
    // position, so nothing has to be refreshed after a resize. A rectangle other than the one
    // painted gives a thumb that isn't where the user sees it.
    TRect ThumbRect(const TRect& itemRect) const;
    std::vector<int> TickPositions(const TRect& itemRect) const;
    // Goes the opposite way to ThumbRect, from a pointer column to a value. Both depend on the
    // same track, so a change to one has to be matched in the other.
    double ValueAt(int x, const TRect& itemRect) const;

    void Paint(platform::TBitmap32& canvas, const TRect& clip, const TRect& itemRect) override;
    bool HandlesMouse() const override { return true; }
    TQCSPDisplayItem* MouseDown(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    bool MouseMove(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    void MouseUp(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

private:
    int32_t maximum_ = 100;
    int32_t minimum_ = 0;
    double position_ = 0;
    int32_t tickFrequency_ = 20;
    // A whole number, unlike position_, so it can't keep the fraction: converting 12.7 directly
    // leaves 12.
    int32_t positionAtPress_ = 0;
};

// List of lines with a scroll bar of its own. The bar is not a row in the tree, so this item has
// to pass the mouse on to it and remember that it did.
class TQCSPDIListbox : public TQCSPDisplayItem {
    QC_DECLARE_CLASS(TQCSPDIListbox)
public:
    enum { piItemHeight = PropertyCountOfItem, piItemIndex, piListItems };
    TQCSPDIListbox(TQC* parent, int32_t id, std::string name);
    // Defined in the source file, because destroying the unique_ptr needs the full scroll bar
    // type, which is only declared here. A destructor defaulted in the class would not compile.
    ~TQCSPDIListbox() override;
    int32_t ItemHeight() const { return itemHeight_; }
    int32_t ItemIndex() const { return itemIndex_; }
    const TQStringList& Items() const { return items_; }
    // Dereferences without a test, so the bar has to exist from construction until the item is
    // destroyed.
    TQScrollbar& ScrollBar() { return *scroll_; }
    void SetItemIndex(int value);
    void SetItemHeight(int value);
    void SetItems(const TQStringList& value);
    void Paint(platform::TBitmap32& canvas, const TRect& clip, const TRect& itemRect) override;
    bool HandlesMouse() const override { return true; }
    TQCSPDisplayItem* MouseDown(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    bool MouseMove(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    void MouseUp(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    TQStringList& GetPropertyText(int index) override;
    void SetPropertyText(int index, const TQStringList& value) override;

private:
    // Has to follow a change of the list or of the item height, as both decide how much there is
    // to scroll: 30 lines of 12 need 360, and 10 lines need 120.
    void UpdateScrollRange();
    int32_t itemHeight_ = 12;
    // Valid indexes start at 0, so -1 means that no line is selected.
    int32_t itemIndex_ = -1;
    TQStringList items_;
    std::unique_ptr<TQScrollbar> scroll_;
    bool barCaptured_ = false;
    TRect capturedRect_{};
    // Borrowed pointer that keeps nothing alive. It must be dropped or renewed before the canvas
    // it points to goes away.
    platform::TBitmap32* capturedCanvas_ = nullptr;
};

// Shows lines of text with a vertical and a horizontal bar. The horizontal one makes the width of
// the longest line matter, which depends on the text and on the font settings alike.
class TQCSPDIMemo : public TQCSPDisplayItem {
    QC_DECLARE_CLASS(TQCSPDIMemo)
public:
    enum { piLines = PropertyCountOfItem, piRowHeight };
    TQCSPDIMemo(TQC* parent, int32_t id, std::string name);
    // Out of line for the same reason as in the list box: the two owned bars are of a type that is
    // only declared here.
    ~TQCSPDIMemo() override;
    const TQStringList& Lines() const { return lines_; }
    int32_t RowHeight() const { return rowHeight_; }
    void SetLines(const TQStringList& value);
    void SetRowHeight(int value);
    void SetTextFont(const std::string& value) override;
    void SetTextSize(int value) override;
    void SetTextBold(bool value) override;
    void SetTextItalic(bool value) override;
    int WidestLineCache() const { return widest_; }
    TQScrollbar& VertBar() { return *vert_; }
    TQScrollbar& HorzBar() { return *horz_; }
    void Paint(platform::TBitmap32& canvas, const TRect& clip, const TRect& itemRect) override;
    bool HandlesMouse() const override { return true; }
    TQCSPDisplayItem* MouseDown(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    bool MouseMove(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;
    void MouseUp(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    TQStringList& GetPropertyText(int index) override;
    void SetPropertyText(int index, const TQStringList& value) override;

private:
    TQStringList lines_;
    int32_t rowHeight_ = 12;
    // No measured width can be negative, so -1 stands for not measured yet. Anything that alters
    // the lines or their font makes the stored width stale.
    int widest_ = -1;
    std::unique_ptr<TQScrollbar> vert_, horz_;
    // Refers to one of the two bars above without owning it, and is null while neither has the
    // mouse. Replacing a bar during a capture would leave it dangling.
    TQScrollbar* captured_ = nullptr;
    TRect capturedRect_{};
    platform::TBitmap32* capturedCanvas_ = nullptr;
};

// Row that holds other rows inside four borders and can fold up. As it is an item too, groups can
// be nested.
class TQCSPDisplayItemGroup : public TQCSPDisplayItem {
    QC_DECLARE_CLASS(TQCSPDisplayItemGroup)
public:
    enum {
        piLeftBorder = PropertyCountOfItem,
        piRightBorder,
        piTopBorder,
        piBottomBorder,
        piAllowFoldUp,
        piFoldedUp,
        piFoldedUpHeight
    };
    TQCSPDisplayItemGroup(TQC* parent, int32_t id, std::string name);
    // A public field without property id or setter: changing it notifies nobody, unlike the fold
    // properties.
    bool FoldLocked = false;
    TQSPItemEvent OnFoldChange;

    int16_t LeftBorder() const { return leftBorder_; }
    int16_t RightBorder() const { return rightBorder_; }
    int16_t TopBorder() const { return topBorder_; }
    int16_t BottomBorder() const { return bottomBorder_; }
    bool AllowFoldUp() const { return allowFoldUp_; }
    bool FoldedUp() const { return foldedUp_; }
    int32_t FoldedUpHeight() const { return foldedUpHeight_; }
    // Both flags are needed. With foldedUp_ true but allowFoldUp_ false the group counts as open,
    // and it counts as folded again once folding is allowed. Test this and not FoldedUp when
    // deciding what is shown.
    bool IsFolded() const { return allowFoldUp_ && foldedUp_; }
    void SetLeftBorder(int value);
    void SetRightBorder(int value);
    void SetTopBorder(int value);
    void SetBottomBorder(int value);
    void SetAllowFoldUp(bool value);
    void SetFoldedUp(bool value);
    void SetFoldedUpHeight(int value);
    // The borders go left, top, right, bottom, whereas the accessors and property ids go left,
    // right, top, bottom. Passing 4, 2, 6, 3 means top 2 and right 6. Being plain ints, swapped
    // values compile silently.
    void SetGroupLayout(int left, int top, int right, int bottom, bool allowFoldUp, int foldedUpHeight,
                        bool foldedUp);

    TQCSPDisplayItem* ChildItem(int index) const;
    TRect ContentRect(const TRect& itemRect) const;
    TRect HeaderRect(const TRect& itemRect) const;

    int GetDisplayHeight() override;
    // Here r works both ways: it enters as the group's rectangle and may leave as that of the row
    // found, fit to be passed on to that row's mouse methods. Keep a copy if the group's own is
    // still needed.
    TQCSPDisplayItem* ItemAt(TRect& r, int x, int y) override;
    void Paint(platform::TBitmap32& canvas, const TRect& clip, const TRect& itemRect) override;
    bool HandlesMouse() const override { return true; }
    // Moves and release stay with the base class, so whatever the group does with a click it does
    // on the press.
    TQCSPDisplayItem* MouseDown(int x, int y, const TRect& itemRect, platform::TBitmap32* canvas) override;

    long double GetPropertyNumber(int index) override;
    bool GetPropertyBoolean(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyBoolean(int index, bool value) override;

protected:
    // Stored in 16 bits although the setters take int. A value above 32767 doesn't fit: 40000
    // would narrow to -25536 if stored unchecked.
    int16_t leftBorder_ = 2, rightBorder_ = 2, topBorder_ = 2, bottomBorder_ = 2;
    bool allowFoldUp_ = false;
    bool foldedUp_ = false;
    int32_t foldedUpHeight_ = 10;
};

class TQCSPDisplayItemSplitterLeft : public TQCSPDisplayItemGroup {
    QC_DECLARE_CLASS(TQCSPDisplayItemSplitterLeft)
public:
    TQCSPDisplayItemSplitterLeft(TQC* parent, int32_t id, std::string name);
    // Adds to what the group reports, so a change to the group's capabilities reaches both halves.
    // The splitter itself builds on those of TQC.
    uint32_t GetCapabilities() const override { return TQCSPDisplayItemGroup::GetCapabilities() | 1 | 32 | 256; }
};

// Derives from the left half, which lets LeftGroup and RightGroup share one return type. A
// dynamic_cast to the left class therefore succeeds for both halves, so test for the right class
// first to tell them apart.
class TQCSPDisplayItemSplitterRight : public TQCSPDisplayItemSplitterLeft {
    QC_DECLARE_CLASS(TQCSPDisplayItemSplitterRight)
public:
    using TQCSPDisplayItemSplitterLeft::TQCSPDisplayItemSplitterLeft;
};

// Row divided into two groups side by side. Settings go into the halves, and the splitter decides
// how wide each one is.
class TQCSPDisplayItemSplitter : public TQCSPDisplayItem {
    QC_DECLARE_CLASS(TQCSPDisplayItemSplitter)
public:
    enum { piLeftSplitWidth = PropertyCountOfItem, piLeftSplitPercentage, piUseSplitPercentage };
    TQCSPDisplayItemSplitter(TQC* parent, int32_t id, std::string name);
    // A virtual call made inside a constructor doesn't reach the overrides of more derived
    // classes. Set-up that relies on them belongs here, once the object is complete.
    void AfterConstruction() override;
    uint32_t GetCapabilities() const override { return TQC::GetCapabilities() | 2 | 4; }

    TQCSPDisplayItemSplitterLeft* LeftGroup() const;
    TQCSPDisplayItemSplitterLeft* RightGroup() const;
    int32_t LeftSplitWidth() const { return leftSplitWidth_; }
    int32_t LeftSplitPercentage() const { return leftSplitPercentage_; }
    bool UseSplitPercentage() const { return useSplitPercentage_; }
    void SetLeftSplitWidth(int value);
    void SetLeftSplitPercentage(int value);
    void SetUseSplitPercentage(bool value);
    // Covers just the right border of each half; the left borders have to be set on the groups
    // themselves.
    void SetSplitterLayout(int splitWidth, int splitPercentage, bool usePercentage, const std::string& leftName,
                           int leftRightBorder, const std::string& rightName, int rightRightBorder);
    // Gives both halves in one call. Painting and hit testing need the same division, or a click
    // near the middle lands in the half that isn't drawn there.
    void SideRects(const TRect& itemRect, TRect& left, TRect& right);

    TQCItem* CreateChild(int16_t classCode, int index, bool assignID) override;
    void ClearContents() override;
    int GetDisplayHeight() override;
    TQCSPDisplayItem* ItemAt(TRect& r, int x, int y) override;
    void Paint(platform::TBitmap32& canvas, const TRect& clip, const TRect& itemRect) override;

    long double GetPropertyNumber(int index) override;
    bool GetPropertyBoolean(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyBoolean(int index, bool value) override;

private:
    // Width and percentage are kept side by side, and useSplitPercentage_ says which one counts.
    // The equal defaults mean different things: on a row 200 wide, 50 percent is 100, while a
    // width of 50 stays 50.
    int32_t leftSplitWidth_ = 50;
    int32_t leftSplitPercentage_ = 50;
    bool useSplitPercentage_ = true;
};

// Root of the rows, with helpers that create them. It is no display item itself, so it has no
// caption, bevels or height property. StackChildren is static and takes any TQC as its list, which
// lets it lay out the rows of a group as well.
class TQCSPDisplayItems : public TQC {
    QC_DECLARE_CLASS(TQCSPDisplayItems)
public:
    using TQC::TQC;
    // Shared, not owned; none: a colour button makes a dialog of its own.
    TQColorDialog* ColorDialog = nullptr;

    TQCSPDisplayItem* ChildItem(int index) const;
    // The rows stacked from the top of rect: each visible child's band.
    static void StackChildren(const TQC& list, const TRect& rect,
                              const std::function<bool(TQCSPDisplayItem*, const TRect&)>& visit);

    // The full form, with every visual setting spelled out. Here the background comes before the
    // alignment, while AddLabel takes the alignment first.
    TQCSPDisplayItem* AddItem(TQC* parent, const TQCItemClass& itemClass, const std::string& name,
                              const std::string& text, TQSPItemEvent event, int displayHeight, TColor background,
                              int alignment, TColor textColor, const std::string& fontName, int fontSize, bool bold,
                              bool italic, int outerBevel, int innerBevel, const std::string& ppfName);
    TQCSPDisplayItemGroup* AddGroup(TQC* parent, int displayHeight, int left, int top, int right, int bottom,
                                    const std::string& name);
    TQCSPDisplayItemGroup* AddFoldingGroup(TQC* parent, int headerHeight, const std::string& caption,
                                           int fontSize, bool bold, const std::string& name);
    TQCSPDIHeading* AddSpacer(TQC* parent, int height);
    // The split is given as a percentage. The four borders go half by half, left then right, so
    // the two middle values meet at the division.
    TQCSPDisplayItemSplitter* AddSplitter(TQC* parent, int height, int splitPercentage, int leftGroupLeftBorder,
                                          int leftGroupRightBorder, int rightGroupLeftBorder,
                                          int rightGroupRightBorder);
    TQCSPDIHeading* AddLabel(TQC* parent, int height, const std::string& text, int alignment, TColor background,
                             TColor textColor, bool bold);
    TQCSPDIBtn* AddButton(TQC* parent, const std::string& caption, TQSPItemEvent event, int height,
                          const std::string& name);
    // Here bool and int parameters alternate and convert into each other silently, so a misplaced
    // argument still compiles: true passed as the height becomes 1.
    TQCSPDICheckedBtn* AddCheckBox(TQC* parent, const std::string& caption, TQSPItemEvent event, bool checked,
                                   int height, int boxSize, bool raised, const std::string& name);
    // Returns the same class as AddCheckBox, so the radio style is a setting of the row and not a
    // type. There is no raised parameter here.
    TQCSPDICheckedBtn* AddRadioButton(TQC* parent, const std::string& caption, TQSPItemEvent event, bool checked,
                                      int height, int boxSize, const std::string& name);
    // Takes a whole starting position; a fractional one has to be set afterwards through
    // SetPosition.
    TQCSPDISlider* AddSlider(TQC* parent, int height, int minimum, int maximum, int position, int tickFrequency,
                             TQSPItemEvent event, const std::string& name);

private:
    // Nil, the container itself, or a group: where rows may be added.
    TQC* ParentFor(TQC* parent);
};
