#pragma once
// Georeferenced photo fixtures for the image builder: a picture of numbered
// squares written as BMP and turned by gdal_translate into JPEG, BMP or
// TIFF with a world file (renamed to the name the builder looks for
// first), or by netpbm into PCX or GIF with a hand-written world file. The
// real tools also read the results back (gdalinfo, djpeg).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "display/painters/tests/support/CMIFileBuilder.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"

namespace geophotos {

inline bool HaveTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The command's own redirections hold; whatever else it prints is dropped.
inline int Run(const std::string& command) { return std::system(("( " + command + " ) >/dev/null 2>&1").c_str()); }

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The output of a command (at most a few megabytes).
inline std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

struct Place {
    double Left = 1750000, Top = 5920000; // metres, NZTM
    double Pixel = 0.5;                   // metres a pixel
};

// The picture as a 24-bit BMP (the base of every fixture).
inline void Picture(platform::TBitmap32& b, int w, int h, int cell = 50) { cmitest::NumberedSquares(b, w, h, cell); }

inline void WriteText(const std::string& path, const std::string& text) {
    platform::WriteFileSafely(path, text);
}

// A world file of the ESRI convention: pixel centres.
inline std::string WorldText(const Place& p) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%.6f\n0\n0\n%.6f\n%.6f\n%.6f\n", p.Pixel, -p.Pixel, p.Left + p.Pixel / 2,
                  p.Top - p.Pixel / 2);
    return buf;
}

// Writes the picture into `file` (its extension picks the format) with the
// world file named `world`; false when a tool failed.
inline bool MakePhoto(const platform::TBitmap32& picture, const Place& p, const std::string& file,
                      const std::string& world) {
    const std::string bmp = file + ".src.bmp";
    if (!platform::SaveBitmapFile(picture, bmp)) return false;
    std::string ext = file.substr(file.rfind('.') + 1);
    bool ok = true;
    if (ext == "pcx" || ext == "gif") {
        // GDAL writes GIF only from paletted bands: netpbm makes both.
        const std::string ppm = file + ".ppm";
        const std::string tool = ext == "pcx" ? "ppmtopcx " + Quote(ppm) : "pnmquant 256 " + Quote(ppm) + " | pamtogif";
        ok = picture.Image().convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(ppm), "PPM") &&
             Run(tool + " > " + Quote(file)) == 0;
        platform::DeleteFile(ppm);
        WriteText(world, WorldText(p));
    } else {
        const char* format = ext == "jpg" || ext == "jpeg" ? "JPEG" : ext == "bmp" ? "BMP" : "GTiff";
        const std::string option = std::string(format) == "GTiff" ? "TFW=YES" : "WORLDFILE=YES";
        const std::string made = file + ".made." + (std::string(format) == "GTiff" ? "tif" : ext);
        char ullr[200];
        std::snprintf(ullr, sizeof ullr, "%.6f %.6f %.6f %.6f", p.Left, p.Top, p.Left + p.Pixel * picture.Width(),
                      p.Top - p.Pixel * picture.Height());
        ok = Run("gdal_translate -q -of " + std::string(format) + " -co " + option + " -a_srs EPSG:2193 -a_ullr " +
                 ullr + " " + Quote(bmp) + " " + Quote(made)) == 0;
        const std::string stem = made.substr(0, made.rfind('.'));
        const std::string wld = std::string(format) == "GTiff" ? stem + ".tfw" : stem + ".wld";
        ok = ok && platform::RenameFile(made, file) && platform::RenameFile(wld, world);
        platform::DeleteFile(made + ".aux.xml");
    }
    platform::DeleteFile(bmp);
    return ok;
}

// gdalinfo's corner coordinates of a georeferenced file, in decimetres
// (upper-left x, y, lower-right x, y); empty when gdalinfo fails.
inline std::vector<double> GdalCorners(const std::string& file) {
    const std::string text = Output("gdalinfo -json " + Quote(file) + " 2>/dev/null");
    std::vector<double> out;
    for (const char* key : {"\"upperLeft\"", "\"lowerRight\""}) {
        const size_t at = text.find(key);
        if (at == std::string::npos) return {};
        const size_t open = text.find('[', at);
        double x = 0, y = 0;
        if (std::sscanf(text.c_str() + open, "[ %lf , %lf", &x, &y) != 2) return {};
        out.push_back(x * 10);
        out.push_back(y * 10);
    }
    return out;
}

// A JPEG decoded by djpeg into pixels (0xFFRRGGBB; grey repeated); false
// when djpeg fails.
inline bool Djpeg(const std::string& jpegFile, int& w, int& h, std::vector<uint32_t>& pixels) {
    const std::string pnm = Output("djpeg -pnm " + Quote(jpegFile) + " 2>/dev/null");
    if (pnm.size() < 2 || pnm[0] != 'P' || (pnm[1] != '6' && pnm[1] != '5')) return false;
    const bool grey = pnm[1] == '5';
    int maxv = 0, consumed = 0;
    if (std::sscanf(pnm.c_str() + 2, "%d %d %d%n", &w, &h, &maxv, &consumed) != 3 || maxv != 255) return false;
    size_t at = 2 + size_t(consumed) + 1;
    const size_t need = size_t(w) * size_t(h) * (grey ? 1 : 3);
    if (pnm.size() < at + need) return false;
    pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); ++i) {
        const auto* px = reinterpret_cast<const uint8_t*>(pnm.data() + at + i * (grey ? 1 : 3));
        pixels[i] = grey ? 0xFF000000u | uint32_t(px[0]) * 0x010101u
                         : 0xFF000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    }
    return true;
}

} // namespace geophotos
