#include "platform/gfx/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QImage>

#include <jpeglib.h>

namespace platform {

namespace {

// libjpeg's default error handler ends the process; this one jumps back to
// the call that set the jump point, with the library's message kept.
struct TJpegError {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->Message);
    std::longjmp(err->Jump, 1);
}

// Warnings (corrupt data that the library works around) stay silent.
extern "C" void JpegOutputMessage(j_common_ptr) {}

void InstallErrorManager(jpeg_common_struct* cinfo, TJpegError& err) {
    cinfo->err = jpeg_std_error(&err.Pub);
    err.Pub.error_exit = JpegErrorExit;
    err.Pub.output_message = JpegOutputMessage;
    err.Message[0] = 0;
}

// Stops a decode whose stream has gone past the scans it may hold.
struct TJpegProgress {
    jpeg_progress_mgr Pub;
    int MaxScans = 0;
};

extern "C" void JpegCountScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* p = reinterpret_cast<TJpegProgress*>(cinfo->progress);
    if (d->input_scan_number > p->MaxScans) {
        auto* err = reinterpret_cast<TJpegError*>(cinfo->err);
        std::snprintf(err->Message, sizeof err->Message, "JPEG picture has too many scans");
        std::longjmp(err->Jump, 1);
    }
}

// Coefficient memory a progressive picture may take (the caps on its size
// keep real ones far below); without a backing store libjpeg fails the
// decode instead of taking more.
constexpr long kJpegMaxMemory = 512L << 20;

bool Fits(const TJpegDecodeOptions& o, JDIMENSION w, JDIMENSION h) {
    return w > 0 && h > 0 && w <= JDIMENSION(o.MaxWidth) && h <= JDIMENSION(o.MaxHeight) &&
           int64_t(w) * int64_t(h) <= o.MaxPixels;
}

} // namespace

