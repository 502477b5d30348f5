// Movie, JPEG and height-profile output beside plain references in one run:
// - 200 frames of 800 x 600 written as an AVI movie, beside a plain write of
//   the same bytes (goal: within 1.2x) and ffmpeg muxing the same raw frames
//   into an AVI (-c:v rawvideo), when ffmpeg is there;
// - an 800 x 600 frame saved as JPEG at quality 75, beside cjpeg -quality 75
//   of the same picture (goal: within 1.2x; cjpeg's time includes its start);
// - a 1920-sample profile on the terrain model beside the same height
//   look-ups in a loop (goal: within 1.2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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
    static std::string dir = [] {
        std::string pattern = platform::TempFolder() + "brakon-bench-XXXXXX";
        return std::string(::mkdtemp(pattern.data())) + "/";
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

void BM_AviWrite200Frames(benchmark::State& state) {
    const platform::TBitmap32& f = Frame();
    for (auto _ : state) {
        platform::TQSAviWriter w;
        w.Width = kW, w.Height = kH;
        w.OpenMovie(Scratch() + "bench.avi");
        for (int i = 0; i < kFrames; ++i) w.AddFrame(f);
        w.CloseMovie();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kW * kH * 3);
    platform::DeleteFile(Scratch() + "bench.avi"); // 288 MB a run otherwise left behind
}
BENCHMARK(BM_AviWrite200Frames)->Unit(benchmark::kMillisecond);

void BM_PlainWriteSameBytes(benchmark::State& state) {
    std::vector<uint8_t> bytes(size_t(kW) * kH * 3 + 8, 0x5A);
    for (auto _ : state) {
        platform::File f;
        f.Open(Scratch() + "plain.bin", platform::File::ForCreate);
        for (int i = 0; i < kFrames; ++i) f.Write(bytes.data(), bytes.size());
        f.Flush();
        f.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kW * kH * 3);
    platform::DeleteFile(Scratch() + "plain.bin");
}
BENCHMARK(BM_PlainWriteSameBytes)->Unit(benchmark::kMillisecond);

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
