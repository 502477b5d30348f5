#include "platform/gfx/Jpeg.h"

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
                std::string* error) {
    if (!data || size == 0 || size > 0xFFFFFFFFu) {
        if (error) *error = "Empty JPEG data";
        return false;
    }
    // Every object with a destructor lives from before the jump point, so the
    // jump back skips none of them.
    std::vector<JSAMPLE> greyRow;
    jpeg_decompress_struct cinfo;
    TJpegError err;
    InstallErrorManager(reinterpret_cast<jpeg_common_struct*>(&cinfo), err);
    if (setjmp(err.Jump)) {
        if (error) *error = err.Message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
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
    const int w = int(cinfo.output_width), h = int(cinfo.output_height);
    bitmap.SetSize(w, h);
    QImage& image = bitmap.Image();
    if (options.Grayscale) greyRow.resize(size_t(w));
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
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
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool EncodeJpeg(const TBitmap32& bitmap, int quality, bool grayscale, std::vector<uint8_t>& out) {
    if (bitmap.Empty()) return false;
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
    cinfo.image_width = JDIMENSION(bitmap.Width());
    cinfo.image_height = JDIMENSION(bitmap.Height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    if (grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    jpeg_set_quality(&cinfo, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const QImage& image = bitmap.Image();
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out.assign(buffer, buffer + bufferSize);
    std::free(buffer);
    return true;
}

} // namespace platform
