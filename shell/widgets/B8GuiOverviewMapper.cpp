/*
 * Draws a small overview map showing the main map's view, the search results and a marked
 * rectangle, and turns mouse input into messages that move the main map. Refit derives Extent and
 * Scale from the requested extent and the control's size; they link world and pixel coordinates,
 * and a Scale of zero or less means nothing can be placed. A paint goes from the loaded picture to
 * a scaled cache, then to a composite with the search squares, and last to the marks drawn afresh
 * each time. Attach connects the bus messages that change this state; the mouse methods share
 * PressMode, DragKind and Band from press to release.
 */
#include "shell/widgets/B8GuiOverviewMapper.h"
#include "platform/gui/QtConvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/base/QGeom.h"
#include "foundation/objects/B8Types.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Pixels32.h"
#include "platform/core/Files.h"

namespace {

// Only the one value kEmptyRect counts as empty; a rectangle without width somewhere else does
// not.
bool Empty(const TRect& r) { return r == kEmptyRect; }

using platform::ToQColor;

// A rectangle of the current projection; false when it does not convert.
bool ToCurrentProjection(int from, const TRect& rect, TRect& result)
{
    // Without a projection controller, or when the rectangle is already in the current projection,
    // it is passed on unchanged. Callers leave out what gives false.
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    if (!projection || from == projection->CurrentProjection) {
        result = rect;
        return true;
    }
    return projection->ConvertRect(from, projection->CurrentProjection, result, rect) == cpDone;
}

// Grown about its centre to at least the given size.
TRect AtLeast(TRect r, int w, int h)
{
    // Meant for pixel rectangles, with Top above Bottom in value order. A span from 10 to 12 with
    // w 8 has its centre at 11 and becomes 7 to 15; a side already long enough keeps its place.
    if (r.Right - r.Left < w) {
        const int c = (r.Left + r.Right) / 2;
        r.Left = c - w / 2;
        r.Right = r.Left + w;
    }
    if (r.Bottom - r.Top < h) {
        const int c = (r.Top + r.Bottom) / 2;
        r.Top = c - h / 2;
        r.Bottom = r.Top + h;
    }
    return r;
}

void BlendRect(QImage& image, QRect r, uint32_t colour, uint8_t alpha)
{
    // Clipping here lets the callers pass rectangles that lie partly or wholly outside the
    // control; the rows below are written without any further check.
    r = r.intersected(image.rect());
    if (r.isEmpty()) return;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = r.top(); y <= r.bottom(); ++y)
        BlendOpaqueRow(reinterpret_cast<uint32_t*>(bits + y * stride) + r.left(), r.width(), colour, alpha);
}

