// Collects, tints and labels arbitrary map-data blocks that pass the block
// check as a cell of the parcel layers: every polygon and the parcel
// identifier behind its points must be read only inside the block, and the
// clipping, labels and buttons stay on the bitmap whatever the points say.
// Small cadastral files name parcels 1 to 4 (appellation, legal lines and
// encumbrance categories), so labels are built from them too.
//
// The first byte: bits 0-1 the point packing, bit 2 a fixed square view
// (else the block's bounds), bit 3 the view shifted by half its width (the
// parcels cross its edge), bit 4 the tint, bit 5 large buttons, bit 6 every
// field shown (else the default mask), bit 7 a quick pass between two full
// ones. The rest is the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QGuiApplication>

#include "foundation/objects/QCItem.h"
#include "fuzz/FuzzBlockView.h"
#include "fuzz/FuzzSupport.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "places/cadastral/B8ControlerEncumbranceData.h"
#include "places/cadastral/B8DcdbPainter.h"
#include "places/cadastral/tests/support/DcdbFiles.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/settings/B8ControlerSettings.h"

namespace {

// Parcels count as large from 100 pixels: one across half the block is.
constexpr int kWidth = 240, kHeight = 160;
std::string gFolder;

void WriteCadastralFiles()
{
    using namespace dcdbtest;
    gFolder = fuzzsupport::ScratchFolder() + "/";
    std::vector<Appellation> lots;
    for (int32_t id = 1; id <= 4; ++id) {
        Appellation a;
        a.Parcel = id;
        a.ParcelType = 13;
        a.Other1 = 202;
        a.Other2 = 1;
        a.Texts = {std::to_string(id), "Survey", "DP 5000", "7", "2", "II", "Hutt District"};
        lots.push_back(a);
    }
    WriteAppellation(gFolder, BuildAppellation(lots));
    LegalFile legal;
    legal.Estates = {{"FSIM", "Fee Simple"}};
    for (int32_t id = 1; id <= 4; ++id)
        legal.Entries.push_back({id, Block({{2, "CT 123/45"}, {4, std::string(1, '\1')}, {5, "J Smith"}, {5, "A Jones"},
                                            {2, "CT 9/1"}})});
    WriteBytes(gFolder + "TMDcdbLegal.dat", BuildLegal(legal));
    EncumbranceFile enc;
    enc.Parcels = {{1, 3}, {2, 25}, {3, 20}, {4, 0}};
    WriteBytes(gFolder + "TMDcdbTitle.enc", BuildEncumbrance(enc));
    TB8ControlerEncumbranceData::Instance()->LoadFrom(gFolder + "TMDcdbTitle.enc");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz_parcel_block";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // fonts for the labels
    TB8ControlerSettings* s = TB8ControlerSettings::Instance();
    s->EncumbranceAlpha = 128;
    WriteCadastralFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + MapDataHeaderSize) return 0;
    const uint8_t options = data[0];
    // An owned copy of exactly the block's bytes: reading past them is caught.
    std::vector<uint8_t> block(data + 1, data + size);
    if (!IsMapDataBlockValid(block.data(), block.size())) return 0;

    // A layer holding one data set whose block is the input.
    auto layer = NewItem<TDMOLayerProxy>(nullptr, -1, "Large Parcels");
    auto set = NewItem<TDMOProxyRoot>(nullptr, -1, "PARCELS");
    set->BorrowMapData(block.data());
    set->SetPointPacking(options & 3);
    layer->AdoptChild(std::move(set));

    static platform::TBitmap32 bmp(kWidth, kHeight);
    double scale = 1;
    TRect world = fuzzsupport::FitBlockView(block.data(), options & 4, kWidth, kHeight, scale);
    if (options & 8) {
        const int64_t shift = (int64_t(world.Right) - world.Left) / 2;
        if (int64_t(world.Right) + shift <= 2147483647) world.Left += int32_t(shift), world.Right += int32_t(shift);
    }
    TB8DcdbPainter painter;
    painter.AppellationFolder = gFolder;
    painter.LegalFile = gFolder + "TMDcdbLegal.dat";
    for (int i = 0; i < painter.FieldCount(); ++i)
        painter.SetFieldShown(i, (options & 64) ? true : ((TB8DcdbPainter::kDefaultFieldMask >> i) & 1));
    painter.AddSource(layer.get());
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 1 && !(options & 128)) continue;
        bmp.Clear(0xFFFFFFFFu);
        TQMOPaintStruc ps;
        // The last pass zooms in twice on the view's lower left quarter.
        const double s = pass == 2 ? scale * 2 : scale;
        TRect w = world;
        if (pass == 2) {
            w.Top = w.Bottom + int32_t((int64_t(w.Top) - w.Bottom) / 2);
            w.Right = w.Left + int32_t((int64_t(w.Right) - w.Left) / 2);
        }
        InitMapObjectPaintStruct(ps, &bmp.Canvas(), TRect{0, 0, kWidth, kHeight}, w, s, false, &bmp);
        ps.FullPass = pass == 1 ? 0 : 1;
        painter.ShowButtons = ps.FullPass != 0;
        painter.PaintParcels(nullptr, ps, options & 16, (options & 32) ? 16 : 10);
        for (int32_t i = 0; i < painter.Count(); ++i) {
            const TRect& b = painter.Parcel(i).Button;
            if (b.Left != -1 && (b.Right < b.Left || b.Bottom < b.Top)) __builtin_trap();
        }
    }
    return 0;
}
