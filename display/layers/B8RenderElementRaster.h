#pragma once
// The render elements of compiled aerial images: one geo-image item of an
// installed image module, found by its unique layer id, and a compiled
// image file the user added by name, which the element owns as its own
// geo-image item. Both draw through the raster image renderer and record,
// in full passes only, the composite areas or the tiles they drew.
#include <cstdint>
#include <memory>
#include <string>

#include "display/painters/QPaintImage32.h"
#include "display/render/QRenderElements.h"

class TQMOGeoImageProxy;

class TB8RenderElementRasterCMI : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementRasterCMI)
public:
    enum {
        piLayerID = PropertyCountOfTQCBaseRenderElement, // 9 "LID"
        piGrayscale,                                     // 10 "FLL"
        piResampling,                                    // 11 "SRES"
        piShowBorders,                                   // 12 "SMB"
        PropertyCountOfTB8RenderElementRasterCMI,
    };
    TB8RenderElementRasterCMI(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementRasterCMI() override;

    uint8_t GetElementKind() const override { return 6; }
    bool Prepare() override;
    void Reset() override;
    bool Render(TQMOPaintStruc& ps) override;

    int32_t GetLayerID() const { return LayerID; }
    bool GetGrayscale() const { return Grayscale; }
    uint8_t GetResampling() const { return Resampling; }
    bool GetShowBorders() const { return ShowBorders; }
    // A new layer id resets the element, so that the item is looked up again.
    void SetLayerID(int32_t value);
    void SetGrayscale(bool value);
    void SetResampling(uint8_t value); // 0..2, else ignored
    void SetShowBorders(bool value);
    TQMOGeoImageProxy* GetItem() const { return Item; }

    bool GetPropertyBoolean(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    std::string GetPropertyString(int index) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    int32_t LayerID = -1;
    bool Grayscale = false;
    uint8_t Resampling = isrDraft;
    bool ShowBorders = false;
    TQMOGeoImageProxy* Item = nullptr; // owned by the modules tree
};

class TB8RenderElementCMIFile : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementCMIFile)
public:
    enum {
        piFileName = PropertyCountOfTQCBaseRenderElement, // 9 "CFN"
        piGrayscale,                                      // 10 "FLL"
        piResampling,                                     // 11 "SRES"
        PropertyCountOfTB8RenderElementCMIFile,
    };
    TB8RenderElementCMIFile(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementCMIFile() override;

    uint8_t GetElementKind() const override { return 14; }
    bool Prepare() override;
    void Reset() override;
    bool Render(TQMOPaintStruc& ps) override;

    const std::string& GetFileName() const { return FileName; }
    bool GetGrayscale() const { return Grayscale; }
    uint8_t GetResampling() const { return Resampling; }
    // A new file name resets the element.
    void SetFileName(const std::string& value);
    void SetGrayscale(bool value);
    void SetResampling(uint8_t value); // 0..2, else ignored
    TQMOGeoImageProxy* GetItem() const { return Item.get(); }

    bool GetPropertyBoolean(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    std::string FileName;
    bool Grayscale = false;
    uint8_t Resampling = isrDraft;
    std::unique_ptr<TQMOGeoImageProxy> Item;
};

// Draws the item through the raster image renderer and records what was
// drawn in full passes; shared by both elements.
bool RenderGeoImage(TQCBaseRenderElement& element, TQMOPaintStruc& ps, TQMOGeoImageProxy* item, bool showBorders,
                    uint8_t resampling);
