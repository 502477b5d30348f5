#pragma once
// The roads layer: the render element that draws the road network. It keeps
// the style of each road class (colour, thickness in pixels, whether names
// are written) and of the labels as stored properties, hands them to the
// road network renderer before each render and has it collect, draw and
// label the roads. Roads it draws are recorded for hit testing.
//
// The product's element adds stored road settings (show levels, minimum and
// optimum thicknesses, quick-drawing switches) that drawing does not read;
// they are kept, shown and copied with the element.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "display/render/QRenderElements.h"

class TQControlerRoadNetwork;

class TQRenderElementVectorRoadsLayer : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TQRenderElementVectorRoadsLayer)
public:
    static constexpr int kClasses = 6;
    enum {
        piRoadBackgroundColor = PropertyCountOfTQCBaseRenderElement, // 9 "RCB"
        piRoadColor1,                                                // 10 .. 15 "RC1" .. "RC6"
        piRoadThickness1 = piRoadColor1 + kClasses,                  // 16 .. 21 "RT1" .. "RT6"
        piRoadShowText1 = piRoadThickness1 + kClasses,               // 22 .. 27 "RS1" .. "RS6"
        piTextColor = piRoadShowText1 + kClasses,                    // 28 "TXC"
        piTextSize,                                                  // 29 "TXS"
        piTextFont,                                                  // 30 "TXF"
        PropertyCountOfTQRenderElementVectorRoadsLayer
    };
    TQRenderElementVectorRoadsLayer(TQC* parent, int32_t id, const std::string& name);
    ~TQRenderElementVectorRoadsLayer() override;

    uint8_t GetElementKind() const override { return 1; }
    // The road renderer's class records; true when any road class has a layer.
    bool Prepare() override;
    bool Render(TQMOPaintStruc& ps) override;

    virtual int GetRoadClassCount() const { return kClasses; }
    // Classes 1 .. 6; white, 1 and No outside.
    virtual TColor GetRoadClassDefaultColor(int k) const;
    virtual int8_t GetRoadClassDefaultThickness(int k) const;
    virtual bool GetRoadClassDefaultShowText(int k) const;
    // The road renderer singleton (made on first use).
    virtual TQControlerRoadNetwork* RoadNetwork();

    TColor GetRoadColor(int k) const { return Colors[Slot(k)]; }
    int8_t GetRoadThickness(int k) const { return Thickness[Slot(k)]; }
    bool GetRoadShowText(int k) const { return ShowText[Slot(k)]; }
    TColor GetRoadBackgroundColor() const { return BackgroundColor; }
    TColor GetTextColor() const { return TextColor; }
    int16_t GetTextSize() const { return TextSize; }
    const std::string& GetTextFont() const { return TextFont; }
    // Each setter notifies change flag 2 when the value changes.
    void SetRoadColor(int k, TColor value);
    void SetRoadThickness(int k, int8_t value);
    void SetRoadShowText(int k, bool value);
    void SetRoadBackgroundColor(TColor value);
    void SetTextColor(TColor value);
    void SetTextSize(int16_t value);
    void SetTextFont(const std::string& value);

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

protected:
    TColor BackgroundColor = 0x808080;
    std::array<TColor, kClasses> Colors{};
    std::array<int8_t, kClasses> Thickness{};
    std::array<bool, kClasses> ShowText{};
    TColor TextColor = 0;
    int16_t TextSize = 8;
    std::string TextFont = "Arial";

    static size_t Slot(int k) { return size_t(std::clamp(k, 1, kClasses) - 1); }
    void Changed();
};

class TB8RenderElementVectorRoadsLayer : public TQRenderElementVectorRoadsLayer {
    QC_DECLARE_CLASS(TB8RenderElementVectorRoadsLayer)
public:
    enum {
        piShowLevel1 = PropertyCountOfTQRenderElementVectorRoadsLayer, // 31 .. 39 "SL1" .. "SL9"
        piOutlineLightness = piShowLevel1 + 8,                         // 39 "SL9"
        piLineThickness1,                                              // 40 .. 48 "LT1" .. "LT9"
        piBoolValue1 = piLineThickness1 + 9,                           // 49 .. 57 "BV1" .. "BV9"
        PropertyCountOfTB8RenderElementVectorRoadsLayer = piBoolValue1 + 9
    };
    TB8RenderElementVectorRoadsLayer(TQC* parent, int32_t id, const std::string& name);

    // The product's road renderer.
    TQControlerRoadNetwork* RoadNetwork() override;

    float GetShowLevel(int i) const { return ShowLevels[size_t(std::clamp(i, 1, 9) - 1)]; }
    int32_t GetLineThickness(int i) const { return LineThickness[size_t(std::clamp(i, 1, 9) - 1)]; }
    bool GetBoolValue(int i) const { return BoolValues[size_t(std::clamp(i, 1, 9) - 1)]; }
    // SL9 (the outline lightness fraction) keeps to 0.2 .. 0.9.
    void SetShowLevel(int i, float value);
    void SetLineThickness(int i, int32_t value);
    void SetBoolValue(int i, bool value);

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    std::array<float, 9> ShowLevels{0.0001052f, 0.0006305f, 0, 0.0006305f, 0, 0.0006305f, 0, 0.0006305f, 0.6f};
    std::array<int32_t, 9> LineThickness{1, 6, 1, 6, 1, 4, 1, 1, 1};
    std::array<bool, 9> BoolValues{true, false, false, false, false, false, false, false, false};
};
