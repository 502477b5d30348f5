/*
 * Keeps a page of print settings in step with the map view and the selected printer, and turns a
 * rendered map into one printed page. View and settings messages lead to a printer reading, then
 * OnChange lets the owner repaint its preview. A job works in two scales, render pixels in the
 * off-screen bitmap and printer pixels on the page, joined by the factor s in PrintBandsDirect.
 * The bitmap is finished before the document begins, and job_ is filled along the way because the
 * title drawing reads its RenderDpi.
 */
#include "output/print/B8ManagerMapPrint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <QImage>

#include "display/layers/QNorthArrow.h"
#include "display/painters/B8UtilsPaintMapEmb.h"
#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/QTextCache.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QDialogs.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/objects/QObserver.h"
#include "platform/core/Registry.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/B8MapPrintDecorations.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Text.h"
#include "platform/core/Files.h"
#include "platform/gui/Printer.h"

using namespace platform;

namespace {

constexpr int kTile = 256;
constexpr TQCChangeFlags kPageMask = cfValue | cfLoaded;

bool RectEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
int Round(double v) { return static_cast<int>(std::lround(v)); }

// Restores the vector renderer's resolution whatever happens.
struct ResolutionScope {
    // Members are initialised in this order, so the old resolution is saved before the constructor
    // body replaces it.
    TQControlerRenderVectorBase* renderer = TQControlerRenderVectorBase::Instance();
    int32_t saved = renderer->Resolution;
    explicit ResolutionScope(int32_t value) { renderer->Resolution = value; }
    ~ResolutionScope() { renderer->Resolution = saved; }
};

// Ends the document, remembering whether it ended well; a document left
// unfinished (drawing it raised) is dropped, so that half a page never
// replaces the user's last print.
struct DocumentScope {
    TPrinter* printer;
    bool begun = false;
    bool endedWell = false;
    explicit DocumentScope(TPrinter* p) : printer(p) { begun = printer->BeginDoc(); }
    bool End()
    {
        if (begun) {
            // Cleared before EndDoc so the destructor cannot abort a document that was already
            // handed over; a second End just returns the first result.
            begun = false;
            endedWell = printer->EndDoc();
        }
        return endedWell;
    }
    ~DocumentScope()
    {
        if (begun)
            printer->AbortDoc();
    }
};

// A failed print is an error: the error box when the window layer offers
// one, else the plain message.
void ShowPrintFailure(const std::string& text)
{
    TQAppControl* app = TQAppControl::AccessInstance(0);
    if (TQDialogService* dialogs = app ? app->DialogService() : nullptr) {
        dialogs->MessageBox(text, TQMsgKind::Error, TQMsgButtons::OK);
        return;
    }
    if (std::unique_ptr<TQDialogService> made = MakeDialogService()) {
        made->MessageBox(text, TQMsgKind::Error, TQMsgButtons::OK);
        return;
    }
    ShowMessage(text);
}

// Why a file could not be started: its folder is missing or cannot be
// written, or the file cannot be replaced.
std::string PrintFileProblem(const std::string& file)
{
    const std::string folder = ExtractFilePath(file);
    // A bare file name has no folder part, so the current folder is the one tested.
    const std::string nativeFolder = platform::NativePath(folder.empty() ? std::string(".") : folder);
    if (!folder.empty() && !platform::DirectoryExists(folder))
        return "the folder does not exist.";
    if (::access(nativeFolder.c_str(), W_OK) != 0)
        return std::string("the folder cannot be written (") + std::strerror(errno) + ").";
    if (platform::FileExists(file) && ::access(platform::NativePath(file).c_str(), W_OK) != 0)
        return std::string("the file cannot be replaced (") + std::strerror(errno) + ").";
    return "the file cannot be created.";
}

std::string PrintStartFailureText(const std::string& outputFile)
{
    if (outputFile.empty())
        return "The printer could not start the document.";
    return "Unable to print to the file " + outputFile + ": " + PrintFileProblem(outputFile);
}

} // namespace

namespace {
// Where the page's options are kept, under the program's defaults.
constexpr const char* kPrintOptionsValue = "Print Options";
} // namespace

