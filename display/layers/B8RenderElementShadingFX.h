#pragma once
// Two elements that work over what the view already shows: hill shading or
// height colours from the shared shading manager, stretched over the view;
// and image effects on the pixels already drawn inside the view (grey,
// lighter or darker, posterised, sepia, hue/saturation/lightness, contrast,
// a tiled texture or a wash of colour).
#include <cstdint>
#include <memory>
#include <string>

#include "display/render/QRenderElements.h"
#include "foundation/objects/B8Types.h"
#include "platform/gfx/Bitmap32.h"

class TB8RenderElementShading : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementShading)
public:
    enum {
        piQuality = PropertyCountOfTQCBaseRenderElement, // 9 "SHQ"
        piDirection,                                     // 10 "SHD"
        piType,                                          // 11 "SHT"
        piBlending,                                      // 12 "SHB" (stored only)
        PropertyCountOfTB8RenderElementShading,
    };
    TB8RenderElementShading(TQC* parent, int32_t id, const std::string& name);

    uint8_t GetElementKind() const override { return 5; }
    bool Prepare() override { return true; }
    bool Render(TQMOPaintStruc& ps) override;

    uint8_t GetQuality() const { return Quality; }
    uint8_t GetDirection() const { return Direction; }
    uint8_t GetType() const { return Type; }
    uint8_t GetBlending() const { return Blending; }

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    std::string GetPropertyString(int index) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    uint8_t Quality = 1;   // sqMedium
    uint8_t Direction = 1; // sdTopLeft
    uint8_t Type = 1;      // stLinearShadow
    uint8_t Blending = 0;  // sbDraft
};

class TB8RenderElementFX : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementFX)
public:
    enum {
        piType = PropertyCountOfTQCBaseRenderElement, // 9 "FXT"
        piLighten,                                    // 10 "FXLS"
        piContrast,                                   // 11 "FXCT"
        piPosterize,                                  // 12 "FXPS"
        piHue,                                        // 13 "MHH"
        piSaturation,                                 // 14 "MHS"
        piLightness,                                  // 15 "MHL"
        piFillColor,                                  // 16 "FCOL"
        piTextureIndex,                               // 17 "TXI"
        piTextureFile,                                // 18 "TXF"
        PropertyCountOfTB8RenderElementFX,
    };
    TB8RenderElementFX(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementFX() override;

    uint8_t GetElementKind() const override { return 8; }
    bool Prepare() override { return true; }
    bool Render(TQMOPaintStruc& ps) override;

    uint8_t GetType() const { return Type; }
    int32_t GetLighten() const { return Lighten; }
    int32_t GetContrast() const { return Contrast; }
    int32_t GetPosterize() const { return Posterize; }
    int16_t GetHue() const { return Hue; }
    int16_t GetSaturation() const { return Saturation; }
    int16_t GetLightness() const { return Lightness; }
    TColor GetFillColor() const { return FillColor; }
    int32_t GetTextureIndex() const { return TextureIndex; }
    const std::string& GetTextureFile() const { return TextureFile; }
    bool GetTextureFailed() const { return TextureFailed; }
    int32_t GetTextureLoads() const { return TextureLoads; }

    // Each notifies when the given value differs from the stored one; the
    // clamping setters compare before clamping.
    void SetType(uint8_t value); // 0..8, else ignored
    void SetLighten(int32_t value);
    void SetContrast(int32_t value); // -100..100, else ignored
    void SetPosterize(int32_t value); // clamped to 2..7
    void SetHue(int32_t value);        // clamped to -180..180
    void SetSaturation(int32_t value); // clamped to -100..100
    void SetLightness(int32_t value);  // clamped to -100..100
    void SetFillColor(TColor value);
    // -2 (the element's own texture file) resets the element.
    void SetTextureIndex(int32_t value);
    // Drops the loaded texture and the failure mark; no reset.
    void SetTextureFile(const std::string& value);

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

    // Tiles the texture over R with the master alpha, anchored at the
    // bitmap's top-left corner and clipped to R.
    static void TileTexture(platform::TBitmap32& target, const TRect& r, const platform::TBitmap32& texture,
                            uint8_t alpha);

private:
    const platform::TBitmap32* CurrentTexture();
    void Changed();

    uint8_t Type = seGrayScale;
    int32_t Lighten = 50;
    int32_t Contrast = 40;
    int32_t Posterize = 5;
    int16_t Hue = 0;
    int16_t Saturation = 0;
    int16_t Lightness = 0;
    TColor FillColor = 0x800000;
    int32_t TextureIndex = -1;
    std::string TextureFile;
    std::unique_ptr<platform::TBitmap32> Texture;
    bool TextureFailed = false;
    int32_t TextureLoads = 0; // attempts, for tests
};