bool ParseLine(std::string line, int32_t& value)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    line.erase(0, start);
    // stoll throws when there are no digits or the number exceeds long long; both end as false,
    // with value untouched.
    try {
        size_t used = 0;
        const long long v = std::stoll(line, &used, 10);
        // The whole line must be the number: "12.5" stops after two characters and is refused. A
        // number such as 3000000000 parses but does not fit 32 bits, so it is refused too.
        if (used != line.size() || v < INT32_MIN || v > INT32_MAX) return false;
        value = static_cast<int32_t>(v);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void BlendOpaqueRow(uint32_t* row, int count, uint32_t colour, uint8_t alpha)
{
    // With alpha 0 the row keeps its bytes as they are, including the alpha byte; in the other
    // cases the pixels end opaque.
    if (count <= 0 || alpha == 0) return;
    if (alpha == 255) {
        std::fill_n(row, count, colour | 0xFF000000u);
        return;
    }
    // Red and blue blend side by side in one word, green in another; the
    // rounding division by 255 is (x + 128 + ((x + 128) >> 8)) >> 8, exact
    // over these ranges.
    const uint32_t a = alpha, na = 255u - alpha;
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: the same sums and the same
    // rounding, the alpha lane set opaque at the end.
    {
        // The largest sum is 255 * 255 + 128 = 65153, and adding its upper byte, 254, gives 65407,
        // which still fits 16 unsigned bits. The casts to short keep the bit pattern, and the
        // logical shifts read it as unsigned.
        const short b = short((colour & 0xFFu) * a + 0x80u), gg = short(((colour >> 8) & 0xFFu) * a + 0x80u),
                    r = short(((colour >> 16) & 0xFFu) * a + 0x80u);
        // The lanes follow the pixel's byte order in memory: blue, green, red, alpha. The alpha
        // lane adds nothing, as its result is overwritten by the opaque mask.
        const __m128i over = _mm_setr_epi16(b, gg, r, 0, b, gg, r, 0);
        const __m128i under = _mm_set1_epi16(short(na));
        const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int(0xFF000000u));
        const auto blend = [&](__m128i x) {
            x = _mm_add_epi16(_mm_mullo_epi16(x, under), over);
            return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
        };
        // The remainder is left to the plain loop, which goes on from the same i: with count 10,
        // two passes cover pixels 0 to 7 and the loop does 8 and 9.
        for (; i + 4 <= count; i += 4) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            const __m128i lo = blend(_mm_unpacklo_epi8(px, zero)), hi = blend(_mm_unpackhi_epi8(px, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
        }
    }
#endif
    // Red and blue sit 16 bits apart, and neither sum exceeds 65153, so blue never carries into
    // red. The added 0x80 in each field is the 128 of the rounding.
    const uint32_t rb = (colour & 0x00FF00FFu) * a + 0x00800080u, g = ((colour >> 8) & 0xFFu) * a + 0x80u;
    for (; i < count; ++i) {
        const uint32_t u = row[i];
        uint32_t x = rb + (u & 0x00FF00FFu) * na;
        x = ((x + ((x >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        uint32_t y = g + ((u >> 8) & 0xFFu) * na;
        y = (y + (y >> 8)) >> 8;
        // For a channel with colour 128 over 0 at alpha 128: 16384 + 128 = 16512, plus 64 is
        // 16576, and shifted by 8 that gives 64.
        row[i] = 0xFF000000u | x | (y << 8);
    }
}

bool ParseOverviewExtent(std::string_view text, TRect& extent)
{
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
            // Stops at the fifth line, so a long text is not collected in full. A blank line after
            // the four numbers counts as a fifth and is refused.
            if (lines.size() > 4) return false;
        } else {
            current += c;
        }
    }
    // The last line may end with or without a line break.
    if (!current.empty()) lines.push_back(current);
    if (lines.size() != 4) return false;
    int32_t v[4];
    for (int i = 0; i < 4; ++i)
        if (!ParseLine(lines[i], v[i])) return false;
    const TRect r{v[1], v[0], v[3], v[2]}; // top, left, bottom, right
    // Without width or height nothing can be scaled to it.
    if (int64_t(r.Right) - r.Left <= 0 || int64_t(r.Top) - r.Bottom <= 0) return false;
    extent = r;
    return true;
}

std::string OverviewExtentFileName(const std::string& pictureFile)
{
    // The extent file lies beside the picture under the same base name: map.bmp goes with map.bpr.
    return std::filesystem::path(pictureFile).replace_extension(".bpr").string();
}

bool ReadOverviewExtentFile(const std::string& pictureFile, TRect& extent)
{
    std::ifstream in(platform::NativePath(OverviewExtentFileName(pictureFile)), std::ios::binary);
    if (!in) return false;
    // Four integer lines are a few dozen bytes; more is not an extent file.
    std::string text(256, '\0');
    // A file shorter than the buffer puts the stream into a failed state, which is the normal case
    // here; gcount tells how much was read.
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() == 256) return false;
    return ParseOverviewExtent(text, extent);
}

TB8OverviewMapper::TB8OverviewMapper(QWidget* parent) : platform::TPaintBox32(parent) {}

// The bus handlers capture this and must be removed before the object is gone.
TB8OverviewMapper::~TB8OverviewMapper() { Detach(); }

void TB8OverviewMapper::Attach(TQC* searchResultsRoot)
{
    // Kept as a plain pointer and read at every paint, so the root has to stay alive for as long
    // as this control can paint.
    SearchResults = searchResultsRoot;
    SquaresValid = false;
    LoadPicture();
    auto& bus = MessageBus();
    // Moving comes with every view change, also during drags; the others
    // follow it with the same rectangle and cost nothing then.
    bus.AddRectHandler(this, {msgMapViewMoving, msgMapViewChanged, msgMapViewSettled},
                       [this](void*, const TRect& r, int32_t) { SetViewRect(r); });
    // The squares are only marked stale here and worked out in the next paint, so several changes
    // before it cost one update.
    bus.AddNotifyHandler(this, {msgSearchResultsChanged}, [this](void*) {
        SquaresValid = false;
        Invalidate();
    });
    bus.AddRectHandler(this, {msgOverviewShowRect}, [this](void*, const TRect& r, int32_t) {
        // The rectangle of this message is taken to be in projection 2 and is converted to the
        // current one at paint time.
        MarkProjection = 2;
        SetMarkRect(r);
    });
    bus.AddNotifyHandler(this, {msgSchemeChanged}, [this](void*) {
        // Only a background drawn by the callback is made anew on a scheme change; a picture from
        // a file stays.
        if (OnRenderBackground) RenderBackground();
    });
    // The picture's file name begins with the projection's prefix, so another projection can mean
    // another file and another extent.
    bus.AddNotifyHandler(this, {msgProjectionChanged}, [this](void*) { LoadPicture(); });
}

void TB8OverviewMapper::Detach()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

void TB8OverviewMapper::LoadPicture()
{
    SquaresValid = false;
    std::string prefix = "TM";
    if (auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0)))
        prefix = projection->GetDataFilePrefix();
    std::string name = prefix + "BrakonOverviewV8.bmp";
    // Without an application object the bare name is used as it stands, for example
    // TMBrakonOverviewV8.bmp when there is no projection either.
    std::string path = name;
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) app->LocateFile(name, false, path, 0, 1, "GUI");
    LoadPictureFile(path, true);
}

