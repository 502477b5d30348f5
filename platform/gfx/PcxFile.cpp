/*
 * Turns PCX bytes into an opaque 32-bit bitmap, from memory or from a file read whole into memory
 * first. The decoder checks the header, builds a palette, then unpacks one scan line at a time
 * into a buffer that holds that line's planes one after another. Each line is converted to pixels
 * in a separate array, and the target bitmap is resized and filled only after the last line has
 * decoded.
 */
#include "platform/gfx/PcxFile.h"

#include <cstring>
#include <vector>

#include "platform/core/Files.h"

namespace platform {

namespace {

// Returns false so that a caller can report and leave in one statement; a null error drops the
// text.
bool Fail(std::string* error, const char* text) {
    if (error) *error = text;
    return false;
}

// Low byte first: 0x34, 0x12 gives 0x1234.
int Word(const uint8_t* p) { return p[0] | p[1] << 8; }

} // namespace

bool DecodePcx(const uint8_t* data, size_t size, TBitmap32& bitmap, std::string* error) {
    if (!data || size < 128) return Fail(error, "The file is too short for a PCX header");
    if (data[0] != 10 || data[2] != 1) return Fail(error, "Not a run-length PCX picture");
    const int bits = data[3], planes = data[65];
    // The corners are inclusive, so 0 to 639 is 640 pixels; reversed corners give zero or less and
    // are refused below.
    const int width = Word(data + 8) - Word(data + 4) + 1, height = Word(data + 10) - Word(data + 6) + 1;
    const int bytesPerLine = Word(data + 66);
    if (width <= 0 || height <= 0) return Fail(error, "The PCX picture has no pixels");
    // Each side can reach 65536, whose square overflows an int, hence the 64-bit product.
    if (int64_t{width} * height > kMaxPcxPixels) return Fail(error, "The PCX picture is too large");
    const bool oneBit = bits == 1 && planes >= 1 && planes <= 4;
    const bool eightBit = bits == 8 && (planes == 1 || planes == 3);
    if (!oneBit && !eightBit) return Fail(error, "PCX pixel layout not supported");
    // Keeps the plane reads below inside the line buffer: 10 one-bit pixels need 2 bytes, as 1 * 8
    // is less than 10.
    if (int64_t{bytesPerLine} * 8 < int64_t{width} * bits) return Fail(error, "PCX rows shorter than the picture");

    // The palette: 16 colours in the header, 256 behind the pixels (byte 12 first).
    uint32_t palette[256];
    // A grey ramp, entry 128 being 0xFF808080; it stays in force for 8-bit pictures without a
    // palette of their own.
    for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
    if (oneBit) {
        for (int i = 0; i < 16; ++i) {
            const uint8_t* c = data + 16 + 3 * i;
            palette[i] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
        // Monochrome files often leave the header's palette empty: black and white then.
        bool empty = true;
        // Only the first two entries are tested, the two that a single plane can select.
        for (int i = 16; i < 16 + 6; ++i) empty = empty && data[i] == 0;
        if (planes == 1 && empty) palette[0] = 0xFF000000u, palette[1] = 0xFFFFFFFFu;
    } else if (planes == 1 && size >= 128 + 769 && data[size - 769] == 12) {
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = data + size - 768 + 3 * i;
            palette[i] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
    }

    const size_t lineBytes = size_t(bytesPerLine) * size_t(planes);
    std::vector<uint8_t> line(lineBytes);
    std::vector<TColor32> pixels(size_t(width) * size_t(height));
    size_t at = 128;
    for (int y = 0; y < height; ++y) {
        // Runs may cross from one plane's row into the next (not from one
        // scan line into the next).
        size_t n = 0;
        while (n < lineBytes) {
            if (at >= size) return Fail(error, "The PCX picture ends early");
            uint8_t b = data[at++];
            size_t count = 1;
            if ((b & 0xC0) == 0xC0) {
                count = b & 0x3F;
                if (at >= size) return Fail(error, "The PCX picture ends early");
                b = data[at++];
            }
            // What is left of a run at the end of the scan line is dropped; a run of length 0 uses
            // up its two bytes and writes nothing.
            for (; count > 0 && n < lineBytes; --count) line[n++] = b;
        }
        TColor32* row = pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            if (eightBit && planes == 3) {
                // Red, green and blue rows lie bytesPerLine apart, padding included.
                row[x] = 0xFF000000u | uint32_t(line[size_t(x)]) << 16 |
                         uint32_t(line[size_t(bytesPerLine) + size_t(x)]) << 8 |
                         line[2 * size_t(bytesPerLine) + size_t(x)];
            } else if (eightBit) {
                row[x] = palette[line[size_t(x)]];
            } else {
                // Plane p gives bit p of the index: for x = 10 the mask is 0x20 in byte 1, and set
                // in planes 0 and 2 it selects entry 5.
                int index = 0;
                for (int p = 0; p < planes; ++p)
                    if (line[size_t(p) * size_t(bytesPerLine) + size_t(x / 8)] & (0x80 >> (x % 8))) index |= 1 << p;
                row[x] = palette[index];
            }
        }
    }
    // No failure return follows, so the caller's bitmap survives every refusal above. Rows are
    // copied singly because the stride may differ from the width.
    bitmap.SetSize(width, height);
    TColor32* bits32 = bitmap.Bits();
    for (int y = 0; y < height; ++y)
        std::memcpy(bits32 + size_t(y) * size_t(bitmap.Stride()), pixels.data() + size_t(y) * size_t(width),
                    size_t(width) * sizeof(TColor32));
    return true;
}

bool LoadPcxFile(TBitmap32& bitmap, const std::string& fileName, std::string* error) {
    File f;
    if (!f.Open(fileName, File::ForRead)) return Fail(error, "Unable to open the file");
    const int64_t size = f.Size();
    // Run-length data cannot hold more than 63 bytes a byte, plus palette and header.
    if (size < 0 || size > kMaxPcxPixels * 3 + 1024) return Fail(error, "The file is too large");
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0 && f.ReadAt(0, data.data(), data.size()) != size) return Fail(error, "Unable to read the file");
    return DecodePcx(data.data(), data.size(), bitmap, error);
}

} // namespace platform