TB8ManagerMapPrint::TB8ManagerMapPrint()
{
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // Until the printer was first read, a change asks for it (and the page
    // its scale text) when the program next goes idle: that first reading
    // loads the system's print support, which the start-up's first view
    // change would otherwise wait for before the map is drawn. Printing
    // reads it at once (PreparePrint).
    auto readPrinter = [this] {
        // After the first reading, later messages read again at once; before it, several changes
        // share the one flag and cost a single reading.
        if (printerRead_)
            ReadPrinterCaps();
        else
            capsPending_ = true;
    };
    // The handlers hold a copy of readPrinter because the local one ends with the constructor.
    // They also use settings_, so no view message may be delivered before the page is created
    // below.
    bus->AddRectHandler(this, {msgMapViewChanged, msgMapViewSettled}, [this, readPrinter](void*, const TRect& r, int32_t) {
        readPrinter();
        settings_->SetViewRect(r);
        Changed(this);
    });
    bus->AddNotifyHandler(this, {msgPrintSettingsChanged}, [readPrinter](void*) { readPrinter(); });
    bus->AddNotifyHandler(this, {msgAppIdle}, [this](void*) {
        if (capsPending_)
            ReadPrinterCaps();
    });
    settings_ = NewItem<TB8ManagerMapPrintSettings>(nullptr, -1, "Print Settings");
    settings_->DeferPrinterReads = true;
    settings_->BuildItems();
    // The options the user sets are kept between runs.
    settings_->OnPrinterChanged = [this](TB8ManagerMapPrintSettings*) {
        ReadPrinterCaps();
        SaveOptions();
    };
    settings_->OnOptionsChanged = [this](TB8ManagerMapPrintSettings* page) {
        SaveOptions();
        Changed(page);
    };
    TQObserverManager::Instance()->Subscribe(
        this, settings_.get(),
        TQObserverHandler([this](TQObservedItem*, TQObservedItem*, TQCChangeFlags) { Changed(settings_.get()); },
                          "print page"),
        kPageMask, true);
    ApplyDefaultSettings();
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) {
        platform::Registry key(platform::RegRoot::CurrentUser);
        if (key.OpenKeyReadOnly(app->DefaultsKey()) && key.ValueExists(kPrintOptionsValue)) {
            // An option callback raised while the text is read would otherwise save a half-read
            // set over the stored one.
            loadingOptions_ = true;
            settings_->OptionsFromText(key.ReadString(kPrintOptionsValue));
            loadingOptions_ = false;
        }
    }
}

void TB8ManagerMapPrint::SaveOptions()
{
    TQAppControl* app = TQAppControl::AccessInstance(0);
    if (loadingOptions_ || !app || !settings_)
        return;
    platform::Registry key(platform::RegRoot::CurrentUser);
    if (key.OpenKey(app->DefaultsKey(), true))
        key.WriteString(kPrintOptionsValue, settings_->OptionsToText());
}

TB8ManagerMapPrint::~TB8ManagerMapPrint()
{
    // The handlers capture this, so observers and bus handlers go before the settings page; a
    // notice raised while the page is destroyed would otherwise reach a manager that is going
    // away.
    if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
        observers->UnsubscribeAll(this);
    if (TB8ControlerMsg* bus = TB8ControlerMsg::Instance())
        bus->RemoveHandlers(this);
    settings_.reset();
}

void TB8ManagerMapPrint::Changed(void* sender)
{
    if (OnChange)
        OnChange(sender);
}

void TB8ManagerMapPrint::ApplyDefaultSettings()
{
    settings_->SetMeasurementUnit(true);
    settings_->SetPrintAreaMode(0);
    settings_->SetAreaPercent(95);
    settings_->SetPrintBorder(true);
    settings_->SetPrintScaleBar(false);
    settings_->SetPrintGrid(false);
}

