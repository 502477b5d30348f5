#pragma once
// The render-queue layer "Parcel Information Layer": cadastral parcel
// labels, property buttons and the encumbrance tint over the map, drawn by
// its parcel painter from the vector-module layers of the parcels.
#include <cstdint>
#include <memory>
#include <string>

#include "display/render/QRenderElements.h"
#include "shell/properties/B8GuiRQPropertiesView.h"

class TB8DcdbPainter;

class TB8RenderElementDCDB : public TQCBaseRenderElement, public IB8PropertyInfoLabels {
    QC_DECLARE_CLASS(TB8RenderElementDCDB)
public:
    enum {
        piShowLargeParcelInfo = PropertyCountOfTQCBaseRenderElement, // 9 "SLPI"
        piShowSmallParcelInfo,                                      // 10 "SSPI"
        piFontColor,                                                // 11 "FNTC"
        piFontName,                                                 // 12 "FNTN"
        piMaxFontSize,                                              // 13 "MFS"
        piTextBorderSpacing,                                        // 14 "TXTS"
        piReduceToFit,                                              // 15 "RTFT"
        piUseTextPlaceholder,                                       // 16 "UTP"
        piTextPlaceholderSize,                                      // 17 "TPS"
        piTextPlaceholderColor,                                     // 18 "TPC"
        piShowVectorInfo,                                           // 19 "SVI"
        piShowVectorAngle,                                          // 20 "SVA"
        piBorderInfoFontColor,                                      // 21 "BIFC"
        piBorderInfoFontSize,                                       // 22 "BIFS"
        piFieldShowFlags,                                           // 23 "FSF"
        piShowEncumbranceOverlay,                                   // 24 "SEO"
        PropertyCountOfTB8RenderElementDCDB
    };
    // The property module's "Large Parcels" and "Small Parcels" layers of
    // the North and South Island, as the modules catalogue numbers them.
    static constexpr int32_t kLargeLayers[2] = {310001, 350001};
    static constexpr int32_t kSmallLayers[2] = {310003, 350003};

    TB8RenderElementDCDB(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementDCDB() override;

    uint8_t GetElementKind() const override { return 10; }
    bool Prepare() override;
    bool Render(TQMOPaintStruc& ps) override;

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

    // The Settings page's "Property Information Layer Settings".
    std::vector<std::string> LabelFieldNames() const override;
    uint32_t GetVisibleFields() const override { return static_cast<uint32_t>(FieldShowFlags); }
    void SetVisibleFields(uint32_t mask) override;
    std::string GetLabelFontName() const override { return FontName; }
    uint32_t GetLabelFontColor() const override { return static_cast<uint32_t>(FontColor); }
    int GetLabelFontSize() const override { return MaxFontSize; }
    void SetLabelFont(const std::string& name, uint32_t color, int size) override;

    TB8DcdbPainter* GetPainter() const { return Painter.get(); }
    bool GetSettingsApplied() const { return SettingsApplied; }

private:
    void ApplySettings();
    void LoadSourceCells(const TQMOPaintStruc& ps);
    // A drawing property changed: configured again at the next render.
    void Reconfigure();
    // A property that picks the layers changed: prepared again.
    void ResetElement();

    std::unique_ptr<TB8DcdbPainter> Painter;
    bool SettingsApplied = false;
    // Declared in the order the format keeps them.
    int32_t FieldShowFlags = 1197;
    bool ShowLargeParcelInfo = true;
    bool ShowSmallParcelInfo = true;
    int16_t MaxFontSize = 10;
    int16_t TextBorderSpacing = 10;
    bool ReduceToFit = true;
    bool UseTextPlaceholder = true;
    int16_t TextPlaceholderSize = 4;
    int32_t TextPlaceholderColor = 255;
    int32_t BorderInfoFontColor = 0x808080;
    int8_t BorderInfoFontSize = 8;
    bool ShowVectorInfo = true;
    bool ShowVectorAngle = true;
    std::string FontName = "Arial";
    int32_t FontColor = 0;
    bool ShowEncumbranceOverlay = true;
};

// Registers the element as the render-element factory's parcel slot and
// on the Settings page; before the render queue's class is first used.
void RegisterParcelElement();