bool TB8OverviewMapper::LoadPictureFile(const std::string& fileName, bool fitExtent)
{
    // Everything of the former picture goes first, so a failed load leaves no picture instead of
    // the old one. The control's own extent is not touched by a failure.
    Picture.reset();
    PendingPicture.reset();
    PendingFile.clear();
    PictureCache.reset();
    PictureExtent = kEmptyRect;
    bool ok = false;
    TRect extent;
    std::error_code ec;
    // A picture without a readable extent file is refused, because it could not be placed in the
    // world. The error code form keeps the file check from throwing.
    if (std::filesystem::is_regular_file(platform::NativePath(fileName), ec) &&
        ReadOverviewExtentFile(fileName, extent)) {
        // Nothing before the first paint needs the pixels: a plainly stored
        // picture is read now and decoded then; any other is loaded at once,
        // so that a file that does not load still answers false here.
        auto pending = std::make_unique<platform::TDeferredBitmapFile>();
        if (pending->Read(fileName) && pending->Width() > 0 && pending->Height() > 0) {
            PendingPicture = std::move(pending);
            PendingFile = fileName;
            ok = true;
        } else {
            auto bitmap = std::make_unique<platform::TBitmap32>();
            if (platform::LoadBitmapFile(*bitmap, fileName) && bitmap->Width() > 0 && bitmap->Height() > 0) {
                Picture = std::move(bitmap);
                ok = true;
            }
        }
        if (ok) {
            // Must be set before SetExtent: that can run OnRenderBackground straight away, which
            // replaces PictureExtent with the control's own extent.
            PictureExtent = extent;
            if (fitExtent) SetExtent(PictureExtent);
        }
    }
    Invalidate();
    return ok;
}

// Called before anything uses the picture's pixels, by PaintTo and RenderBackground. The pending
// file is dropped whether or not it decodes, so later calls return at once and a failure is
// reported a single time.
void TB8OverviewMapper::DecodePendingPicture()
{
    if (!PendingPicture) return;
    auto bitmap = std::make_unique<platform::TBitmap32>();
    const bool ok = PendingPicture->Decode(*bitmap) && bitmap->Width() > 0 && bitmap->Height() > 0;
    PendingPicture.reset();
    if (ok) {
        Picture = std::move(bitmap);
    } else {
        // Not expected once the header and the rows' bytes were checked; the
        // overview then shows no picture, as after a failed load, and says so.
        const std::string text = "The overview picture \"" + PendingFile + "\" could not be read.";
        if (TQAppControl* app = TQAppControl::AccessInstance(0))
            app->LogMessage(0, 0, false, text);
        else
            qWarning("%s", text.c_str());
    }
    PendingFile.clear();
}

void TB8OverviewMapper::Refit()
{
    TRect fitted;
    double scale = -1;
    FitViewRect(RequestedExtent, ClientRect(), kEmptyRect, false, 0, 0, fitted, scale);
    // Scale is set before SetFittedExtent, because that can call OnRenderBackground immediately. A
    // control without width or height gets -1, which switches off all placing and converting.
    Scale = Width() > 0 && Height() > 0 ? scale : -1;
    SetFittedExtent(fitted);
}

void TB8OverviewMapper::SetExtent(const TRect& rect)
{
    // Compared with the extent that was asked for, since the fitted one can differ from it to suit
    // the control's shape.
    if (rect == RequestedExtent && !Empty(Extent)) return;
    RequestedExtent = rect;
    Refit();
}

void TB8OverviewMapper::SetFittedExtent(const TRect& rect)
{
    if (rect == Extent) return;
    Extent = rect;
    // The squares are stored in pixels, so a new extent makes them wrong; RenderBackground drops
    // the scaled picture for the same reason.
    SquaresValid = false;
    RenderBackground();
    Invalidate();
}

void TB8OverviewMapper::RenderBackground()
{
    if (OnRenderBackground) {
        // Drawn over the loaded picture, as it was.
        DecodePendingPicture();
        // The callback also works without a loaded picture: an empty bitmap of the control's size
        // is made for it, at least 1 by 1 so that it exists even while the control has no size.
        if (!Picture) Picture = std::make_unique<platform::TBitmap32>();
        Picture->SetSize(std::max(1, Width()), std::max(1, Height()));
        OnRenderBackground(*Picture, Extent);
        // The drawn picture now covers the control's extent exactly, so from here on it is placed
        // by that and no longer by the file's extent.
        PictureExtent = Extent;
    }
    PictureCache.reset();
    Invalidate();
}