bool TB8ManagerMapPrint::ReadPrinterCaps()
{
    // Both flags change before the printer is touched, so a reading that throws is not repeated at
    // each idle message; the next view or settings change tries again.
    printerRead_ = true;
    capsPending_ = false;
    bool result = false;
    TB8ManagerMapPrintSettings& page = *settings_;
    page.DeferPrinterReads = false;
    try {
        TPrinter* printer = Printer();
        const int index = printer->PrinterIndex();
        const std::vector<std::string> names = printer->Printers();
        // With no valid selection the zeros matter further on: an empty paper leaves the preview
        // without a sheet, and a zero resolution makes PrintBandsDirect refuse.
        if (index < 0 || index >= static_cast<int>(names.size())) {
            page.SetPrinterName("No printer selected.");
            page.SetOrientation(false);
            page.PaperRect = {0, 0, 0, 0};
            page.OffsetX = page.OffsetY = page.ResolutionX = page.ResolutionY = 0;
        } else {
            page.SetPrinterName(names[index]);
            page.SetOrientation(printer->Landscape());
            const TPrinterCaps caps = printer->Caps();
            page.PaperRect = {0, 0, caps.PhysicalWidth, caps.PhysicalHeight};
            page.OffsetX = caps.PhysicalOffsetX;
            page.OffsetY = caps.PhysicalOffsetY;
            page.ResolutionX = caps.LogPixelsX;
            page.ResolutionY = caps.LogPixelsY;
            result = true;
        }
        // Comes after the resolutions are stored, because FormatPageSize divides by them.
        page.SetPageDimensionsText("Page Dimensions: " + FormatPageSize(page.PaperRect));
    } catch (...) {
        // The dialog shows what was read before the failure.
    }
    // The scale text that waited for the first reading.
    if (page.ScaleTextPending()) {
        try {
            page.UpdateScaleText();
        } catch (...) {
        }
    }
    Changed(this);
    return result;
}

bool TB8ManagerMapPrint::PreparePrint(const TRect& viewRect)
{
    try {
        // The view is stored first, so listeners told at the end of the reading already see the
        // new area. The catch covers this setter and the listeners; the reading handles its own
        // failures.
        settings_->SetViewRect(viewRect);
        return ReadPrinterCaps();
    } catch (...) {
        return false;
    }
}

std::string TB8ManagerMapPrint::FormatPageSize(const TRect& r) const
{
    const TB8ManagerMapPrintSettings& page = *settings_;
    // A zero resolution gives a size of 0 instead of a division by zero. An A4 sheet of 4960 x
    // 7016 pixels at 600 dpi is 8.27 x 11.69 in, shown in metric as 210 x 297 mm.
    const double w = page.ResolutionX > 0 ? static_cast<double>(r.Right - r.Left) / page.ResolutionX : 0;
    const double h = page.ResolutionY > 0 ? static_cast<double>(r.Bottom - r.Top) / page.ResolutionY : 0;
    if (page.IsMetric())
        return std::to_string(std::lround(w * 25.4)) + " x " + std::to_string(std::lround(h * 25.4)) + " mm";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f x %.2f in", w, h);
    std::string s = text;
    return s;
}

void TB8ManagerMapPrint::PaintPreview(TBitmap32& bitmap, const TRect& rect)
{
    TCanvas& canvas = bitmap.Canvas();
    FillRectColor(canvas, rect, clBtnFace);
    TB8ManagerMapPrintSettings& page = *settings_;
    const TRect& paper = page.PaperRect;
    TRect map{0, 0, 0, 0};
    if (!RectEmpty(paper)) {
        // Leaves 10 pixels free on each side, then takes the smaller of the two ratios so the
        // whole sheet fits. For a 420 x 320 area and paper of 4960 x 7016, f is 300 / 7016, the
        // sheet is 212 x 300 and starts at 104, 10.
        const double availW = rect.Right - rect.Left - 20, availH = rect.Bottom - rect.Top - 20;
        const double pw = paper.Right - paper.Left, ph = paper.Bottom - paper.Top;
        const double f = std::min(availW / pw, availH / ph);
        const int w = Round(pw * f), h = Round(ph * f);
        const int left = rect.Left + (rect.Right - rect.Left - w) / 2;
        const int top = rect.Top + (rect.Bottom - rect.Top - h) / 2;
        const TRect sheet{left, top, left + w, top + h};
        // The same two layout calls serve the real page in PrintBandsDirect; given the small
        // sheet, they return the preview's rectangles.
        const TRect printable = page.GetPrintableRect(sheet, false);
        map = page.GetMapRectOnPage(printable);
        DrawFilledRect(canvas, sheet, clBtnFace, psSolid, 1, bsSolid, clWhite);
        if (!RectEmpty(map)) {
            FillRectColor(canvas, map, clSPGray);
            if (page.GetPrintBorder()) {
                // Where the map reaches past the printable area, clamping keeps the border on the
                // part that can be printed.
                const TRect clamped{std::max(map.Left, printable.Left), std::max(map.Top, printable.Top),
                                    std::min(map.Right, printable.Right), std::min(map.Bottom, printable.Bottom)};
                DrawRectOutline(canvas, clamped, clBlack, psSolid, 1);
            }
        }
        DrawDotRect(canvas, clSPGray, printable);
    }
    if (!RectEmpty(map)) {
        // Takes the size from the map on the paper, not from the preview rectangle, since
        // FormatPageSize counts printer pixels.
        const std::string text = FormatPageSize(page.GetMapRectOnPaper());
        SetupCanvasFont(canvas, "Arial", 8, clBlack, false, false);
        canvas.Brush.Style = bsClear;
        const int tw = CanvasTextWidth(canvas, text);
        if (tw < map.Right - map.Left)
            CanvasTextOut(canvas, map.Left + (map.Right - map.Left - tw) / 2, map.Bottom, text);
        canvas.Brush.Style = bsSolid;
    }
    DrawBevelFrame(canvas, rect, false, false);
}