bool ReadJpegInfo(const uint8_t* data, size_t size, TJpegInfo& info) {
    if (!data || size == 0 || size > 0xFFFFFFFFu) return false;
    jpeg_decompress_struct cinfo;
    TJpegError err;
    InstallErrorManager(reinterpret_cast<jpeg_common_struct*>(&cinfo), err);
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    info.Width = int(cinfo.image_width);
    info.Height = int(cinfo.image_height);
    info.Components = cinfo.num_components;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, TBitmap32& bitmap, const TJpegDecodeOptions& options,
                std::string* error, TJpegDecoded* decoded) {
    if (!data || size == 0 || size > 0xFFFFFFFFu) {
        if (error) *error = "Empty JPEG data";
        return false;
    }
    // Every object with a destructor lives from before the jump point, so the
    // jump back skips none of them.
    std::vector<JSAMPLE> greyRow;
    jpeg_decompress_struct cinfo;
    TJpegError err;
    TJpegProgress progress{};
    progress.Pub.progress_monitor = JpegCountScans;
    progress.MaxScans = options.MaxScans;
    InstallErrorManager(reinterpret_cast<jpeg_common_struct*>(&cinfo), err);
    if (setjmp(err.Jump)) {
        if (error) *error = err.Message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress.Pub;
    cinfo.mem->max_memory_to_use = kJpegMaxMemory;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (!Fits(options, cinfo.image_width, cinfo.image_height)) {
        if (error) *error = "JPEG picture too large";
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const int denom = options.ScaleDenom;
    cinfo.scale_num = 1;
    cinfo.scale_denom = (denom == 2 || denom == 4 || denom == 8) ? unsigned(denom) : 1u;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.out_color_space = options.Grayscale ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const int fullW = int(cinfo.output_width), fullH = int(cinfo.output_height);
    JDIMENSION left = 0, width = cinfo.output_width, top = 0, bottom = cinfo.output_height;
    if (options.WindowWidth > 0 && options.WindowHeight > 0) {
        const int64_t l = std::clamp<int64_t>(options.WindowLeft, 0, fullW);
        const int64_t r = std::clamp<int64_t>(int64_t(options.WindowLeft) + options.WindowWidth, 0, fullW);
        const int64_t t = std::clamp<int64_t>(options.WindowTop, 0, fullH);
        const int64_t b = std::clamp<int64_t>(int64_t(options.WindowTop) + options.WindowHeight, 0, fullH);
        if (r <= l || b <= t) {
            if (error) *error = "JPEG window outside the picture";
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        // One block group more on each side: fancy upsampling blends each
        // row and column with its neighbours, which a cut or a skip leaves
        // out at its edge; so the window's own pixels equal the whole
        // picture's.
        const int64_t mx = int64_t(cinfo.max_h_samp_factor) * cinfo.min_DCT_scaled_size;
        const int64_t my = int64_t(cinfo.max_v_samp_factor) * cinfo.min_DCT_scaled_size;
        const int64_t ml = std::max<int64_t>(0, l - mx), mr = std::min<int64_t>(fullW, r + mx);
        const int64_t mt = std::max<int64_t>(0, t - my), mb = std::min<int64_t>(fullH, b + my);
        left = JDIMENSION(ml);
        width = JDIMENSION(mr - ml);
        // The library widens the cut to whole blocks and says where it lies.
        if (width < cinfo.output_width) jpeg_crop_scanline(&cinfo, &left, &width);
        top = JDIMENSION(mt);
        bottom = JDIMENSION(mb);
    }
    const int w = int(cinfo.output_width), h = int(bottom - top);
    bitmap.SetSize(w, h);
    QImage& image = bitmap.Image();
    if (options.Grayscale) greyRow.resize(size_t(w));
    if (top > 0) jpeg_skip_scanlines(&cinfo, top);
    while (cinfo.output_scanline < bottom) {
        const int y = int(cinfo.output_scanline - top);
        if (options.Grayscale) {
            JSAMPROW row = greyRow.data();
            jpeg_read_scanlines(&cinfo, &row, 1);
            auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint32_t g = greyRow[size_t(x)];
                out[x] = 0xFF000000u | (g << 16) | (g << 8) | g;
            }
        } else {
            // ARGB32 rows are B, G, R, A bytes in memory: the library writes them directly.
            JSAMPROW row = image.scanLine(y);
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
    }
    // Rows below a window are never read: the decode just ends.
    if (cinfo.output_scanline == cinfo.output_height) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (decoded) *decoded = TJpegDecoded{fullW, fullH, int(left), int(top)};
    return true;
}

bool EncodeJpeg(const TBitmap32& bitmap, int quality, bool grayscale, std::vector<uint8_t>& out) {
    if (bitmap.Empty()) return false;
    const QImage& image = bitmap.Image();
    return EncodeJpegRows(image.constBits(), ptrdiff_t(image.bytesPerLine()), image.width(), image.height(),
                          TJpegRowPixels::Bgrx32, quality, grayscale, out);
}

bool EncodeJpegRows(const uint8_t* first, ptrdiff_t stride, int width, int height, TJpegRowPixels pixels,
                    int quality, bool grayscale, std::vector<uint8_t>& out) {
    if (!first || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return false;
    // All rows go to libjpeg in one call, straight from where they lie.
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[size_t(y)] = const_cast<JSAMPROW>(first + ptrdiff_t(y) * stride);
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    jpeg_compress_struct cinfo;
    TJpegError err;
    InstallErrorManager(reinterpret_cast<jpeg_common_struct*>(&cinfo), err);
    if (setjmp(err.Jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &bufferSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    const bool bgrx = pixels == TJpegRowPixels::Bgrx32;
    cinfo.input_components = bgrx ? 4 : 3;
    cinfo.in_color_space = bgrx ? JCS_EXT_BGRX : pixels == TJpegRowPixels::Bgr24 ? JCS_EXT_BGR : JCS_EXT_RGB;
    jpeg_set_defaults(&cinfo);
    if (grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    jpeg_set_quality(&cinfo, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out.assign(buffer, buffer + bufferSize);
    std::free(buffer);
    return true;
}

} // namespace platform
