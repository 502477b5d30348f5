// Renders the tide viewer's pictures into <data folder>/GUI:
//  - BrakonTVMP.bmp: the moon's phases through the calendar's own phase
//    drawing, square frames side by side from new moon on;
//  - BrakonTVOV.bmp and its extent file BrakonTVOV.bpr: the demo module's
//    land and coast as the program draws them in NZTM, resampled pixel by
//    pixel onto the New Zealand Map Grid that the tide ports' positions use
//    (top, left, bottom, right in NZMG decimetres).
//
//   brakon_tideimages <data folder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "display/view/QMOMap.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "places/tides/B8GuiTideViewMap.h"
#include "places/tides/QCMoonTidePanel.h"
#include "places/tides/QCMoonTideView.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "shell/B8DemoMap.h"

namespace {

// The viewer's moon band is 35 pixels high: icons of radius 15.
constexpr int kFrame = 30, kFrames = 30;
// The port map's picture; it is scaled to the sidebar's panel.
constexpr int kOverviewWidth = 300;

bool MoonStrip(const std::string& data)
{
    const TQCTideColors colors = DefaultTideColors();
    platform::TBitmap32 strip(kFrame * kFrames, kFrame);
    strip.Clear(platform::Color32(0)); // the moon-up band colour the viewer sets
    for (int f = 0; f < kFrames; ++f)
        DrawMoonPhase(strip.Canvas(), f * kFrame + kFrame / 2, kFrame / 2, kFrame / 2 - 1, f * 100 / kFrames,
                      colors[tcMoonDark], colors[tcMoonLight]);
    const std::string file = data + "/GUI/BrakonTVMP.bmp";
    if (!platform::SaveBitmapFile(strip, file)) {
        std::fprintf(stderr, "Cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

bool Overview(const std::string& data)
{
    const TRect nzmg = TB8GuiTideViewMap::kFullExtent; // y up
    const double w = double(nzmg.Right) - nzmg.Left, h = double(nzmg.Top) - nzmg.Bottom;
    const int width = kOverviewWidth, height = static_cast<int>(std::lround(kOverviewWidth * h / w));
    // Every output pixel's centre in NZTM, and the rectangle around them all.
    std::vector<int32_t> east(size_t(width) * height), north(east.size());
    TRect around{INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    std::vector<bool> known(east.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            const auto e = static_cast<int32_t>(std::lround(nzmg.Left + (x + 0.5) * w / width));
            const auto n = static_cast<int32_t>(std::lround(nzmg.Top - (y + 0.5) * h / height));
            known[i] = NZMGToNZTM(n, e, north[i], east[i]);
            if (!known[i]) continue;
            around.Left = std::min(around.Left, east[i]);
            around.Right = std::max(around.Right, east[i]);
            around.Top = std::max(around.Top, north[i]);
            around.Bottom = std::min(around.Bottom, north[i]);
        }
    TB8DemoMap demo(data, mpNZTM);
    if (!demo.IsInstalled()) {
        std::fprintf(stderr, "The demo module is not installed under %s\n", data.c_str());
        return false;
    }
    TQMOMap view;
    view.SetSize(2 * width, 2 * height);
    demo.AttachView(view, false);
    view.SetViewRect(around, false, false);
    const QImage source = view.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TRect shown = view.GetViewRect();
    demo.DetachView(view);
    const double sw = double(shown.Right) - shown.Left, sh = double(shown.Top) - shown.Bottom;
    QImage out(width, height, QImage::Format_RGB32);
    const QRgb sea = source.pixel(0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            QRgb pixel = sea;
            if (known[i]) {
                const int sx = static_cast<int>(std::floor((east[i] - shown.Left) / sw * source.width()));
                const int sy = static_cast<int>(std::floor((shown.Top - north[i]) / sh * source.height()));
                if (sx >= 0 && sy >= 0 && sx < source.width() && sy < source.height()) pixel = source.pixel(sx, sy);
            }
            out.setPixel(x, y, pixel);
        }
    platform::TBitmap32 bitmap;
    bitmap.Image() = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const std::string bmp = data + "/GUI/BrakonTVOV.bmp";
    if (!platform::SaveBitmapFile(bitmap, bmp)) {
        std::fprintf(stderr, "Cannot write %s\n", bmp.c_str());
        return false;
    }
    std::ofstream extent(data + "/GUI/BrakonTVOV.bpr", std::ios::binary | std::ios::trunc);
    extent << nzmg.Top << "\n" << nzmg.Left << "\n" << nzmg.Bottom << "\n" << nzmg.Right << "\n";
    return bool(extent);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: brakon_tideimages <data folder>\n");
        return 2;
    }
    QApplication app(argc, argv);
    const std::string data = argv[1];
    return MoonStrip(data) && Overview(data) ? 0 : 1;
}
