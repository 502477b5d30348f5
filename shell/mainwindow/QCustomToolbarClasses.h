#pragma once
// User-configurable tool bars as an item tree: the containers item holds one
// container per tool bar, each with its separators and buttons. The tree is
// applied to the window's cool bar (one band per tool bar) and the cool bar's
// band layout is copied back into it before it is stored.
#include <cstdint>
#include <string>

#include "foundation/objects/QCContainer.h"

class QToolBar;
class TQCoolBar;
struct TQCoolBarBand;
class TQActionControler;

enum TQCTSeperatorType : uint8_t { stDivider = 0, stSeperator = 1 };
enum TCTButtonStyle : uint8_t { ctbsButton = 0, ctbsDropDown = 1, ctbsCheck = 2 };

class TQCTContainer;

// Class code 180: the tree of tool bars, with the menu bar's band layout.
class TQCTContainers : public TQC {
    QC_DECLARE_CLASS(TQCTContainers)
public:
    enum { piMenuBarIndex = TQC::PropertyCountOfTQC, piMenuBarWidth, piMenuBarBreak, PropertyCountOfContainers };
    using TQC::TQC;

    uint32_t GetCapabilities() const override { return 37; }
    long double GetPropertyNumber(int index) override;
    bool GetPropertyBoolean(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyBoolean(int index, bool value) override;

    int16_t MenuBarIndex = 0;
    int16_t MenuBarWidth = -1;
    bool MenuBarBreak = true;
    // The band that holds the menu tool bar, found by ApplyToCoolBar.
    TQCoolBarBand* MenuBand = nullptr;

    TQCTContainer* Container(int index) const;

    // Gives the cool bar one tool-bar band per container, fills them and
    // orders the bands as the containers say. Nothing without a cool bar.
    // Buttons find their actions in the action controller (none: no action).
    void ApplyToCoolBar(TQCoolBar* coolBar, QToolBar* standardBar, QToolBar* menuBar,
                        TQActionControler* actions);
    // Copies the bands' positions, breaks and widths back into the tree.
    void StoreLayout(TQCoolBar* coolBar);
};

// Class code 181: one tool bar.
class TQCTContainer : public TQC {
    QC_DECLARE_CLASS(TQCTContainer)
public:
    enum {
        piFlatButtons = TQC::PropertyCountOfTQC,
        piShowCaptions,
        piShowImages,
        piShowHints,
        piCaptionsBelow,
        piToolbarIndex,
        piToolbarWidth,
        piToolbarBreak,
        PropertyCountOfContainer
    };
    using TQC::TQC;

    long double GetPropertyNumber(int index) override;
    bool GetPropertyBoolean(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyBoolean(int index, bool value) override;

    bool FlatButtons = false;
    bool ShowCaptions = true;
    bool ShowImages = true;
    bool ShowHints = true;
    bool CaptionsBelow = false;
    int16_t ToolbarIndex = -1;
    int16_t ToolbarWidth = -1;
    bool ToolbarBreak = true;
    // The cool-bar band of the bar, set by ApplyToToolBar.
    TQCoolBarBand* Band = nullptr;

    // Rebuilds the tool bar's buttons from the children.
    void ApplyToToolBar(TQCoolBarBand* band, QToolBar* toolBar, TQActionControler* actions);
};

// Class code 182: a gap between buttons.
class TQCTSeperator : public TQCItem {
    QC_DECLARE_CLASS(TQCTSeperator)
public:
    enum { piType = 2, piWidth, PropertyCountOfSeperator };
    using TQCItem::TQCItem;

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

    TQCTSeperatorType Type() const { return type_; }
    void SetType(int value);
    int16_t Width() const { return width_; }
    // Clamped to 4..40.
    void SetWidth(int value);

private:
    TQCTSeperatorType type_ = stDivider;
    int16_t width_ = 10;
};

// Class code 183: a button bound to a registered action.
class TQCTButton : public TQCItem {
    QC_DECLARE_CLASS(TQCTButton)
public:
    enum { piCaption = 2, piStyle, piActionName, piMenuName, PropertyCountOfButton };
    using TQCItem::TQCItem;

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

    const std::string& Caption() const { return caption_; }
    TCTButtonStyle Style() const { return style_; }
    const std::string& ActionStdName() const { return actionName_; }
    const std::string& MenuStdName() const { return menuName_; }
    void SetCaption(const std::string& value);
    void SetStyle(int value);
    void SetActionStdName(const std::string& value);
    void SetMenuStdName(const std::string& value);

private:
    std::string caption_;
    TCTButtonStyle style_ = ctbsButton;
    std::string actionName_;
    std::string menuName_;
};
