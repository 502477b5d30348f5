// Draws arbitrary map-data blocks that pass the block check with the vector
// renderer: every object must be read only inside its own data whatever
// its kind, lengths, text heads and packed points say. The first byte picks
// the point packing mode and the view; the rest is the block.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QGuiApplication>

#include "display/painters/QControlerRenderVector.h"
#include "fuzz/FuzzBlockView.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_render_block";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // fonts for the text objects
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + MapDataHeaderSize) return 0;
    const uint8_t options = data[0];
    // An owned copy of exactly the block's bytes: reading past them is caught.
    std::vector<uint8_t> block(data + 1, data + size);
    if (!IsMapDataBlockValid(block.data(), block.size())) return 0;
    static platform::TBitmap32 bmp(64, 48);
    static std::vector<TPoint> buffer(32767);
    bmp.Clear(0xFFFFFFFFu);
    double scale = 1;
    const TRect world = fuzzsupport::FitBlockView(block.data(), options & 4, 64, 48, scale);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &bmp.Canvas(), TRect{0, 0, 64, 48}, world, scale, false, &bmp);
    ps.PointBuffer = buffer.data();
    ps.PointBufferCapacity = static_cast<uint16_t>((options & 8) ? 5 : 32767); // tiny buffers split parts
    auto* r = static_cast<TQControlerRenderVector*>(TQControlerRenderVectorBase::Instance());
    r->FontName = "Arial";
    r->FontSize = 8;
    r->PointSize = (options & 16) ? 5 : 1;
    r->PointShape = (options >> 5) & 3;
    r->FillStyle = (options & 64) ? 0 : 1;
    r->Opacity = (options & 128) ? 255 : 128;
    r->BeginPaint(ps);
    r->PackingMode = options & 3;
    r->DrawBlock(block.data(), block.size());
    r->DrawMapObjects(block.data(), block.size(), 0, 0);
    r->DrawMapObjectsOfKinds(block.data(), block.size(), 0xFFFF);
    return 0;
}
