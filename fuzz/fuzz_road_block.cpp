// Collects, draws and labels arbitrary map-data blocks that pass the block
// check as the cells of a road class: every road must be read only inside
// its own data whatever its lengths, name head and packed points say. The
// first byte picks the point packing mode, the class's names and the view.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QGuiApplication>

#include "display/painters/QControlerRenderVector.h"
#include "fuzz/FuzzBlockView.h"
#include "display/painters/QControlerRoadNetwork.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_road_block";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // fonts for the labels
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    TQControlerRoadNetwork::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + MapDataHeaderSize) return 0;
    const uint8_t options = data[0];
    // An owned copy of exactly the block's bytes: reading past them is caught.
    std::vector<uint8_t> block(data + 1, data + size);
    if (!IsMapDataBlockValid(block.data(), block.size())) return 0;
    static platform::TBitmap32 bmp(96, 64);
    static std::vector<TPoint> buffer(65535);
    bmp.Clear(0xFFFFFFFFu);
    double scale = 1;
    const TRect world = fuzzsupport::FitBlockView(block.data(), options & 4, 96, 64, scale);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &bmp.Canvas(), TRect{0, 0, 96, 64}, world, scale, false, &bmp);
    ps.PointBuffer = buffer.data();
    ps.PointBufferCapacity = static_cast<uint16_t>((options & 8) ? 5 : 65535); // tiny buffers split parts
    ps.ExactGeometry = (options >> 6) & 1;
    ps.MinObjectSize = (options & 128) ? 3 : 1;
    TQControlerRoadNetwork* roads = TQControlerRoadNetwork::Instance();
    const int k = 1 + (options >> 4) % 6;
    roads->Class(k).Thickness = static_cast<int8_t>(options & 16 ? 3 : 0);
    roads->Class(k).Color = 0x0000FF;
    roads->Class(k).ShowNames = (options & 32) != 0;
    roads->ClearRoads();
    roads->CollectBlock(ps, block.data(), block.size(), options & 3, k);
    roads->DrawRoads(ps, 0x808080, nullptr, 255, false);
    roads->DrawRoadLabels(ps, 0, 255, true, true, 8, "Arial");
    return 0;
}