void TB8OverviewMapper::SetViewRect(const TRect& rect)
{
    if (rect == ViewRect) return;
    ViewRect = rect;
    // The view rectangle is part of the buffer: a repaint alone would show
    // the old one again.
    Invalidate();
    if (RepaintAtOnce) Repaint();
}

void TB8OverviewMapper::SetMarkRect(const TRect& rect)
{
    if (rect == MarkRect) return;
    MarkRect = rect;
    Invalidate();
}

void TB8OverviewMapper::Resize()
{
    platform::TPaintBox32::Resize();
    Refit();
    // Refit keeps the cache when the fitted extent comes out the same, yet the scale may have
    // changed with the size, so it is dropped here in any case.
    PictureCache.reset();
}

// Y is turned over: the world's grows upwards, the pixels' downwards. With Left 1000, Top 5000 and
// Scale 0.25, the world point (1400, 4800) becomes pixel (100, 50). Subtracting as doubles avoids
// 32-bit overflow for far points.
TPoint TB8OverviewMapper::WorldToPixel(TPoint w) const
{
    return TPoint{int32_t(std::trunc((double(w.X) - Extent.Left) * Scale)),
                  int32_t(std::trunc((double(Extent.Top) - w.Y) * Scale))};
}

// The inverse of WorldToPixel: pixel (100, 50) of that example gives (1400, 4800) again. It
// divides by Scale, so the mouse methods check that Scale is positive before they come here.
TPoint TB8OverviewMapper::PixelToWorld(TPoint p) const
{
    return TPoint{int32_t(std::trunc(p.X / Scale + Extent.Left)), int32_t(std::trunc(Extent.Top - p.Y / Scale))};
}

// A world rectangle has Top above Bottom in value; converting the two corners gives a pixel
// rectangle with Top below Bottom in value, as the drawing code expects.
TRect TB8OverviewMapper::WorldToPixelRect(const TRect& w) const
{
    const TPoint a = WorldToPixel({w.Left, w.Top});
    const TPoint b = WorldToPixel({w.Right, w.Bottom});
    return TRect{a.X, a.Y, b.X, b.Y};
}

TRect TB8OverviewMapper::PixelToWorldRect(const TRect& p) const
{
    const TPoint a = PixelToWorld({p.Left, p.Top});
    const TPoint b = PixelToWorld({p.Right, p.Bottom});
    return TRect{a.X, a.Y, b.X, b.Y};
}

void TB8OverviewMapper::RebuildCache()
{
    PictureCache.reset();
    // On each early return the cache stays null, and PaintTo then draws the background colour
    // alone and tries again at the next paint.
    if (!Picture || Empty(PictureExtent) || Scale <= 0) return;
    const TRect pix = WorldToPixelRect(PictureExtent);
    // This is the size of the whole picture at the current scale, not of the visible part. The
    // limit equals 8192 by 8192 pixels.
    const int w = pix.Right - pix.Left, h = pix.Bottom - pix.Top;
    // A picture far larger than the control is never needed whole.
    if (w <= 0 || h <= 0 || int64_t(w) * h > 64LL * 1024 * 1024) return;
    PictureCache = std::make_unique<platform::TBitmap32>();
    // The number is part of the composite's key. Without it a new picture of the same size and
    // place would go unnoticed and the old composite would stay.
    ++CacheGeneration;
    // Opaque, so that painting it is a plain copy.
    PictureCache->Image() = Picture->Image().scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
}

// Gives the triangle that points from the control towards a view outside it, in pixels. For a 200
// by 100 control and a view centred at (500, 50), t is 100 / 400 = 0.25, the tip is (200, 50) and
// the back corners are (162, 36) and (162, 64).
bool TB8OverviewMapper::ComputeArrow(const TRect& r, int width, int height, TPoint corners[3])
{
    const double cx = width / 2.0, cy = height / 2.0;
    const double vx = (r.Left + r.Right) / 2.0 - cx, vy = (r.Top + r.Bottom) / 2.0 - cy;
    // A view centred on the control has no direction to point in, and t would stay at its huge
    // start value.
    if (vx == 0 && vy == 0) return false;
    // Where the line from the control's centre towards the view leaves it.
    double t = 1e300;
    // The smaller factor belongs to the edge that the line reaches first; a zero component never
    // meets its edge and is left out.
    if (vx != 0) t = std::min(t, std::abs(cx / vx));
    if (vy != 0) t = std::min(t, std::abs(cy / vy));
    const double tipX = cx + vx * t, tipY = cy + vy * t;
    const double back = std::atan2(cy - tipY, cx - tipX);
    const double spread = 20.0 * M_PI / 180.0;
    corners[0] = TPoint{int32_t(std::lround(tipX)), int32_t(std::lround(tipY))};
    corners[1] = TPoint{int32_t(std::lround(tipX + 40 * std::cos(back + spread))),
                        int32_t(std::lround(tipY + 40 * std::sin(back + spread)))};
    corners[2] = TPoint{int32_t(std::lround(tipX + 40 * std::cos(back - spread))),
                        int32_t(std::lround(tipY + 40 * std::sin(back - spread)))};
    return true;
}

