// Movie, JPEG and height-profile output beside plain references in one run:
// - 200 frames of 800 x 600 written as an AVI movie, beside a plain write of
//   the same bytes (goal: within 1.2x) and ffmpeg muxing the same raw frames
//   into an AVI (-c:v rawvideo), when ffmpeg is there (ffmpeg runs as a child
//   process: read its time column, its CPU column is only the wait);
// - an 800 x 600 frame saved as JPEG at quality 75, beside cjpeg -quality 75
//   of the same picture (goal: within 1.2x; cjpeg's time includes its start);
// - a 1920-sample profile on the terrain model beside the same height
//   look-ups in a loop (goal: within 1.2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/tests/support/QdemBuilder.h"
#include "mapdata/terrain/tests/support/QdemTerrain.h"
#include "output/profile/ProfileModel.h"
#include "output/profile/QLineGeoProfile.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/JpegFile.h"
#include "platform/gfx/QSAviWriter.h"

#include "platform/core/tests/support/Tools.h"

using testsupport::Have;

namespace {

constexpr int kW = 800, kH = 600, kFrames = 200;

std::string Scratch() {
    static const std::string dir = [] {
        std::string pattern = platform::TempFolder() + "brakon-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) return platform::TempFolder();
        // The pictures and the model go with the folder when the run ends
        // (a copy of its name outlives the statics destroyed before).
        static const char* folder = strdup(pattern.c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return pattern + "/";
    }();
    return dir;
}

const platform::TBitmap32& Frame() {
    static platform::TBitmap32 b(kW, kH);
    static bool made = false;
    if (!made) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                b.SetPixel(x, y, 0xFF000000u | uint32_t((x * 255 / kW) << 16) | uint32_t((y * 255 / kH) << 8) |
                                     uint32_t(((x / 13 + y / 9) % 2) * 200));
        made = true;
    }
    return b;
}

// The movie writer and the plain write both replace an existing file of the
// movie's size in every iteration, as a second recording under the same name
// does: the writer writes "<name>.$$$" beside it, syncs it and renames it over
// the old one; the plain write truncates the old file, writes the same number
// of bytes in the same writes (the headers at once, then one write per frame
// of the frame's bytes) and syncs it. A fixed number of iterations keeps both
// in that state (Google Benchmark would run the slower one only once, into a
// fresh file). The CPU column is the writing thread's own work (conversion,
// copying into the page cache, the system calls); the time column adds the
// waits for the disk, which the machine's other work makes noisy.
constexpr int kWriteIterations = 3;

int64_t MovieBytes() {
    static const int64_t bytes = [] {
        platform::TQSAviWriter w;
        w.Width = kW, w.Height = kH;
        w.OpenMovie(Scratch() + "size.avi");
        for (int i = 0; i < kFrames; ++i) w.AddFrame(Frame());
        w.CloseMovie();
        const int64_t size = platform::FileSize(Scratch() + "size.avi");
        platform::DeleteFile(Scratch() + "size.avi");
        return size;
    }();
    return bytes;
}

void BM_AviWrite200Frames(benchmark::State& state) {
    const platform::TBitmap32& f = Frame();
    const std::string movie = Scratch() + "bench.avi";
    auto record = [&] {
        platform::TQSAviWriter w;
        w.Width = kW, w.Height = kH;
        bool ok = w.OpenMovie(movie);
        for (int i = 0; i < kFrames; ++i) ok = w.AddFrame(f) && ok;
        return w.CloseMovie() && ok;
    };
    if (!record()) state.SkipWithError("the movie could not be written");
    for (auto _ : state) benchmark::DoNotOptimize(record());
    state.SetBytesProcessed(int64_t(state.iterations()) * MovieBytes());
    platform::DeleteFile(movie); // 288 MB a run otherwise left behind
}
BENCHMARK(BM_AviWrite200Frames)->Unit(benchmark::kMillisecond)->Iterations(kWriteIterations);

void BM_PlainWriteSameBytes(benchmark::State& state) {
    const size_t frameBytes = size_t(kW) * kH * 3 + 8;
    const size_t headerBytes = size_t(MovieBytes()) - frameBytes * kFrames;
    std::vector<uint8_t> header(headerBytes, 0), chunk(frameBytes);
    // The movie's frame chunk: "00db", its size, the rows bottom-up as B, G, R.
    const uint32_t pixelBytes = uint32_t(frameBytes - 8);
    std::memcpy(chunk.data(), "00db", 4);
    std::memcpy(chunk.data() + 4, &pixelBytes, 4);
    const platform::TBitmap32& f = Frame();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t p = f.Pixel(x, y);
            uint8_t* bgr = &chunk[8 + (size_t(kH - 1 - y) * kW + size_t(x)) * 3];
            bgr[0] = uint8_t(p), bgr[1] = uint8_t(p >> 8), bgr[2] = uint8_t(p >> 16);
        }
    const std::string file = Scratch() + "plain.bin";
    auto write = [&] {
        platform::File out;
        bool ok = out.Open(file, platform::File::ForCreate) && out.Write(header.data(), header.size());
        for (int i = 0; i < kFrames; ++i) ok = ok && out.Write(chunk.data(), chunk.size());
        ok = ok && out.Flush();
        return out.Close() && ok;
    };
    if (!write()) state.SkipWithError("the file could not be written");
    for (auto _ : state) benchmark::DoNotOptimize(write());
    state.SetBytesProcessed(int64_t(state.iterations()) * MovieBytes());
    platform::DeleteFile(file);
}
BENCHMARK(BM_PlainWriteSameBytes)->Unit(benchmark::kMillisecond)->Iterations(kWriteIterations);

