#pragma once
// The coordinate grid and the scale bar as render elements, so that the
// overlay controller draws them like any element and the selection manager
// hit-tests what they drew. Never stored in a render queue.
#include <cstdint>
#include <string>

#include "display/render/QRenderElements.h"

class TB8RenderElementCoordGrid : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementCoordGrid)
public:
    TB8RenderElementCoordGrid(TQC* parent, int32_t id, const std::string& name);

    uint8_t GetElementKind() const override { return 11; }
    bool Prepare() override { return true; }
    // Draws over the whole view in NZTM only; true when anything was recorded.
    bool Render(TQMOPaintStruc& ps) override;
    int32_t GetPrimitiveCount() const { return PrimitiveCount; }

private:
    int32_t PrimitiveCount = 0;
};

class TB8RenderElementMapScale : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TB8RenderElementMapScale)
public:
    TB8RenderElementMapScale(TQC* parent, int32_t id, const std::string& name);

    uint8_t GetElementKind() const override { return 12; }
    bool Prepare() override { return true; }
    bool Render(TQMOPaintStruc& ps) override;
};