void TB8OverviewMapper::PaintTo(platform::TBitmap32& target)
{
    // Reset first and set again only when the view is drawn, so that MouseDown tests against the
    // rectangle of the latest paint.
    ViewPixRect = kEmptyRect;
    QImage& image = target.Image();
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0) return;
    DecodePendingPicture();
    // Painting into straight alpha costs a conversion per operation; every
    // pixel ends opaque, so the premultiplied bytes read the same.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    if (Scale > 0 && !PictureCache) RebuildCache();
    const bool withSquares = Scale > 0 && SearchResults && SearchResults->GetChildCount() > 0;
    if (withSquares && !SquaresValid) UpdateSquares();
    // The background, the picture and the search squares change only with
    // the results, the picture or the size: kept as one picture, so that a
    // paint starts with one copy.
    QColor background(0, 0, 0x7F);
    // The picture's top-left pixel colours the area around it, so the picture seems to run on to
    // the control's edges. The alpha is forced to opaque because the rows are copied without
    // blending.
    if (Picture && Picture->Width() > 0) background = Picture->Image().pixelColor(0, 0);
    background.setAlpha(255);
    const bool withPicture = Scale > 0 && PictureCache;
    const TPoint at = withPicture ? WorldToPixel({PictureExtent.Left, PictureExtent.Top}) : TPoint{0, 0};
    // Lists what the composite depends on; -1 stands for a layer that is not drawn. A new input to
    // BuildComposite must be added here, or its changes will not show.
    const std::array<int64_t, 9> key{w, h, int64_t(background.rgba()), withPicture ? CacheGeneration : -1,
                                     at.X, at.Y, withSquares ? SquaresGeneration : -1, PenColor, BrushColor};
    if (!Composite || key != CompositeKey) {
        Composite = std::make_unique<platform::TBitmap32>();
        Composite->Image() = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        BuildComposite(Composite->Image(), background.rgba(), withPicture, at, withSquares);
        CompositeKey = key;
    }
    {
        const QImage& composite = Composite->Image();
        uchar* bits = image.bits();
        // Equal row lengths allow a single copy; otherwise the padding differs and each row is
        // copied for its pixels only.
        if (image.bytesPerLine() == composite.bytesPerLine())
            std::memcpy(bits, composite.constBits(), size_t(image.bytesPerLine()) * size_t(h));
        else
            for (int y = 0; y < h; ++y)
                std::memcpy(bits + y * image.bytesPerLine(), composite.constScanLine(y), size_t(w) * 4);
    }
    // Everything but the arrow goes straight into the rows: a painter's
    // set-up and its line and polygon calls cost more than the whole picture
    // copy at this size, and the overview repaints on every map move.
    const auto fill = [&image](int x, int y, int width, int height, uint32_t argb, uint8_t alpha) {
        BlendRect(image, QRect(x, y, width, height), argb, alpha);
    };
    const auto hline = [&fill](int x1, int x2, int y, uint32_t argb, uint8_t alpha) {
        if (x2 >= x1) fill(x1, y, x2 - x1 + 1, 1, argb, alpha);
    };
    const auto vline = [&fill](int x, int y1, int y2, uint32_t argb, uint8_t alpha) {
        if (y2 >= y1) fill(x, y1, 1, y2 - y1 + 1, argb, alpha);
    };
    if (Scale > 0) {
        if (!Empty(ViewRect)) {
            TRect r = WorldToPixelRect(ViewRect);
            // A view zoomed far in would shrink to nothing, so it is kept at least 4 pixels high
            // and 3 wide, growing downwards and to the right.
            if (r.Bottom - r.Top < 4) r.Bottom = r.Top + 4;
            if (r.Right - r.Left < 3) r.Right = r.Left + 3;
            ViewPixRect = r;
            // When the view covers the whole control, the shading would only grey everything, so
            // it is left out.
            const bool covers = r.Left <= 0 && r.Top <= 0 && r.Right >= w && r.Bottom >= h;
            if (!covers) {
                // A full-height and a full-width band cross at the view. The crossing is blended
                // twice and stands out, and the bands lead the eye to a small view.
                fill(r.Left, 0, r.Right - r.Left, h, 0xFF808080u, 128);
                fill(0, r.Top, w, r.Bottom - r.Top, 0xFF808080u, 128);
            }
            const bool overlaps = r.Right > 0 && r.Left < w && r.Bottom > 0 && r.Top < h;
            TPoint arrow[3];
            if (!overlaps && ComputeArrow(r, w, h, arrow)) {
                // The painter lives only inside this block, so it has finished before the rows are
                // written directly again.
                QPainter p(&image);
                QPolygon poly;
                for (const TPoint& a : arrow) poly << QPoint(a.X, a.Y);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 0, 0, 128));
                p.drawPolygon(poly);
            }
        }
        TRect mark;
        // A mark that does not convert to the current projection is not drawn. One that does is
        // shown at least 8 by 8 pixels large, however small its area.
        if (!Empty(MarkRect) && ToCurrentProjection(MarkProjection, MarkRect, mark)) {
            const TRect r = AtLeast(WorldToPixelRect(mark), 8, 8);
            fill(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, 0xFFFFFF00u, 128);
            const QColor pen = ToQColor(PenColor);
            const uint32_t argb = 0xFF000000u | (uint32_t(pen.red()) << 16) | (uint32_t(pen.green()) << 8) | pen.blue();
            hline(r.Left, r.Right - 1, r.Top, argb, 255);
            hline(r.Left, r.Right - 1, r.Bottom - 1, argb, 255);
            vline(r.Left, r.Top, r.Bottom - 1, argb, 255);
            vline(r.Right - 1, r.Top, r.Bottom - 1, argb, 255);
        }
        // Drawn after the mark so that the mark's fill does not cover the view's frame.
        if (!Empty(ViewPixRect)) {
            // A raised frame: light top-left, dark bottom-right (the corners
            // where two lines meet are blended twice, as two lines would).
            const TRect& r = ViewPixRect;
            hline(r.Left, r.Right - 1, r.Top, 0xFFFFFFFFu, 200);
            vline(r.Left, r.Top, r.Bottom - 1, 0xFFFFFFFFu, 200);
            hline(r.Left, r.Right - 1, r.Bottom - 1, 0xFF404040u, 200);
            vline(r.Right - 1, r.Top, r.Bottom - 1, 0xFF404040u, 200);
        }
    }
    if (DragKind == 1 && !Empty(Band)) {
        // The band's Right and Bottom follow the pointer and may lie left of or above its start,
        // so the edges are put in order first.
        const TRect b{std::min(Band.Left, Band.Right), std::min(Band.Top, Band.Bottom), std::max(Band.Left, Band.Right),
                      std::max(Band.Top, Band.Bottom)};
        fill(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top, 0xFF2FF800u, 128);
    }
    if (ShowMenuButton) {
        const TRect& m = MenuButtonRect;
        // QRect's right() and bottom() are the last pixel inside, which is why the lines below
        // need no minus one.
        const QRect q(m.Left, m.Top, m.Right - m.Left, m.Bottom - m.Top);
        fill(q.left(), q.top(), q.width(), q.height(), 0xFF808080u, 128);
        hline(q.left(), q.right(), q.top(), 0xFFFFFFFFu, 255);
        vline(q.left(), q.top(), q.bottom(), 0xFFFFFFFFu, 255);
        hline(q.left(), q.right(), q.bottom(), 0xFF404040u, 255);
        vline(q.right(), q.top(), q.bottom(), 0xFF404040u, 255);
        // A small downward arrow in the middle, narrowing by a pixel a side per row.
        const int cx = q.center().x(), cy = q.center().y();
        // With the centre at cx the rows run from cx - 3 to cx + 2, cx - 2 to cx + 1 and cx - 1 to
        // cx: 6, 4 and 2 pixels wide.
        for (int row = 0; row < 3; ++row) hline(cx - 3 + row, cx + 2 - row, cy - 1 + row, 0xFF000000u, 255);
    }
    // Comes last so that it lies over everything. Dark top-left and light bottom-right make the
    // control look sunken.
    if (DrawFrame) {
        hline(0, w - 1, 0, 0xFF808080u, 255);
        vline(0, 0, h - 1, 0xFF808080u, 255);
        hline(0, w - 1, h - 1, 0xFFFFFFFFu, 255);
        vline(w - 1, 0, h - 1, 0xFFFFFFFFu, 255);
    }
}