void BM_FfmpegMuxSameFrames(benchmark::State& state) {
    if (!Have("ffmpeg")) {
        state.SkipWithError("ffmpeg not installed");
        return;
    }
    const std::string raw = Scratch() + "frames.raw";
    {
        std::vector<uint8_t> bytes(size_t(kW) * kH * 3, 0x5A);
        platform::File f;
        f.Open(raw, platform::File::ForCreate);
        for (int i = 0; i < kFrames; ++i) f.Write(bytes.data(), bytes.size());
        f.Close();
    }
    const std::string cmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgr24 -s 800x600 -r 20 -i '" + raw +
                            "' -c:v rawvideo '" + Scratch() + "ffmpeg.avi'";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
    platform::DeleteFile(raw);
    platform::DeleteFile(Scratch() + "ffmpeg.avi");
}
BENCHMARK(BM_FfmpegMuxSameFrames)->Unit(benchmark::kMillisecond);

void BM_JpegSaveQuality75(benchmark::State& state) {
    const platform::TBitmap32& f = Frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::SaveBitmapAsJpeg(f, platform::TPixelFormat::pf24bit, Scratch() + "f.jpg", 75));
}
BENCHMARK(BM_JpegSaveQuality75)->Unit(benchmark::kMillisecond);

void BM_CjpegQuality75(benchmark::State& state) {
    if (!Have("cjpeg")) {
        state.SkipWithError("cjpeg not installed");
        return;
    }
    const std::string ppm = Scratch() + "f.ppm";
    if (FILE* out = std::fopen(ppm.c_str(), "wb")) {
        std::fprintf(out, "P6\n%d %d\n255\n", kW, kH);
        const platform::TBitmap32& f = Frame();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t p = f.Pixel(x, y);
                const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
                std::fwrite(rgb, 1, 3, out);
            }
        std::fclose(out);
    }
    const std::string cmd = "cjpeg -quality 75 -outfile '" + Scratch() + "c.jpg' '" + ppm + "'";
    for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
}
BENCHMARK(BM_CjpegQuality75)->Unit(benchmark::kMillisecond);

TQOptimizedAreasLayersDEM& Model() {
    static TQOptimizedAreasLayersDEM dem;
    static bool opened = false;
    if (!opened) {
        const std::string file = Scratch() + "model.qdem";
        qdemtest::WriteBytes(file, qdemtest::BuildQdem(qdemtest::MakeTerrain().Model));
        dem.Open(file);
        opened = true;
    }
    return dem;
}

const TPoint kLine[] = {{qdemtest::kTerrainX + 150, qdemtest::kTerrainY + 250},
                        {qdemtest::kTerrainX + 9300, qdemtest::kTerrainY + 7700}};

void BM_Profile1920Samples(benchmark::State& state) {
    TQOptimizedAreasLayersDEM& dem = Model();
    TQLineGeoProfile p;
    AttachProfileModel(p, [&dem] { return &dem; });
    std::string error;
    for (auto _ : state) {
        p.Calculate(kLine, 2, error, 1920, false);
        benchmark::DoNotOptimize(p.SurfaceLength());
    }
}
BENCHMARK(BM_Profile1920Samples)->Unit(benchmark::kMicrosecond);

void BM_SameHeightLookups(benchmark::State& state) {
    TQOptimizedAreasLayersDEM& dem = Model();
    TQLineGeoProfile p;
    AttachProfileModel(p, [&dem] { return &dem; });
    std::string error;
    p.Calculate(kLine, 2, error, 1920, false);
    std::vector<TPoint> points;
    for (int i = 1; i <= p.SampleCount(); ++i) points.push_back(p.GetPoint(i));
    for (auto _ : state) {
        int64_t sum = 0;
        for (const TPoint& pt : points) sum += dem.GetHeight(pt, false);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SameHeightLookups)->Unit(benchmark::kMicrosecond);

} // namespace
