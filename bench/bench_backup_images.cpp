// Building the compiled image of a 4000 x 3000 photo beside encoding the
// same tiles with libjpeg directly (goal: within 1.3x), and backing up
// 20 MB of user trees beside packing them to memory and writing them with
// one write (goal: within 1.2x).
#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "exchange/backup/B8BackupFile.h"
#include "exchange/images/QCMIBuilder.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QItemStream.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Jpeg.h"

namespace {

std::string Scratch() {
    static const std::string dir = [] {
        std::string pattern = platform::TempFolder() + "brakon-bench-backup-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern + "/";
    }();
    return dir;
}

// A photo of soft gradients and squares, as aerial photos compress.
void Photo(platform::TBitmap32& b, int w, int h) {
    b.SetSize(w, h);
    platform::TColor32* bits = b.Bits();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t r = (x * 255 / w + ((x / 97 + y / 89) % 2) * 40) & 0xFF, g = (y * 255 / h) & 0xFF,
                           bl = ((x + y) / 31 * 17) & 0xFF;
            bits[size_t(y) * size_t(b.Stride()) + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | bl;
        }
}

const std::string& PhotoFile() {
    static const std::string file = [] {
        platform::TBitmap32 b;
        Photo(b, 4000, 3000);
        const std::string f = Scratch() + "photo.bmp";
        platform::SaveBitmapFile(b, f);
        platform::WriteFileSafely(Scratch() + "photo.bpw", "0.5\n0\n0\n-0.5\n1750000.25\n5919999.75\n");
        return f;
    }();
    return file;
}

void BM_CMIBuildPhoto(benchmark::State& state) {
    const std::string source = PhotoFile();
    TQCMIBuilder b;
    b.SetSourceFiles({source});
    b.SetTargetFileName(Scratch() + "photo.cmi");
    for (auto _ : state)
        if (!b.Build(true)) state.SkipWithError(b.GetErrorText().c_str());
}
BENCHMARK(BM_CMIBuildPhoto)->Unit(benchmark::kMillisecond);

// The same work by hand: load, the two levels, each tile encoded once.
void BM_CMIEncodeTilesDirectly(benchmark::State& state) {
    const std::string source = PhotoFile();
    for (auto _ : state) {
        platform::TBitmap32 image;
        platform::LoadBitmapFile(image, source);
        size_t bytes = 0;
        std::vector<uint8_t> out;
        for (int level = 0; level < 2; ++level) {
            platform::TBitmap32 scaled;
            const platform::TBitmap32* from = &image;
            if (level == 1) {
                const QImage s = image.Image().scaled(500, 375, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                scaled.SetSize(500, 375);
                for (int y = 0; y < 375; ++y)
                    std::memcpy(scaled.Image().scanLine(y), s.constScanLine(y), 500 * 4);
                from = &scaled;
            }
            const int cols = level == 0 ? 5 : 1, rows = cols, tw = from->Width() / cols, th = from->Height() / rows;
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < rows; ++r) {
                    platform::TBitmap32 tile(tw, th);
                    for (int y = 0; y < th; ++y)
                        std::memcpy(tile.Bits() + size_t(y) * size_t(tile.Stride()),
                                    from->ConstBits() + size_t(r * th + y) * size_t(from->Stride()) + size_t(c * tw),
                                    size_t(tw) * 4);
                    out.clear();
                    platform::EncodeJpeg(tile, 75, false, out);
                    bytes += out.size();
                }
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_CMIEncodeTilesDirectly)->Unit(benchmark::kMillisecond);

// About 20 MB of user trees: map-data folders with long names.
struct Trees {
    std::unique_ptr<TB8UserQMORoot> MapData = NewItem<TB8UserQMORoot>(nullptr, -1, "User Map Data");
    std::unique_ptr<TB8UserIconRoot> Icons = NewItem<TB8UserIconRoot>(nullptr, -1, "User Icons");
    std::unique_ptr<TB8GotoFolder> Gotos = NewItem<TB8GotoFolder>(nullptr, -1, "My Saved Locations");
    std::unique_ptr<TB8SchemeEntryFolder> Styles = NewItem<TB8SchemeEntryFolder>(nullptr, -1, "My Map Styles");
    TQCItem* All[btCount];
    Trees() {
        const std::string name(240, 'n');
        for (TQC* top : std::initializer_list<TQC*>{MapData.get(), Icons.get(), Gotos.get(), Styles.get()}) {
            TQC* folder = top;
            for (int i = 0; i < 20000; ++i) {
                if (i % 1000 == 0) folder = dynamic_cast<TQC*>(top->AddAllowedChildByIndex(0));
                if (TQCItem* item = folder->AddAllowedChildByIndex(0)) item->SetDisplayName(name + std::to_string(i));
            }
        }
        All[btMapData] = MapData.get();
        All[btIcons] = Icons.get();
        All[btGotos] = Gotos.get();
        All[btSchemes] = Styles.get();
    }
};

Trees& UserTrees() {
    static Trees trees;
    return trees;
}

void BM_BackupWrite(benchmark::State& state) {
    Trees& t = UserTrees();
    TB8BackupOptions o;
    for (bool& b : o.Include) b = true;
    o.Overwrite = true;
    int64_t size = 0;
    for (auto _ : state) {
        if (WriteBackupContainer(Scratch() + "b.bmbf", o, t.All, 46000.5, 1) != bwOk) state.SkipWithError("write");
        size = platform::FileSize(Scratch() + "b.bmbf");
    }
    state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_BackupWrite)->Unit(benchmark::kMillisecond);

void BM_BackupPackToMemoryOneWrite(benchmark::State& state) {
    Trees& t = UserTrees();
    for (auto _ : state) {
        std::vector<uint8_t> all(288 + 48, 0);
        for (TQCItem* item : t.All) {
            const std::vector<uint8_t> p = PackItem(item, false, true);
            all.insert(all.end(), p.begin(), p.end());
        }
        platform::File f;
        f.Open(Scratch() + "m.bmbf", platform::File::ForCreate);
        f.Write(all.data(), all.size());
        f.Flush();
    }
}
BENCHMARK(BM_BackupPackToMemoryOneWrite)->Unit(benchmark::kMillisecond);

} // namespace
