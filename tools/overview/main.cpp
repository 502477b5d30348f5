// Renders the overview pictures of the main sidebar page from the installed
// demo module, through the program's own map view and render path: the
// whole country in NZTM and in Web Mercator, each saved as a bitmap with its
// extent file (top, left, bottom, right in native decimetres) beside it.
//
//   brakon_overview <data folder>
// reads <data folder>/CME and writes <data folder>/GUI/{TM,WM}BrakonOverviewV8.{bmp,bpr}.
#include <cstdio>
#include <fstream>
#include <string>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "display/view/QMOMap.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "shell/B8DemoMap.h"
#include "shell/widgets/B8GuiOverviewMapper.h"

namespace {

// The country as the overview shows it at first, in NZTM.
constexpr TRect kCountryNZTM{10433978, 62473953, 21259118, 47289899};
constexpr int kWidth = 300, kHeight = 420;

bool Render(const std::string& data, int projection, const std::string& prefix)
{
    TRect country = kCountryNZTM;
    if (projection != mpNZTM) {
        TB8ControlerProjection converter;
        if (converter.ConvertRect(mpNZTM, projection, country, kCountryNZTM) != cpDone) {
            std::fprintf(stderr, "The country's rectangle does not convert\n");
            return false;
        }
    }
    TB8DemoMap demo(data, projection);
    if (!demo.IsInstalled()) {
        std::fprintf(stderr, "The demo module is not installed under %s\n", data.c_str());
        return false;
    }
    TQMOMap view;
    view.SetSize(kWidth, kHeight);
    demo.AttachView(view, false);
    view.SetViewRect(country, false, false);
    const QImage image = view.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const TRect shown = view.GetViewRect();
    demo.DetachView(view);
    platform::TBitmap32 bitmap;
    bitmap.Image() = image;
    const std::string bmp = data + "/GUI/" + prefix + "BrakonOverviewV8.bmp";
    if (!platform::SaveBitmapFile(bitmap, bmp)) {
        std::fprintf(stderr, "Cannot write %s\n", bmp.c_str());
        return false;
    }
    std::ofstream out(OverviewExtentFileName(bmp), std::ios::binary | std::ios::trunc);
    out << shown.Top << "\n" << shown.Left << "\n" << shown.Bottom << "\n" << shown.Right << "\n";
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: brakon_overview <data folder>\n");
        return 2;
    }
    QApplication app(argc, argv);
    const std::string data = argv[1];
    const bool ok = Render(data, mpNZTM, "TM") && Render(data, mpEPSG3857, "WM");
    return ok ? 0 : 1;
}