bool TB8ManagerMapPrint::PrintMap(void*, int mode, bool printOverlays, const std::string& jobTitle,
                                  const TQMOMapTransform* transform, TQMapPrintRenderer* surface)
{
    if (mode != 1)
        return false;
    return PrintBandsDirect(printOverlays, jobTitle, transform, surface);
}

// Returns true when the title is in the bitmap, which tells the caller not to put it on the page
// as well. pageMapRect must still be in paper coordinates, before the printer's offsets are
// subtracted, and job_.RenderDpi must be set.
bool TB8ManagerMapPrint::DrawTitleInMap(TBitmap32& bitmap, const TRect& pageMapRect, const TRect& pixel)
{
    TB8ManagerMapPrintSettings& page = *settings_;
    const std::string title = page.GetMapTitle();
    if (TrimBlanks(title).empty())
        return false;
    TPrinter* printer = Printer();
    // Only when there is no room above the map on the paper.
    const TPoint extent = printer->TextExtent(title, page.TitleFont);
    const int paperTop = page.GetPrintableRect(page.PaperRect, false).Top - page.OffsetY;
    if (pageMapRect.Top - paperTop >= extent.Y)
        return false;
    // The title at its size on paper: the bitmap's pixels are render pixels.
    const double toRender = job_.RenderDpi / 96.0;
    TCanvas& canvas = bitmap.Canvas();
    const TFont saved = canvas.Font;
    int o = 0;
    if (page.GetPrintScaleBar()) {
        SetupCanvasFont(canvas, "Arial", Round(8 * toRender), clBlack, false, false);
        o = Round(1.5 * CanvasTextHeight(canvas, "Tj"));
    }
    canvas.Font = page.TitleFont;
    // In a 300 dpi job the factor is 3.125, so a 24-point title gets size 75. This counts on the
    // canvas being back at 96 dots per inch; at the render resolution the text would be enlarged
    // twice.
    canvas.Font.Size = std::max(1, Round(page.TitleFont.Size * toRender));
    const int th = CanvasTextHeight(canvas, title), tw = CanvasTextWidth(canvas, title);
    const int m = th / 5;
    const int c = (pixel.Left + pixel.Right) / 2;
    // A box centred on the map with a margin of a fifth of the text height: text of 400 x 50 on a
    // 1000-pixel-wide bitmap gives m = 10 and a box from 290 to 710, 70 high.
    const TRect box{c - tw / 2 - m, pixel.Top + o, c + tw / 2 + m, pixel.Top + o + th + 2 * m};
    for (int y = std::max(box.Top, 0); y < std::min(box.Bottom, bitmap.Height()); ++y)
        BlendSpan32(bitmap, y, box.Left, box.Right - 1, 0xB4FFFFFFu);
    canvas.Brush.Style = bsClear;
    CanvasTextOut(canvas, box.Left + m, box.Top + m, title);
    canvas.Brush.Style = bsSolid;
    canvas.Font = saved;
    return true;
}

