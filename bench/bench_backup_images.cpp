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
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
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

// The run's own folder, removed with everything in it when the run ends:
// the photo alone is 36 MB.
struct TBenchScratchFolder {
    std::string path;
    TBenchScratchFolder() {
        std::string pattern = platform::TempFolder() + "brakon-bench-backup-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern + "/";
    }
    ~TBenchScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::string Scratch() {
    static const TBenchScratchFolder folder;
    return folder.path;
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
    // The tiles' bytes: the file less its head and index (to compare with the direct encoding's).
    platform::File f;
    uint8_t head[96] = {};
    if (f.Open(Scratch() + "photo.cmi", platform::File::ForRead) && f.ReadAt(0, head, 96) == 96) {
        const int64_t index = head[92] | head[93] << 8 | head[94] << 16 | int64_t(head[95]) << 24;
        state.counters["tile bytes"] = double(f.Size() - 96 - index);
    }
}
BENCHMARK(BM_CMIBuildPhoto)->Unit(benchmark::kMillisecond);

// The same tiles by hand: the photo as its reader decodes it, level 2 an
// 8 x 8 box mean (the builder's area mean at a whole factor), each tile
// handed to libjpeg straight from the rows where it lies, quality 75.
void BM_CMIEncodeTilesDirectly(benchmark::State& state) {
    const std::string source = PhotoFile();
    size_t bytes = 0;
    for (auto _ : state) {
        // As decoded (Qt gives 32-bit RGB for a 24-bit BMP); anything else as 24-bit.
        QImage image = QImage(QString::fromStdString(source));
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_RGB888)
            image = std::move(image).convertToFormat(QImage::Format_RGB888);
        const int n = image.format() == QImage::Format_RGB888 ? 3 : 4;
        const auto pixels = n == 3 ? platform::TJpegRowPixels::Rgb24 : platform::TJpegRowPixels::Bgrx32;
        QImage small(500, 375, image.format());
        for (int y = 0; y < 375; ++y) {
            uint8_t* out = small.scanLine(y);
            for (int x = 0; x < 500; ++x)
                for (int ch = 0; ch < n; ++ch) {
                    unsigned sum = 0;
                    for (int dy = 0; dy < 8; ++dy) {
                        const uint8_t* in = image.constScanLine(8 * y + dy) + 8 * n * x + ch;
                        for (int dx = 0; dx < 8; ++dx) sum += in[n * dx];
                    }
                    out[n * x + ch] = uint8_t((sum + 32) / 64);
                }
        }
        bytes = 0;
        std::vector<uint8_t> out;
        for (const QImage* level : {&image, &small}) {
            const int cols = level == &image ? 5 : 1, rows = cols, tw = level->width() / cols,
                      th = level->height() / rows;
            for (int c = 0; c < cols; ++c)
                for (int r = 0; r < rows; ++r) {
                    platform::EncodeJpegRows(level->constScanLine(r * th) + n * c * tw, level->bytesPerLine(), tw, th,
                                             pixels, 75, false, out);
                    bytes += out.size();
                }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["tile bytes"] = double(bytes);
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
