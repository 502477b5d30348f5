#pragma once
// Turns the main map's view into a printed page: reads the selected printer,
// paints the dialog's page preview, and prints. The map is rendered once, off
// screen, at a resolution chosen by the print quality; the furniture (grid and
// footer, title, scale bar, border) is drawn into that bitmap, which goes to
// the printer in tiles of 256 by 256 pixels stretched to the printer's
// resolution; the north symbol and, where there is room, the title are drawn
// straight on the page.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
}
class TB8ManagerMapPrintSettings;
class TQMapPrintRenderer;
struct TQMOMapTransform;

class TB8ManagerMapPrint {
public:
    TB8ManagerMapPrint();
    ~TB8ManagerMapPrint();
    TB8ManagerMapPrint(const TB8ManagerMapPrint&) = delete;
    TB8ManagerMapPrint& operator=(const TB8ManagerMapPrint&) = delete;

    TB8ManagerMapPrintSettings& Settings() { return *settings_; }
    std::function<void(void* sender)> OnChange;
    TColor GridColor = 0;
    // The screen's horizontal resolution (0 reads as 96).
    int ScreenDpi = 96;
    // Half the world's width in native units where the map wraps (Web
    // Mercator at 180 degrees), -1 where it does not: the main map's, so a
    // view across the line prints both of its sides as the screen draws them.
    int32_t WrapHalfWidth = -1;
    // The largest render bitmap, in pixels: a larger one is rendered at half
    // the scale until it fits.
    int64_t MaxRenderPixels = 64 * 1024 * 1024;

    void ApplyDefaultSettings();
    // Reads the selected printer into the page; false when none is selected.
    bool ReadPrinterCaps();
    bool PreparePrint(const TRect& viewRect);
    std::string FormatPageSize(const TRect& rect) const;
    void PaintPreview(platform::TBitmap32& canvas, const TRect& rect);
    // Mode 1 prints directly; any other mode prints nothing.
    bool PrintMap(void* owner, int mode, bool printOverlays, const std::string& jobTitle,
                  const TQMOMapTransform* transform, TQMapPrintRenderer* surface);

    // What the last print job worked with.
    struct TJob {
        double RenderScale = 0;
        int BitmapWidth = 0, BitmapHeight = 0;
        int RenderDpi = 0;
        double MapScale = 0;
        TRect PageMapRect{};
        TRect NorthBox{};
        bool TitleInMap = false;
    };
    const TJob& LastJob() const { return job_; }
    // Tests look at the render bitmap of the last job (kept until the next).
    const platform::TBitmap32* LastBitmap() const { return lastBitmap_.get(); }
    bool KeepLastBitmap = false;

private:
    bool PrintBandsDirect(bool printOverlays, const std::string& jobTitle, const TQMOMapTransform* transform,
                          TQMapPrintRenderer* surface);
    bool DrawTitleInMap(platform::TBitmap32& bitmap, const TRect& pageMapRect, const TRect& pixelRect);
    void DrawTitleOnPage(const TRect& pageMapRect);
    void Changed(void* sender);

    std::unique_ptr<TB8ManagerMapPrintSettings> settings_;
    TJob job_;
    std::unique_ptr<platform::TBitmap32> lastBitmap_;
    // The printer was read once; a change waits for the program's next idle
    // time to read it the first time.
    bool printerRead_ = false;
    // Writes the page's options to the program's defaults (not while they
    // are being read from there).
    void SaveOptions();
    bool loadingOptions_ = false;
    bool capsPending_ = false;
};
