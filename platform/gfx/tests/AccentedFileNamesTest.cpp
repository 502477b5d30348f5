// Pictures and movies saved under a name beyond ASCII are made under the
// name's UTF-8 spelling and open again under the program's name.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "platform/core/Files.h"
#include "platform/core/tests/support/NativeNames.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/JpegFile.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/QCGDIPlusClasses.h"
#include "platform/gfx/QSAviWriter.h"
#include "platform/gfx/tests/support/PngWriter.h"

#include <QImage>

using namespace platform;

namespace {

// The left 12 columns are opaque red and the right 12 opaque blue, so a reader that swaps the red
// and blue channels or mirrors the rows changes what Seen reports.
void Stripes(TBitmap32& b) {
    b.SetSize(24, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) b.SetPixel(x, y, x < 12 ? 0xFFFF0000u : 0xFF0000FFu);
}

// Width, height and the colour left and right, as read back.
std::string Seen(int w, int h, uint32_t left, uint32_t right) {
    // The mask drops alpha, so a format that stores none still compares equal. The striped picture
    // gives "24x16 16711680 255".
    return std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(left & 0xFFFFFF) + " " +
           std::to_string(right & 0xFFFFFF);
}
std::string Seen(const TBitmap32& b) {
    // Columns 2 and 21 lie well away from the colour edge at column 12, where lossy coding blurs
    // most.
    return b.Empty() ? "none" : Seen(b.Width(), b.Height(), b.Pixel(2, 8), b.Pixel(21, 8));
}

} // namespace

TEST(AccentedFileNames, PicturesAndMoviesAreNamedInUtf8AndOpenAgain) {
    // A reopen that fails returns a text instead of a flag, so the final comparison prints the
    // reason.
    struct Row {
        const char* kind;
        const char* ext;
        std::function<bool(const std::string&)> save;
        std::function<std::string(const std::string&)> reopen; // what the file gives back
    };
    TBitmap32 picture;
    Stripes(picture);
    const std::string expected = Seen(picture);
    const Row rows[] = {
        {"BMP", ".bmp", [&](const std::string& f) { return SaveBitmapFile(picture, f); },
         [](const std::string& f) {
             TBitmap32 b;
             return LoadBitmapFile(b, f) ? Seen(b) : "not loaded";
         }},
        {"BMP held before decoding", ".bmp", [&](const std::string& f) { return SaveBitmapFile(picture, f); },
         [](const std::string& f) {
             // Reading and decoding are separate steps here, and Decode runs only after Read has
             // succeeded.
             TDeferredBitmapFile held;
             TBitmap32 b;
             return held.Read(f) && held.Decode(b) ? Seen(b) : "not loaded";
         }},
        {"BMP as a texture", ".bmp", [&](const std::string& f) { return SaveBitmapFile(picture, f); },
         [](const std::string& f) {
             TGDIImageCache cache;
             cache.UseFolder = false;
             auto image = cache.GetImage(f);
             return image ? Seen(image->width(), image->height(), image->pixel(2, 8), image->pixel(21, 8))
                          : "not loaded";
         }},
        {"JPEG", ".jpg", [&](const std::string& f) { return SaveBitmapAsJpeg(picture, TPixelFormat::pf24bit, f, 100); },
         [](const std::string& f) {
             TBitmap32 b;
             TPixelFormat format = TPixelFormat::pf24bit;
             // The explicit std::string is needed because both returns of this lambda must deduce
             // the same type.
             if (!LoadJpegToBitmap(b, format, f, false, 0)) return std::string("not loaded");
             // Lossy: the colours come back near, not exact.
             const uint32_t l = b.Pixel(2, 8), r = b.Pixel(21, 8);
             // A near colour is snapped to the exact one: 0xFE0001 has red 254 above 240 and blue
             // 1 below 16, so it counts as 0xFF0000. Anything further off passes unchanged and
             // shows up in the mismatch.
             return Seen(b.Width(), b.Height(), (l >> 16 & 0xFF) > 0xF0 && (l & 0xFF) < 0x10 ? 0xFF0000u : l,
                         (r & 0xFF) > 0xF0 && (r >> 16 & 0xFF) < 0x10 ? 0x0000FFu : r);
         }},
        {"PNG", ".png",
         [](const std::string& f) {
             // This picture is built by hand, not from the bitmap, so its size, edge and colours
             // must stay equal to those of Stripes. Colour type 2 is plain RGB: 24 pixels make 72
             // bytes a row.
             testsupport::PngImage png;
             png.Width = 24, png.Height = 16, png.ColorType = 2;
             for (int y = 0; y < 16; ++y) {
                 std::vector<uint8_t> row;
                 for (int x = 0; x < 24; ++x)
                     row.insert(row.end(), x < 12 ? std::initializer_list<uint8_t>{255, 0, 0}
                                                  : std::initializer_list<uint8_t>{0, 0, 255});
                 png.Rows.push_back(row);
             }
             testsupport::WriteFile(f, testsupport::EncodePng(png));
             return true;
         },
         [](const std::string& f) {
             TBitmap32 b;
             bool alpha = false;
             return LoadPngFileIntoBitmap32(b, f, alpha) ? Seen(b) : "not loaded";
         }},
        {"AVI", ".avi",
         [&](const std::string& f) {
             TQSAviWriter writer;
             writer.Width = 24, writer.Height = 16, writer.FrameRate = 10;
             // The two frames added here are the 2 that ffprobe must count when the movie is
             // reopened.
             return writer.OpenMovie(f) && writer.AddFrame(picture) && writer.AddFrame(picture) && writer.CloseMovie();
         },
         [&](const std::string& f) {
             // ffprobe reads the movie by the name the file system holds.
             const std::string probe = testsupport::RunTool(
                 "ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0 '" +
                 NativePath(f) + "'");
             // Only size and frame count are judged; a match returns the expected text so that the
             // loop's common comparison holds for movies too.
             return probe == "24,16,2\n" ? expected : "ffprobe: " + probe;
         }},
    };
    ASSERT_TRUE(testsupport::Have("ffprobe")) << "ffprobe (package ffmpeg) is needed to judge the movie";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // A fresh directory for each row keeps the listing to one file; the three BMP rows would
        // otherwise share a name.
        testsupport::TempDir dir;
        const std::string file = dir / (testsupport::kAccentedName + row.ext);
        ASSERT_TRUE(row.save(file));
        // The whole set is compared, so a stray second file under another spelling fails as well
        // as a wrong name.
        EXPECT_EQ(testsupport::NativeNames(dir.Path()), std::set<std::string>{testsupport::kAccentedNative + row.ext});
        EXPECT_TRUE(FileExists(file));
        // Reopening gets the program's spelling, not the one on disk, so the loader has to find
        // the file by the same conversion.
        EXPECT_EQ(row.reopen(file), expected);
    }
}
