#pragma once
// The render elements of the user's own map objects: the shapes, lines and
// texts of the user map-object tree (and, in the subclasses, of the linked
// user data and of the data fetched from map servers). The element walks
// its tree, honours each folder's and collection's visibility and scale
// range, draws each collection in the view's projection with the
// collection's own style, and fills polygons by the render method of the
// collection's folder:
//   - normally, or as a grey ghost, or not at all;
//   - with holes through triangle strips that cover the even-odd interior
//     of all polygons in view;
//   - with holes through a buffer cleared to a key colour: counter-clockwise
//     polygons (clockwise with the "Pos" methods) are filled, the others
//     filled with the key colour, all at once or in sequence, and the
//     buffer is then laid over the map leaving out the key colour.
#include <cstdint>
#include <memory>
#include <vector>

#include "display/painters/QPolygonClipper.h"
#include "display/render/QRenderElements.h"
#include "mapdata/objects/QMOBlock.h"

class TQC;
class TQMOProxy;
class TB8UserQMO;
class TQControlerRenderVectorBase;
namespace platform {
class TBitmap32;
}

class TB8RenderElementUMD : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementUMD)
public:
    TB8RenderElementUMD(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementUMD() override;

    uint8_t GetElementKind() const override { return 3; }
    // The tree to draw: the user map-object root of the shared render data.
    virtual TQC* GetDataRoot();
    bool Prepare() override;
    bool Render(TQMOPaintStruc& ps) override;

    TQC* GetRoot() const { return Root; }
    int32_t GetOuterCount() const { return OuterCount; }
    int32_t GetHoleCount() const { return HoleCount; }
    const TQMOBlock& GetTriangleBlock() const { return TriangleBlock; }
    const platform::TBitmap32* GetBuffer() const { return Buffer.get(); }

protected:
    // The collection's style into the vector renderer.
    void ApplyCollectionStyle(TQMOPaintStruc& ps, TQMOProxy* collection);
    // The block by the method; true when anything was drawn.
    bool DrawBlock(TQMOPaintStruc& ps, TB8UserQMO* collection, const uint8_t* block, uint8_t method);
    bool DrawTriangulated(TQMOPaintStruc& ps, const uint8_t* block);
    bool DrawBuffered(TQMOPaintStruc& ps, TB8UserQMO* collection, const uint8_t* block, bool sequential, bool flip);
    // The listed polygons of the block into the buffer, their outlines
    // collected as outer parts (0) or holes (1).
    void FillIntoBuffer(TQMOPaintStruc& ps, const uint8_t* block, std::vector<int32_t>& objects, uint8_t partKind);
    void CollectPart(int32_t lineWidth, int32_t count, const TPoint* points);
    void BindRecordingHooks();

    TQC* Root = nullptr;
    TQControlerRenderVectorBase* Renderer = nullptr; // for the pass at hand
    TQClipPolygon HolePolygon;
    TQTriangleStrips HoleStrips;
    int32_t OuterCount = 0;
    int32_t HoleCount = 0;
    TQMOBlock TriangleBlock;
    std::unique_ptr<platform::TBitmap32> Buffer;
    // The polygons waiting to be filled into the buffer, by index.
    std::vector<int32_t> PositiveBlock;
    std::vector<int32_t> NegativeBlock;
    uint32_t KeyColor = 0xFF000102;
    uint8_t BufferOpacity = 255;
    TRect PartsBounds{-1, -1, -1, -1};
    // What the buffer holds of this collection (pixels, y down).
    TRect DirtyRect{-1, -1, -1, -1};
    uint8_t PartKind = 0;
    // The collected outline parts, in the display list's layout.
    std::vector<int32_t> PartOffsets;
    std::vector<uint8_t> PartData;
};

class TB8RenderElementLinkedUMD : public TB8RenderElementUMD {
    QC_DECLARE_CLASS(TB8RenderElementLinkedUMD)
public:
    using TB8RenderElementUMD::TB8RenderElementUMD;
    uint8_t GetElementKind() const override { return 15; }
    TQC* GetDataRoot() override;
};

class TB8RenderElementServedUMD : public TB8RenderElementUMD {
    QC_DECLARE_CLASS(TB8RenderElementServedUMD)
public:
    using TB8RenderElementUMD::TB8RenderElementUMD;
    uint8_t GetElementKind() const override { return 20; }
    TQC* GetDataRoot() override;
};