void TB8ManagerMapPrint::DrawTitleOnPage(const TRect& pageMapRect)
{
    TB8ManagerMapPrintSettings& page = *settings_;
    const std::string title = page.GetMapTitle();
    if (TrimBlanks(title).empty())
        return;
    TPrinter* printer = Printer();
    const TPoint extent = printer->TextExtent(title, page.TitleFont);
    // Here pageMapRect is already in printer coordinates, so the paper's top edge lies at minus
    // OffsetY; a title taller than the space above the map is not drawn.
    const int paperTop = -page.OffsetY; // the canvas starts at the printable area
    if (extent.Y + paperTop >= pageMapRect.Top)
        return;
    const int x = (pageMapRect.Left + pageMapRect.Right) / 2 - extent.X / 2;
    // An 80-pixel title over a map that starts at 200 is drawn from 100 to 180, which leaves a gap
    // of a quarter of its height.
    printer->DrawText(x, pageMapRect.Top - Round(1.25 * extent.Y), title, page.TitleFont);
}

bool TB8ManagerMapPrint::PrintBandsDirect(bool printOverlays, const std::string& jobTitle,
                                          const TQMOMapTransform* transform, TQMapPrintRenderer* surface)
{
    TB8ManagerMapPrintSettings& page = *settings_;
    TPrinter* printer = Printer();
    // Cleared up front, so a job refused below leaves no figures or bitmap of the job before it.
    job_ = TJob{};
    lastBitmap_.reset();
    TRect pageMap = page.GetMapRectOnPaper();
    const int mapW = pageMap.Right - pageMap.Left, mapH = pageMap.Bottom - pageMap.Top;
    if (!surface || mapW <= 100 || mapH <= 100)
        return false;
    const TRect view = page.GetViewRect();
    // Converted before subtracting, so a very wide view cannot overflow the integer type.
    const double viewWidth = static_cast<double>(view.Right) - view.Left;
    if (viewWidth <= 0 || page.ResolutionX <= 0)
        return false;

    // Render pixels per printer pixel. A 600 dpi printer gives 0.25 for quality 0, 0.5 for quality
    // 1 and 1 for the rest.
    double s = 1.0;
    switch (page.GetPrintQuality()) {
    case 0: s = 150.0 / page.ResolutionX; break;
    case 1: s = 300.0 / page.ResolutionX; break;
    default: s = 1.0;
    }
    // Linux does not refuse a large allocation, it fails later: the bitmap
    // is held to a size that fits, at half the scale each time.
    int w = Round(mapW * s), h = Round(mapH * s);
    // The product is taken in 64 bits, as two large sides can overflow an int. With the default
    // limit of 67108864, a map of 9600 x 12000 (115200000 pixels) drops to 4800 x 6000 in one
    // step.
    while (static_cast<int64_t>(w) * h > MaxRenderPixels) {
        s /= 2;
        w = Round(mapW * s);
        h = Round(mapH * s);
    }
    if (w < 100 || h < 100) {
        ShowMessage("The map is too large to print at this quality. Please choose a lower print quality.");
        return false;
    }
    const int renderDpi = Round(page.ResolutionY * s);
    const int screenDpi = ScreenDpi > 0 ? ScreenDpi : 96;
    // Thickness of one screen pixel in the render: 300 / 96 rounds to 3, 150 / 96 to 2, and it
    // never falls below 1.
    const int pixelFactor = std::max(1, Round(static_cast<double>(renderDpi) / screenDpi));
    ResolutionScope resolution(Round(page.ResolutionX * s));

    auto bitmap = std::make_unique<TBitmap32>(w, h);
    bitmap->Image().setDotsPerMeterX(Round(renderDpi / 0.0254));
    bitmap->Image().setDotsPerMeterY(Round(renderDpi / 0.0254));
    const double mapScale = w / viewWidth;
    job_.RenderScale = s;
    job_.BitmapWidth = w;
    job_.BitmapHeight = h;
    job_.RenderDpi = renderDpi;
    job_.MapScale = mapScale;

    // The render context, prepared as the map view prepares its own.
    const TRect pixel{0, 0, w, h};
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &bitmap->Canvas(), pixel, view, mapScale, true, bitmap.get());
    ps.Flags1[0] = 1; // printing
    // The projection the map is drawn in and the coordinates the user reads,
    // as the map view sets them before each paint: layers that hold their
    // data in a projection of their own (the user's shapes and icons) draw
    // nothing in a context that names none.
    if (TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0)) {
        ps.ViewProjection = projection->CurrentProjection;
        auto* product = dynamic_cast<TB8ControlerProjection*>(projection);
        ps.CoordSystem = product && product->DisplaySystem ? product->DisplaySystem : GetProjectionRecord(0);
    }
    // Labels keep their size on paper: the bitmap's fonts are drawn at the
    // render resolution while the queue renders (and so is the text cache).
    // The furniture below scales its own fonts and finds the canvas at 96.
    struct CanvasResolution {
        TCanvas& canvas;
        CanvasResolution(TCanvas& c, int dpi) : canvas(c) { canvas.PixelsPerInch = dpi; }
        ~CanvasResolution() { canvas.PixelsPerInch = 96; }
    };
    // Optional so that it can be ended by hand before the furniture is drawn, yet still ends by
    // itself if rendering throws.
    std::optional<CanvasResolution> fontResolution(std::in_place, bitmap->Canvas(), renderDpi);
    TQTextCache textCache;
    {
        TCanvas& canvas = bitmap->Canvas();
        canvas.Font.Name = "Verdana";
        canvas.Font.Size = 12;
        canvas.Font.Bold = true;
        canvas.Font.Color = clBlack;
        BuildTextCache(textCache, 5, 1, 7, canvas, 5, 15);
        canvas.Font = TFont{};
    }
    ps.TextCache = &textCache;
    std::vector<TPoint> points(32767);
    ps.PointBuffer = points.data();
    ps.PointBufferCapacity = static_cast<uint16_t>(points.size());
    ps.PaintOptions = transform ? transform->PaintOptions : 0;
    ps.PaintValue = 1;
    ps.PaintLevel = 5;
    ps.Flags8[1] = 0;
    ps.Flags8[2] = 0;

    struct CacheRelease {
        TQTextCache& cache;
        ~CacheRelease() { FreeTextCache(cache); }
    } release{textCache};

    // Has to be in place before PrepareSubViews divides the view; each part is then rendered with
    // its own rectangles.
    ps.WrapHalfWidth = WrapHalfWidth;
    PrepareSubViews(ps);
    for (int32_t i = 0; i < ps.SubViewCount; ++i) {
        ps.PixelRect = ps.SubViews[i].PixelRect;
        ps.WorldRect = ps.SubViews[i].WorldRect;
        // Overlays go with the last part only, so they are drawn once and after the whole map:
        // with two parts the calls pass false, then printOverlays.
        surface->Render(ps, printOverlays && i == ps.SubViewCount - 1);
    }
    ps.PixelRect = pixel;
    ps.WorldRect = view;
    fontResolution.reset();

    // Still in paper coordinates, as DrawTitleInMap expects; the offsets are taken off only after
    // the document has begun.
    pageMap = page.GetMapRectOnPage(page.GetPrintableRect(page.PaperRect, false));

    if (page.GetPrintGrid() && transform) {
        TGridDecorations grid;
        grid.PixelRect = pixel;
        grid.Color = GridColor;
        grid.Transform = transform;
        grid.MapScale = mapScale;
        grid.WorldRect = view;
        grid.PrintScale = page.GetPrintScale();
        grid.RenderDpi = renderDpi;
        grid.ScreenDpi = screenDpi;
        // NZTM or NZMG numbers over the Web map: their grid, bent.
        if (ps.ViewProjection == mpEPSG3857 && ps.CoordSystem &&
            (ps.CoordSystem->Kind == 0 || ps.CoordSystem->Kind == 2))
            grid.CurvedGridSystem = ps.CoordSystem;
        // Drawn before the title, scale bar and border so that these lie on top of the grid.
        DrawMapDecorations(*bitmap, grid);
    }
    // The title prints only when asked for.
    bool titleInMap = false;
    if (page.GetShowMapTitle())
        titleInMap = DrawTitleInMap(*bitmap, pageMap, pixel);
    job_.TitleInMap = titleInMap;
    if (page.GetPrintScaleBar()) {
        TRect bar;
        // The bar measures ground, as the printed scale does.
        DrawScaleBar(*bitmap, pixel, Round(static_cast<double>(renderDpi) / screenDpi * 8), bar, pixelFactor,
                     mapScale / GroundPerNativeAcross(ps.ViewProjection, view));
    }
    if (page.GetPrintBorder()) {
        TCanvas& canvas = bitmap->Canvas();
        SetupCanvasPen(canvas, GridColor, pixelFactor, psSolid, pmCopy);
        canvas.Brush.Style = bsClear;
        const int half = pixelFactor / 2;
        // Drawn inward by half the pen so the thick line is not cut at the edge: with a pen of 3
        // and a width of 1000 the outline runs from 1 to 999.
        const TRect outline{pixel.Left + half, pixel.Top + half, pixel.Right - pixelFactor + half + 1,
                            pixel.Bottom - pixelFactor + half + 1};
        canvas.Rectangle(outline);
        canvas.Brush.Style = bsSolid;
    }

    printer->Title = jobTitle;
    // The bitmap is complete by now, so a failed render never starts a document. From here on,
    // leaving early or by exception drops the document.
    DocumentScope document(printer);
    if (!document.begun) {
        ShowPrintFailure(PrintStartFailureText(printer->OutputFileName()));
        return false;
    }
    // Printer coordinates start at the printable area: with OffsetX 100, a map at 300 on the paper
    // is drawn at 200.
    if (page.OffsetX > 0 || page.OffsetY > 0)
        pageMap = {pageMap.Left - page.OffsetX, pageMap.Top - page.OffsetY, pageMap.Right - page.OffsetX,
                   pageMap.Bottom - page.OffsetY};
    job_.PageMapRect = pageMap;

    // Rounds up so the last, smaller tile counts: a height of 600 makes 3 rows of 256, 256 and 88.
    const int rows = (h + kTile - 1) / kTile, columns = (w + kTile - 1) / kTile;
    int destTop = pageMap.Top;
    for (int row = 0; row < rows; ++row) {
        const int j = std::min(kTile, h - row * kTile);
        // Tile sizes are turned back into printer pixels: at s = 0.5, 256 becomes 512 and 88
        // becomes 176. Each tile starts where the one before it ended, so rounding opens no gaps.
        const int destH = Round(j / s);
        int destLeft = pageMap.Left;
        for (int column = 0; column < columns; ++column) {
            const int n = std::min(kTile, w - column * kTile);
            const int destW = Round(n / s);
            printer->DrawImage({destLeft, destTop, destLeft + destW, destTop + destH}, *bitmap,
                               {column * kTile, row * kTile, column * kTile + n, row * kTile + j});
            destLeft += destW;
        }
        destTop += destH;
    }

    if (page.GetPrintNorthSymbol()) {
        // Half an inch wide and one inch high, a tenth of an inch inside the map's lower left
        // corner. At 600 dpi that is 300 x 600 pixels with an inset of 60. It is made at printer
        // resolution, so a low print quality does not coarsen it.
        const int boxW = Round(page.ResolutionX * 0.5), boxH = page.ResolutionY;
        const int left = pageMap.Left + Round(page.ResolutionX * 0.1);
        const int bottom = pageMap.Bottom - Round(page.ResolutionY * 0.1);
        const TRect box{left, bottom - boxH, left + boxW, bottom};
        job_.NorthBox = box;
        TBitmap32 symbol(boxW, boxH);
        symbol.Clear(0x00000000u);
        DrawNorthArrow(symbol.Canvas(), {0, 0, boxW, boxH}, 3, true);
        printer->DrawImage(box, symbol, {0, 0, boxW, boxH});
    }
    if (!titleInMap && page.GetShowMapTitle())
        DrawTitleOnPage(pageMap);

    // The bitmap is given away here, so nothing after this may use it; it is kept even when ending
    // the document fails.
    if (KeepLastBitmap)
        lastBitmap_ = std::move(bitmap);
    // Ended by hand because the destructor would abort the document, and the outcome decides the
    // result.
    if (!document.End()) {
        const std::string file = printer->OutputFileName();
        ShowPrintFailure(file.empty() ? std::string("Printing failed: the printer did not take the page.")
                                      : "Printing failed: the file " + file +
                                            " could not be written in full; it was left as it was.");
        return false;
    }
    return true;
}