void TB8OverviewMapper::UpdateSquares()
{
    // The squares' pixel rectangles are kept until the results, the extent
    // or the projection change.
    Squares.clear();
    // The current results only (children past the count are kept for reuse),
    // and none without a location (the null point).
    int count = SearchResults->GetChildCount();
    if (auto* root = dynamic_cast<TB8AbsSearchResultRoot*>(SearchResults)) count = std::min(count, root->GetResultCount());
    for (int i = 0; i < count; ++i) {
        // Children of another class are passed over, as are results whose rectangle does not
        // convert.
        auto* result = dynamic_cast<TB8AbsSearchResult*>(SearchResults->GetChild(i));
        TRect world;
        if (!result || result->GetLocation() == kEmptyPoint ||
            !ToCurrentProjection(result->GetProjection(), result->GetViewRect(), world))
            continue;
        // Far-out results would be smaller than a pixel, so each square is at least 4 by 4. The
        // conversion needs a positive Scale, which PaintTo has checked.
        Squares.push_back(AtLeast(WorldToPixelRect(world), 4, 4));
    }
    SquaresValid = true;
    // Changes the composite's key, so the new squares are drawn in the same paint.
    ++SquaresGeneration;
}

void TB8OverviewMapper::BuildComposite(QImage& image, uint32_t background, bool withPicture, TPoint at,
                                       bool withSquares)
{
    const int w = image.width(), h = image.height();
    // Stays empty without a picture, and the loop then fills every row with the background.
    QRect pictureArea;
    if (withPicture)
        pictureArea = QRect(at.X, at.Y, PictureCache->Width(), PictureCache->Height()).intersected(image.rect());
    // By rows: the painter would hand a large fill to its thread pool.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
        if (pictureArea.isEmpty() || y < pictureArea.top() || y > pictureArea.bottom()) {
            std::fill_n(row, w, background);
            continue;
        }
        // Only the parts left and right of the picture are filled; the copy below covers the rest.
        // right() is the last picture column, so the fill starts one after it.
        std::fill_n(row, pictureArea.left(), background);
        std::fill(row + pictureArea.right() + 1, row + w, background);
        // The cache is opaque (RGB32 keeps 0xFF in the alpha byte), so its
        // rows copy straight into the premultiplied target.
        std::memcpy(row + pictureArea.left(),
                    PictureCache->Image().constScanLine(y - at.Y) + size_t(pictureArea.left() - at.X) * 4,
                    size_t(pictureArea.width()) * 4);
    }
    // The squares go in after the picture, since both write opaque pixels and the later one wins.
    if (withSquares) DrawSearchSquares(image);
}

