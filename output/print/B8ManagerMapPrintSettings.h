#pragma once
// The print dialog's option rows (printer, orientation, unit, quality, print
// area and scale, map furniture, title) and, beside them, the page geometry
// the print engine needs: the map view to print, the paper and its printable
// offsets, the printer's resolution, the scale the user chose and the title
// font. From these it works out where the map lies on the paper and at what
// scale it prints, and it can ask the main map to show a given scale.
#include <functional>
#include <string>

#include "output/print/QCSettingsDisplayItems.h"
#include "platform/gfx/Canvas.h"

class TB8ManagerMapPrintSettings : public TQCSPDisplayItems {
public:
    TB8ManagerMapPrintSettings(TQC* parent, int32_t id, std::string name);
    ~TB8ManagerMapPrintSettings() override;

    // The rows, in their order; the owner applies its defaults afterwards.
    void BuildItems();

    std::function<void(TB8ManagerMapPrintSettings* sender)> OnPrinterChanged;
    std::function<void(TB8ManagerMapPrintSettings* sender)> OnOptionsChanged;

    // ---- rows
    bool IsLandscape() const;
    void SetOrientation(bool landscape);
    bool IsMetric() const;
    void SetMeasurementUnit(bool metric);
    // 0 Draft, 1 Normal, 2 Detailed.
    int GetPrintQuality() const;
    // 0 Fit, 1 Fit Width, 2 Fit Height.
    int GetPrintAreaMode() const;
    void SetPrintAreaMode(int mode);
    int GetAreaPercent() const;
    void SetAreaPercent(int percent);
    bool GetPrintNorthSymbol() const;
    bool GetPrintScaleBar() const;
    void SetPrintScaleBar(bool value);
    bool GetPrintGrid() const;
    void SetPrintGrid(bool value);
    bool GetPrintBorder() const;
    void SetPrintBorder(bool value);
    bool GetPrintOverlays() const;
    bool GetShowMapTitle() const;
    std::string GetMapTitle() const;
    void SetMapTitle(const std::string& text);
    void SetTitleFont(const platform::TFont& font) { TitleFont = font; }
    void SetPrinterName(const std::string& text);
    void SetPageDimensionsText(const std::string& text);
    std::string GetScaleText() const;
    // The options a user sets on the page (quality, unit, area mode and size,
    // the map print options) as one text kept between runs, and back; an
    // unreadable or missing entry leaves its option as it is.
    std::string OptionsToText() const;
    void OptionsFromText(const std::string& text);

    // ---- page geometry (pixels, y down)
    void SetViewRect(const TRect& worldRect);
    const TRect& GetViewRect() const { return ViewRect; }
    TRect GetPrintableRect(const TRect& target, bool toOrigin) const;
    TRect GetMapRectOnPage(const TRect& pageRect) const;
    TRect GetMapRectOnPaper() const;
    // The printed map's width in decimetres of paper.
    double MapWidthOnPaper() const;
    // The map's scale on paper, of the ground (in the Web map a Web
    // Mercator metre is cos(latitude) of a ground one at the view's centre).
    int32_t GetPrintScale() const;
    // Ground metres to one metre of the map's projection across the view.
    double GroundPerNative() const;
    void SetPrintScale(int32_t scale, bool remember);
    void UpdateScaleText();
    // Set by the print manager until it first reads the printer: the scale
    // text, which asks the printer for the paper, waits for that reading.
    bool DeferPrinterReads = false;
    bool ScaleTextPending() const { return scalePending_; }
    // The scale prompt's entry as the page reads it: the scale, 0 for an
    // entry without a number (the caller tells the user), as typed otherwise.
    static bool ParseScaleText(const std::string& text, int64_t& scale);
    void ScalePrompt();

    // Read from the printer by the print manager; empty / 0 without one.
    TRect PaperRect{0, 0, 0, 0};
    int32_t OffsetX = 0, OffsetY = 0;
    int32_t ResolutionX = 0, ResolutionY = 0;
    // The scale the user entered; 0 at start.
    int32_t StoredScale = 0;
    platform::TFont TitleFont;
    // Without a printer the map's width on paper is the main map's width on
    // screen: its client width in pixels and the screen's resolution.
    std::function<int()> ScreenMapWidth;
    int ScreenDpi = 96;

    // The row the tests and the dialog reach by caption.
    TQCSPDisplayItem* FindRow(const std::string& caption) const;

private:
    void PrinterChanged();
    void OptionsChanged();
    void OrientationChanged();
    void TitlePrompt();
    void TitleFontPrompt();
    void ViewChanged(const TRect& rect);

    TRect ViewRect{-1, -1, -1, -1};
    bool scalePending_ = false;
    TQCSPDIHeading* printerLabel_ = nullptr;
    TQCSPDIHeading* dimensionsLabel_ = nullptr;
    TQCSPDICheckedBtn *portrait_ = nullptr, *landscape_ = nullptr;
    TQCSPDICheckedBtn *millimetres_ = nullptr, *inches_ = nullptr;
    TQCSPDICheckedBtn *draft_ = nullptr, *normal_ = nullptr, *detailed_ = nullptr;
    TQCSPDICheckedBtn *fit_ = nullptr, *fitWidth_ = nullptr, *fitHeight_ = nullptr;
    TQCSPDIBtn* scaleButton_ = nullptr;
    TQCSPDISlider* areaSlider_ = nullptr;
    TQCSPDICheckedBtn *north_ = nullptr, *scaleBar_ = nullptr, *grid_ = nullptr, *border_ = nullptr,
                      *overlays_ = nullptr, *showTitle_ = nullptr;
    TQCSPDIBtn* titleButton_ = nullptr;
    TQCSPDIBtn* titleFontButton_ = nullptr;
};

// A whole number with the user's thousands separators ("50,000").
std::string FormatWithThousands(int64_t value);
