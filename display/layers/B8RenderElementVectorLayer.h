#pragma once
// The base of the render elements that draw vector map objects with one
// line, fill, text and point style: the style is kept as stored properties
// and handed to the shared vector renderer before the subclass draws. A
// fill texture comes from the shared texture set (index 0 and above) or,
// with index -2, from a file that the element loads when it prepares.
#include <cstdint>
#include <memory>
#include <string>

#include "display/render/QRenderElements.h"
#include "platform/gfx/Bitmap32.h"


class TB8RenderElementVectorLayer : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementVectorLayer)
public:
    enum {
        piLineColor = PropertyCountOfTQCBaseRenderElement, // 9 "LIC"
        piLineWidth,                                       // 10 "LIW"
        piLineStyle,                                       // 11 "LIS"
        piFill,                                            // 12 "FLL"
        piFillColor,                                       // 13 "FLC"
        piFillStyle,                                       // 14 "FLS"
        piTextureIndex,                                    // 15 "FTI"
        piFillTexture,                                     // 16 "FTX"
        piTextureColorKey,                                 // 17 "TCK"
        piTextColor,                                       // 18 "TXC"
        piTextSize,                                        // 19 "TXS"
        piTextFont,                                        // 20 "TXF"
        piShadowType,                                      // 21 "STP"
        piPointsSize,                                      // 22 "PSD"
        piPointsShape,                                     // 23 "PSH"
        PropertyCountOfTB8RenderElementVectorLayer
    };

    TB8RenderElementVectorLayer(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementVectorLayer() override;

    virtual void SetLineColor(TColor value);
    virtual void SetFillColor(TColor value);
    virtual bool CanMakeEditable() { return false; }
    virtual void SetPointsSize(int16_t value);
    virtual void SetPointsShape(uint8_t value);
    // The layer byte: the module layer's for module layers, 0 here.
    virtual uint8_t GetLayerFlag() const { return 0; }
    virtual std::string GetLabelField() { return ""; }
    virtual bool IsAreaLayer() { return Fill; }
    virtual bool IsLineLayer() { return true; }

    void SetLineStyle(uint8_t value);
    void SetLineWidth(int16_t value);
    void SetFill(bool value);
    void SetFillStyle(uint8_t value);
    void SetTextColor(TColor value);
    void SetTextFont(const std::string& value);
    void SetTextSize(int16_t value);
    void SetShadowType(uint8_t value);
    void SetTextureIndex(int32_t value);
    void SetTextureColorKey(TColor value);
    // Keeps only the file name of the path.
    void SetFillTexture(const std::string& path);

    TColor GetLineColor() const { return LineColor; }
    int16_t GetLineWidth() const { return LineWidth; }
    uint8_t GetLineStyle() const { return LineStyle; }
    bool GetFill() const { return Fill; }
    TColor GetFillColor() const { return FillColor; }
    uint8_t GetFillStyle() const { return FillStyle; }
    int32_t GetTextureIndex() const { return TextureIndex; }
    const std::string& GetFillTexture() const { return FillTexture; }
    TColor GetTextureColorKey() const { return TextureColorKey; }
    TColor GetTextColor() const { return TextColor; }
    int16_t GetTextSize() const { return TextSize; }
    const std::string& GetTextFont() const { return TextFont; }
    uint8_t GetShadowType() const { return ShadowType; }
    int16_t GetPointsSize() const { return PointsSize; }
    uint8_t GetPointsShape() const { return PointsShape; }
    // The point size and shape a draw uses; the stored ones here, a module
    // layer's own where the stored ones leave it to the layer.
    virtual int16_t GetDrawPointsSize() const { return PointsSize; }
    virtual uint8_t GetDrawPointsShape() const { return PointsShape; }
    const platform::TBitmap32* GetLoadedTexture() const { return Texture.get(); }

    // Copies the style into the vector renderer.
    void ApplyStyle(TQMOPaintStruc& ps);
    void ApplyStyleWithLine(TQMOPaintStruc& ps, TColor lineColor, int32_t lineWidth);

    // Loads the texture file (index -2); a missing or bad file leaves no
    // texture but never fails the element.
    bool Prepare() override;
    void DrawLegendSample(platform::TCanvas& canvas, const TRect& sampleRect, const TRect& textRect) override;

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

protected:
    TColor LineColor = 0x808080;
    int16_t LineWidth = 1;
    uint8_t LineStyle = 0;
    bool Fill = false;
    TColor FillColor = 0xFFFFFF;
    uint8_t FillStyle = 0;
    int32_t TextureIndex = -1;
    std::string FillTexture;
    TColor TextureColorKey = 0xFF00FF;
    TColor TextColor = 0;
    int16_t TextSize = 8;
    std::string TextFont = "Arial";
    uint8_t ShadowType = 0;
    int16_t PointsSize = -1;
    uint8_t PointsShape = 4;
    std::unique_ptr<platform::TBitmap32> Texture;

    void Changed();
};