void TB8OverviewMapper::DrawSearchSquares(QImage& image)
{
    // The stored colours have red in the low byte, while qRgb puts it in the third, so the
    // channels are taken apart and put together again.
    const QRgb pen = qRgb(PenColor & 0xFF, (PenColor >> 8) & 0xFF, (PenColor >> 16) & 0xFF);
    const QRgb brush = qRgb(BrushColor & 0xFF, (BrushColor >> 8) & 0xFF, (BrushColor >> 16) & 0xFF);
    const int w = image.width(), h = image.height();
    // One detach for all rows: scanLine() would check for sharing per row.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (const TRect& r : Squares) {
        // The ends x2 and y2 are exclusive. A square wholly above or below the image gives an
        // empty row loop, one beside it is skipped by the test below.
        const int x1 = std::max(r.Left, 0), x2 = std::min(r.Right, w);
        const int y1 = std::max(r.Top, 0), y2 = std::min(r.Bottom, h);
        if (x1 >= x2) continue;
        for (int y = y1; y < y2; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
            // Tested against the square's own edges, not the clipped ones, so a square cut off by
            // the image shows no false border along the cut.
            if (y == r.Top || y == r.Bottom - 1) {
                std::fill(row + x1, row + x2, pen);
                continue;
            }
            std::fill(row + x1, row + x2, brush);
            // Each side is drawn only when its column is inside the image. The other bound needs
            // no test, because x1 < x2 already means that the square reaches into the image.
            if (r.Left >= 0) row[r.Left] = pen;
            if (r.Right - 1 < w) row[r.Right - 1] = pen;
        }
    }
}

void TB8OverviewMapper::DoPaintBuffer()
{
    PaintTo(Buffer());
    platform::TPaintBox32::DoPaintBuffer();
}

// Grows the single pixel into a box before converting it: pixel (50, 40) with minSize 10 becomes
// 45 to 55 by 35 to 45. The world area therefore depends on the current scale.
TRect TB8OverviewMapper::ClickRect(TPoint pixel, int32_t minSize) const
{
    return PixelToWorldRect(AtLeast(TRect{pixel.X, pixel.Y, pixel.X, pixel.Y}, minSize, minSize));
}

TRect TB8OverviewMapper::CenteredOn(TPoint world, const TRect& size) const
{
    // The far edges come from the full width and height, so odd sizes survive the halving: 301
    // wide around X 1000 gives 850 to 1151. Top is the larger Y.
    const int32_t w = WorldRectWidth(size), h = WorldRectHeight(size);
    return TRect{world.X - w / 2, world.Y + h / 2, world.X - w / 2 + w, world.Y + h / 2 - h};
}

void TB8OverviewMapper::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y)
{
    const TRect& m = MenuButtonRect;
    // The menu button is tested before anything else and returns without starting a press, so the
    // release that follows moves nothing.
    if (button == platform::mbLeft && ShowMenuButton && OnMenuButton && x >= m.Left && x < m.Right && y >= m.Top &&
        y < m.Bottom) {
        OnMenuButton(this, ClientToScreen(TPoint{m.Left, m.Bottom}));
        return;
    }
    Moved = false;
    Band = kEmptyRect;
    // PressMode tells what a release without movement does: 1 shows the area around the click, 2
    // centres the view on it. DragKind tells what a movement does: 1 draws a band, 2 moves the
    // view.
    if ((shift & platform::ssCtrl) || button == platform::mbRight) {
        PressMode = 1;
        DragKind = 1;
    } else if (button == platform::mbLeft) {
        PressMode = 2;
        const TRect& v = ViewPixRect;
        // A left press inside the drawn view moves it; anywhere else, or with no view drawn, it
        // starts a band.
        DragKind = !Empty(v) && x >= v.Left && x < v.Right && y >= v.Top && y < v.Bottom ? 2 : 1;
    }
}

