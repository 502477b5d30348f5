#pragma once
// The render element of the open map book: the book's icons through the
// icon renderer with the book's icon sheet, and the book's map objects
// through the vector renderer, each collection in its own style. While the
// sidebar shows the map-book page, the icons are drawn as button squares
// that are hit anywhere inside. The book's trees belong to the book: the
// element lets go of them whenever a book opens or closes.
#include <cstdint>
#include <string>

#include "display/render/QRenderElements.h"

class TQC;
class TQBitMapImageGrid;

class TB8RenderElementMapbook : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementMapbook)
public:
    enum {
        piIconsType = PropertyCountOfTQCBaseRenderElement, // 9 "ICT"
        piIconTextType,                                    // 10 "ITT"
        PropertyCountOfTB8RenderElementMapbook,
    };

    TB8RenderElementMapbook(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementMapbook() override;

    uint8_t GetElementKind() const override { return 7; }

    // Binds the open book's trees and sheet; true when a book is open.
    bool Prepare() override;
    void Reset() override;
    bool Render(TQMOPaintStruc& ps) override;

    uint8_t GetIconsType() const { return IconsType; }
    uint8_t GetIconTextType() const { return IconTextType; }
    // 0 none, else the display type drawn instead of "ICT".
    uint8_t GetIconsTypeOverride() const { return IconsTypeOverride; }
    void SetIconsType(uint8_t value);
    void SetIconTextType(uint8_t value);

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    int32_t DrawIcons(TQMOPaintStruc& ps);
    int32_t DrawMapObjects(TQMOPaintStruc& ps);

    uint8_t IconsType = 2;    // irtZoomedIconSquare
    uint8_t IconTextType = 1; // iltLayerName
    uint8_t IconsTypeOverride = 0;
    TQC* IconRoot = nullptr;
    TQC* ObjectRoot = nullptr;
    TQBitMapImageGrid* IconSheet = nullptr;
};
