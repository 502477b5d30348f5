// Reads arbitrary bytes as a ".shp" file: the check, the conversion for the
// map (all records in full detail, and a thinned read of a view) and one
// record's extent must answer without reading outside what they hold, and
// the import's record count must end, however the lengths lie; a
// converted block must be one the block readers accept, and the shapefile
// layer must find its record numbers only inside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "exchange/B8ExchangeInstall.h"
#include "exchange/shapefiles/B8ControlerSHPConverter.h"
#include "exchange/shapefiles/SHPHeader.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"

namespace {

void CheckResult(TB8ControlerSHPConverter* c) {
    if (!IsMapDataBlockValid(c->GetResultBlock(), c->GetResultSize())) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (InstallExchangeServices(), true);
    (void)installed;
    const std::string file = fuzzsupport::WriteScratchFile("input.shp", data, size);
    TB8ControlerSHPConverter* c = TB8ControlerSHPConverter::Instance();
    volatile int64_t sink = 0;
    if (size >= SHPHeaderSize) {
        for (int i = 0; i < GetProjectionCount(); ++i) {
            const TRect r = GetSHPHeaderBounds(data, GetProjectionRecord(i));
            sink = sink + r.Left + CheckSHPProjection(data, GetProjectionRecord(i));
        }
        sink = sink + CheckSHPHeader(data, 1000, int64_t(size)) + GetSHPShapeKind(data);
    }
    for (int i = 0; i < GetProjectionCount(); ++i) {
        std::vector<uint8_t> header;
        std::string error;
        TRect bounds;
        sink = sink + c->VerifySHPFile(file, GetProjectionRecord(i), header, error, bounds);
    }
    const TRect country{10000000, 63000000, 21000000, 47000000};
    if (c->LoadShapes(file, country, -1, true, GetProjectionRecord(0), 1, country) == 2) CheckResult(c);
    if (c->LoadShapes(file, country, 2, false, GetProjectionRecord(2), 0.001, {17000000, 55000000, 18000000, 54000000}) == 2)
        CheckResult(c);
    for (int32_t i = -1; i < 3; ++i) {
        TRect r;
        sink = sink + c->GetShapeBounds(file, i, r, GetProjectionRecord(3));
    }
    // Every record counted is a whole one of at least its shape type.
    if (CountSHPRecords(file) > int64_t(size) / 12) __builtin_trap();

    // The layer over the same file: its check, a full pass (no bitmap: the
    // base renderer draws nothing) and the record look-up.
    static TB8RenderElementSHPVectorLayer* layer = [] {
        auto* l = NewItem<TB8RenderElementSHPVectorLayer>().release();
        l->SetSHPFile(fuzzsupport::ScratchFolder() + "/input.shp");
        return l;
    }();
    layer->Reset();
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, nullptr, {0, 0, 100, 100}, {17400000, 54400000, 17500000, 54300000}, 0.001, false,
                             nullptr);
    if (layer->EnsurePrepared(true)) {
        layer->RenderWith(ps, true);
        for (int32_t n = 0; n < 3; ++n) sink = sink + layer->HighlightRecord(ps, n);
        int32_t record = 0, part = 0;
        for (int32_t i = 0; i <= layer->GetMapObjectCount() + 1; ++i)
            sink = sink + layer->GetObjectRecord(i, record, part) + record + part;
    }
    return 0;
}