void TB8OverviewMapper::MouseMove(platform::TShiftState shift, int x, int y)
{
    // Without a valid scale there is no world position, and the empty point tells the listeners
    // so.
    const TPoint world = Scale > 0 ? PixelToWorld({x, y}) : kEmptyPoint;
    if (DragKind == 1) {
        // The first move anchors the band; later ones only carry its other corner along.
        if (!Moved) Band = TRect{x, y, x, y};
        Band.Right = x;
        Band.Bottom = y;
        Moved = true;
        Invalidate();
    } else if (DragKind == 2 && Scale > 0) {
        // A live drag moves the main map itself, with one begin message before the first centring
        // and one end message from MouseUp. Otherwise just the rectangle here moves, and the map
        // follows on release.
        if (LiveDrag) {
            if (!Moved) MessageBus().Post(this, {msgMapMoveBegin});
            MessageBus().PostPoint(this, world, 0, {msgMapCenterOn});
        } else {
            ViewRect = CenteredOn(world, ViewRect);
            Invalidate();
            Repaint();
        }
        Moved = true;
    }
    // From the first movement on, the release counts as the end of a drag and no longer as a
    // click.
    PressMode = 0;
    MessageBus().PostPoint(this, world, 0, {msgMapCursorMoved});
}

void TB8OverviewMapper::MouseUp(platform::TMouseButton, platform::TShiftState, int x, int y)
{
    // The press is copied and cleared before anything else, so the early return and the messages
    // below both leave no press state behind.
    const int pressMode = PressMode;
    const int dragKind = DragKind;
    PressMode = 0;
    DragKind = 0;
    const TRect band = Band;
    Band = kEmptyRect;
    if (Scale <= 0 || dragKind == 0) {
        Invalidate();
        return;
    }
    const TPoint world = PixelToWorld({x, y});
    TRect target = kEmptyRect;
    // A click that did not move is decided by PressMode. After a move it is 0 and DragKind
    // decides: a band gives its own area, enlarged to the minimum size, and a moved view is
    // centred on the release point.
    if (pressMode == 1)
        target = ClickRect({x, y}, MinClickSize);
    else if (pressMode == 2)
        target = CenteredOn(world, ViewRect);
    else if (dragKind == 1) {
        const TRect b{std::min(band.Left, band.Right), std::min(band.Top, band.Bottom), std::max(band.Left, band.Right),
                      std::max(band.Top, band.Bottom)};
        target = PixelToWorldRect(AtLeast(b, MinClickSize, MinClickSize));
    } else {
        target = CenteredOn(world, ViewRect);
    }
    if (LinkedOverview && !Empty(target)) {
        const TPoint c = WorldRectCenter(target);
        // The linked overview gets a square half as large again as the target's longer side: a
        // target of 4000 by 2000 gives a side of 6000, so 3000 each way from its centre. The
        // 64-bit product cannot overflow.
        const int64_t side = int64_t(std::max(WorldRectWidth(target), WorldRectHeight(target))) * 3 / 2;
        LinkedOverview->SetExtent(
            TRect{int32_t(c.X - side / 2), int32_t(c.Y + side / 2), int32_t(c.X + side / 2), int32_t(c.Y - side / 2)});
    }
    // Areas go out as a rectangle to show, and clicks and moved views as a point to centre on. A
    // live drag has already moved the map, so it only reports its end.
    if (pressMode == 1)
        MessageBus().PostRect(this, target, 0, {msgMapSetView});
    else if (pressMode == 2)
        MessageBus().PostPoint(this, WorldRectCenter(target), 0, {msgMapCenterOn});
    else if (dragKind == 1)
        MessageBus().PostRect(this, target, 0, {msgMapSetView});
    else if (LiveDrag)
        MessageBus().Post(this, {msgMapMoveEnd});
    else
        MessageBus().PostPoint(this, WorldRectCenter(target), 0, {msgMapCenterOn});
    Invalidate();
}

void TB8OverviewMapper::MouseLeave()
{
    // Leaving gives up a band, and the release that follows then does nothing. A drag of the view
    // goes on.
    if (DragKind == 1) {
        DragKind = 0;
        PressMode = 0;
        Band = kEmptyRect;
        Invalidate();
    }
    // The empty point tells the listeners that the pointer is over no position, which clears the
    // coordinate panel's text.
    MessageBus().PostPoint(this, kEmptyPoint, 0, {msgMapCursorMoved});
}
