/*
 * Draws text, symbols and textured fills through Qt behind an interface of brushes, pens, fonts
 * and a graphics object. A TQCGDIPContext owns one of each and hands out plain pointers, which end
 * when the next request replaces the object. Fonts come from the family cache and texture tiles
 * from the image cache, both kept with the latest hit in front. A brush or font stays a plain
 * description until drawing, when ToQBrush and ToQFont turn it into the Qt object. The graphics
 * holds its device's painter from construction to destruction, so the device must outlive it.
 */
#include "platform/gfx/QCGDIPlusClasses.h"

#include <algorithm>
#include <filesystem>

#include <QBrush>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Text.h"

namespace platform {

namespace {

// A static inside a function is made on first use, so the folder can be set even while other
// static objects are being initialised.
std::string& ImageFolder() {
    static std::string folder;
    return folder;
}

// The sizes are compared first because std::equal reads as many bytes of b as a has.
bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // The bytes arrive as unsigned char, since tolower is undefined for negative values
               // such as a signed accented letter.
               return std::tolower(x) == std::tolower(y);
           });
}

// Text and font names pass through here from Windows-1252; image file names do not, they go
// through NativePath.
QString ToQString(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }

// A value outside the listed styles falls back to the diagonal cross, like ghsDiagonalCross
// itself.
Qt::BrushStyle HatchOf(uint8_t hatch) {
    switch (hatch) {
    case ghsHorizontal: return Qt::HorPattern;
    case ghsVertical: return Qt::VerPattern;
    case ghsForwardDiagonal: return Qt::FDiagPattern;
    case ghsBackwardDiagonal: return Qt::BDiagPattern;
    case ghsCross: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
    }
}

// A family can be made when its face is installed.
bool FaceInstalled(const std::string& face) {
    // The list is read once, at the first call, so a font installed or registered later is not
    // seen. Qt needs its GUI application object to exist by then.
    static const QStringList families = QFontDatabase::families();
    const QString f = ToQString(face);
    return std::any_of(families.begin(), families.end(),
                       [&](const QString& x) { return x.compare(f, Qt::CaseInsensitive) == 0; });
}

} // namespace

// A context copies the folder when it is constructed, so call this first; contexts that already
// exist keep their own copy.
void SetGDIPImageFolder(const std::string& folder) { ImageFolder() = folder; }

QBrush TGDIPBrush::ToQBrush() const {
    const QColor c = QColor::fromRgba(Color);
    // The gradient classes have no case of their own and paint as a solid of Color. A texture
    // brush without a tile paints nothing.
    switch (Class) {
    case gbcHatch: return QBrush(c, HatchOf(Hatch));
    case gbcTexture: return Texture ? QBrush(*Texture) : QBrush(Qt::NoBrush);
    default: return QBrush(c);
    }
}

// ---- fonts

TGDIPFont::TGDIPFont(const TGDIPFontFamily& family, double size, uint8_t style, TGDIPUnit unit)
    : family_(family.Name()), face_(family.Face()), size_(size), style_(style), unit_(unit) {}

// Defined here because the header only declares QFont, and the unique_ptr to it needs the full
// type to delete it.
TGDIPFont::~TGDIPFont() = default;

// Only the font for the last dpi is kept, so the returned reference ends when another dpi is asked
// for. Callers that need it longer must copy it.
const QFont& TGDIPFont::ToQFont(double dpi) const {
    if (made_ && madeDpi_ == dpi) return *made_;
    QFont f(ToQString(face_));
    double points = size_;
    // Each unit is turned into points of 1/72 inch: 25.4 millimetres or 300 document units give 72
    // points, and 12 pixels at 96 dpi give 9. World and display units count as pixels, so for them
    // the dpi passed must be that of the device drawn on, or the size in pixels changes.
    switch (unit_) {
    case guPoint: break;
    case guInch: points = size_ * 72.0; break;
    case guMillimeter: points = size_ * 72.0 / 25.4; break;
    case guDocument: points = size_ * 72.0 / 300.0; break;
    default: points = size_ * 72.0 / (dpi > 0 ? dpi : 96.0); break; // pixels
    }
    // Qt rejects point sizes of zero or less, so a tiny positive size stands in.
    f.setPointSizeF(std::max(0.1, points));
    f.setBold((style_ & gfsBold) != 0);
    f.setItalic((style_ & gfsItalic) != 0);
    f.setUnderline((style_ & gfsUnderline) != 0);
    f.setStrikeOut((style_ & gfsStrikeout) != 0);
    f.setKerning(true);
    made_ = std::make_unique<QFont>(f);
    madeDpi_ = dpi;
    return *made_;
}

namespace {
// A device of the given resolution for measuring (images carry theirs).
QPaintDevice* MeasureDevice(double dpi) {
    static QImage image(1, 1, QImage::Format_ARGB32);
    const int dpm = static_cast<int>(std::lround((dpi > 0 ? dpi : 96.0) / 0.0254));
    if (image.dotsPerMeterY() != dpm) {
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
    }
    return &image;
}
} // namespace

// Lays the whole text out as one line and reads the caret position at each character boundary.
// Each false return comes before the vectors are resized, so both are then empty.
bool GetCharacterPlacement(const TGDIPFont& font, const std::string& text, double dpi, std::vector<double>& advances,
                           std::vector<double>& carets) {
    advances.clear();
    carets.clear();
    if (text.empty()) return false;
    const QString s = ToQString(text);
    // Windows-1252 characters are one UTF-16 unit each.
    if (s.size() != qsizetype(text.size())) return false;
    QTextLayout layout(s, font.ToQFont(dpi), MeasureDevice(dpi));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return false;
    }
    // The line is given as many columns as there are characters, so nothing wraps and each
    // cursorToX index below lies on this line.
    line.setNumColumns(int(s.size()));
    layout.endLayout();
    advances.resize(text.size());
    carets.resize(text.size());
    double previous = line.cursorToX(0);
    // An advance is the distance between two neighbouring carets, which puts kerning into the
    // character before the gap. Boundaries at 0, 7 and 12 give carets 0, 7 and advances 7, 5.
    for (size_t i = 0; i < text.size(); ++i) {
        carets[i] = previous;
        const double next = line.cursorToX(int(i + 1));
        advances[i] = next - previous;
        previous = next;
    }
    return true;
}

// The height belongs to the font, not the text, so an empty text has width 0 but still a line
// height.
void MeasureText(const TGDIPFont& font, const std::string& text, double dpi, double& width, double& height) {
    const QFontMetricsF m(font.ToQFont(dpi), MeasureDevice(dpi));
    width = m.horizontalAdvance(ToQString(text));
    height = m.height();
}

// Cutting from the back drops the least recently used entries. A negative value counts as 0, which
// empties the cache and makes Lookup build families without storing them.
void TGDIPFontFamilyCache::SetCapacity(int value) {
    capacity_ = std::max(0, value);
    if (entries_.size() > size_t(capacity_)) entries_.resize(size_t(capacity_));
}

std::unique_ptr<TGDIPFont> TGDIPFontFamilyCache::Lookup(const std::string& familyName, uint8_t style, TGDIPUnit unit,
                                                        double size) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& e) { return SameNameIgnoringCase(e.Name, familyName); });
    TGDIPFontFamily* family = nullptr;
    if (found != entries_.end()) {
        // A name in other letter case names the same family: it is used
        // like an exact match (rather than giving no font at all).
        Entry e = std::move(*found);
        // The entry is moved out before the erase, which destroys its old place and makes found
        // invalid.
        entries_.erase(found);
        entries_.insert(entries_.begin(), std::move(e));
        family = entries_.front().Family.get();
    } else {
        const std::string face = SubstituteFontFace(familyName);
        std::unique_ptr<TGDIPFontFamily> made;
        // When the face is not installed, made stays null and is stored all the same, so repeated
        // requests for that name fail from the cache without another search.
        if (FaceInstalled(face)) made = std::make_unique<TGDIPFontFamily>(familyName, face);
        if (capacity_ <= 0) {
            if (!made) return nullptr;
            return std::make_unique<TGDIPFont>(*made, size, style, unit);
        }
        if (entries_.size() < size_t(capacity_)) {
            entries_.insert(entries_.begin(), Entry{familyName, std::move(made)});
            family = entries_.front().Family.get();
        } else {
            // Full: the least recently used entry is reused and stays last.
            entries_.back() = Entry{familyName, std::move(made)};
            // With capacity 2 and A, B held, asking for C leaves A, C; asking for C again moves it
            // to the front.
            family = entries_.back().Family.get();
        }
    }
    if (!family) return nullptr;
    // The font copies the family's names, so it stays usable after this entry is dropped.
    return std::make_unique<TGDIPFont>(*family, size, style, unit);
}

// Falls back to Arial when the family has no installed face. The name test stops a failed request
// for Arial itself from being looked up twice.
std::unique_ptr<TGDIPFont> TGDIPFontFamilyCache::GetFont(const std::string& familyName, uint8_t style, TGDIPUnit unit,
                                                         double size) {
    if (auto f = Lookup(familyName, style, unit, size)) return f;
    if (SameNameIgnoringCase(familyName, "Arial")) return nullptr;
    return Lookup("Arial", style, unit, size);
}

// ---- images

TGDIImageCache::~TGDIImageCache() = default;

void TGDIImageCache::SetCapacity(int value) {
    capacity_ = std::max(0, value);
    if (entries_.size() > size_t(capacity_)) entries_.resize(size_t(capacity_));
}

// The cache is searched before the disk, so a cached image is returned even if its file has since
// changed or gone. Failures are not stored, and the next request tries the file again. The shared
// pointer keeps an image alive for its holder after the cache drops it.
std::shared_ptr<const QImage> TGDIImageCache::GetImage(const std::string& fileName) {
    std::string name = fileName;
    // The directory of fileName is replaced by Folder, and the joined path is the cache key, so
    // after a change of Folder the same file name is looked up anew.
    if (UseFolder) name = (std::filesystem::path(Folder) / std::filesystem::path(fileName).filename()).string();
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& e) { return SameNameIgnoringCase(e.Name, name); });
    if (found != entries_.end()) {
        Entry e = std::move(*found);
        entries_.erase(found);
        entries_.insert(entries_.begin(), std::move(e));
        return entries_.front().Image;
    }
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no file instead of raising an
    // exception.
    if (name.empty() || !std::filesystem::is_regular_file(NativePath(name), ec)) return nullptr;
    auto image = std::make_shared<QImage>(QString::fromStdString(NativePath(name)));
    if (image->isNull()) return nullptr;
    if (capacity_ <= 0) return image;
    if (entries_.size() < size_t(capacity_)) entries_.insert(entries_.begin(), Entry{name, image});
    else entries_.back() = Entry{name, image};
    return image;
}

// ---- graphics

TGDIPGraphics::TGDIPGraphics(QPaintDevice* device, bool forPrinter)
    : device_(device), forPrinter_(forPrinter), painter_(std::make_unique<QPainter>()) {
    // Without a device, or when begin fails, the painter stays inactive and the drawing and
    // transform methods do nothing.
    if (device_) painter_->begin(device_);
}

TGDIPGraphics::~TGDIPGraphics() {
    if (painter_->isActive()) painter_->end();
}

bool TGDIPGraphics::Active() const { return painter_->isActive(); }

void TGDIPGraphics::SetTextAntiAlias(bool on) {
    if (Active()) painter_->setRenderHint(QPainter::TextAntialiasing, on);
}

void TGDIPGraphics::SetClip(const TRect& r) {
    if (!Active()) return;
    if (r.Right <= r.Left || r.Bottom <= r.Top) {
        painter_->setClipping(false);
        return;
    }
    // The transform is lifted while the clip is set, so the rectangle is in device pixels, and put
    // back afterwards. Right and Bottom are exclusive: Left 10 and Right 30 cover columns 10 to
    // 29.
    const QTransform kept = painter_->worldTransform();
    painter_->resetTransform();
    painter_->setClipRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
    painter_->setWorldTransform(kept);
}

void TGDIPGraphics::SetSmoothing(bool on) {
    if (Active()) painter_->setRenderHint(QPainter::Antialiasing, on);
}

void TGDIPGraphics::ResetTransform() {
    if (Active()) painter_->resetTransform();
}

void TGDIPGraphics::ScaleTransform(double sx, double sy) {
    if (!Active()) return;
    QTransform t = painter_->worldTransform();
    // Qt multiplies points from the left, so the factor on the right acts last. After a shift by
    // 10, a scale by 2 takes 0 to 10 and then to 20; the painter's own scale call would give 10.
    t *= QTransform::fromScale(sx, sy);
    painter_->setWorldTransform(t);
}

void TGDIPGraphics::ScaleAt(double s, double x, double y) {
    if (!Active()) return;
    // Calls on r take effect on a point in reverse order: shift (x, y) to the origin, scale, shift
    // back. With x = 10 and s = 2, 15 goes to 5, 10 and then 20, while 10 stays put.
    QTransform r;
    r.translate(x, y);
    r.scale(s, s);
    r.translate(-x, -y);
    QTransform t = painter_->worldTransform();
    t *= r;
    painter_->setWorldTransform(t);
}

void TGDIPGraphics::RotateAt(double angleDegrees, double x, double y) {
    if (!Active()) return;
    // Counter-clockwise as seen on a y-down device is a negative turn.
    QTransform r;
    r.translate(x, y);
    // An angle of 90 about the origin takes (1, 0) to (0, -1), which is upwards on the device.
    r.rotate(-angleDegrees);
    r.translate(-x, -y);
    QTransform t = painter_->worldTransform();
    t *= r;
    painter_->setWorldTransform(t);
}

double TGDIPGraphics::DpiY() const { return device_ ? device_->logicalDpiY() : 96.0; }

void TGDIPGraphics::DrawString(const std::string& text, const TGDIPFont& font, const TGDIPBrush& brush, double x,
                               double y) {
    if (!Active() || text.empty()) return;
    const QFont& f = font.ToQFont(DpiY());
    // The painter's default font could equal f before ascent_ has been computed, so fontSet_
    // forces the first pass. Later calls with an equal font skip the costly change.
    if (!fontSet_ || !(painter_->font() == f)) {
        painter_->setFont(f);
        ascent_ = QFontMetricsF(f, device_).ascent();
        fontSet_ = true;
    }
    const QBrush b = brush.ToQBrush();
    // Qt paints text with the pen, so the brush is placed in one.
    if (painter_->pen().brush() != b) painter_->setPen(QPen(b, 0));
    // drawText takes the baseline, so the ascent is added to make y the top of the text.
    painter_->drawText(QPointF(x, y + ascent_), ToQString(text));
}

void TGDIPGraphics::MeasureString(const std::string& text, const TGDIPFont& font, double& width, double& height) {
    const QFontMetricsF m(font.ToQFont(DpiY()), device_);
    width = m.horizontalAdvance(ToQString(text));
    height = m.height();
}

void TGDIPGraphics::DrawMasked(const TBitmap32& symbol, const TBitmap32& mask, int x, int y) {
    if (!Active()) return;
    const int w = std::min(symbol.Width(), mask.Width()), h = std::min(symbol.Height(), mask.Height());
    if (w <= 0 || h <= 0) return;
    // Where the mask is clear, OR with a black symbol pixel changes nothing;
    // a coloured one there is ORed in by a second, additive-like pass.
    QImage inside(w, h, QImage::Format_ARGB32), outside(w, h, QImage::Format_ARGB32);
    bool anyOutside = false;
    for (int row = 0; row < h; ++row) {
        auto* in = reinterpret_cast<uint32_t*>(inside.scanLine(row));
        auto* out = reinterpret_cast<uint32_t*>(outside.scanLine(row));
        for (int col = 0; col < w; ++col) {
            // The symbol's own alpha is ignored: only the mask decides which pixels are drawn.
            const uint32_t p = symbol.Pixel(col, row) | 0xFF000000u;
            const bool selected = (mask.Pixel(col, row) & 0xFFFFFF) != 0;
            in[col] = selected ? p : 0;
            // Selected pixels are zero here, and OR with zero keeps what the first pass has just
            // drawn.
            out[col] = selected ? 0 : p;
            anyOutside = anyOutside || (!selected && (p & 0xFFFFFF) != 0);
        }
    }
    // With the transform reset, x and y are device pixels. The restore brings back both the
    // transform and the composition mode.
    painter_->save();
    painter_->resetTransform();
    painter_->drawImage(x, y, inside);
    if (anyOutside) {
        painter_->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        painter_->drawImage(x, y, outside);
    }
    painter_->restore();
}

// ---- the context

TQCGDIPContext::TQCGDIPContext() : images_(std::make_unique<TGDIImageCache>(ImageFolder())) {}

TQCGDIPContext::~TQCGDIPContext() = default;

// A reused graphics keeps its transform, clip, hints and printer flag as they were; forPrinter
// counts only when a new one is made.
TGDIPGraphics* TQCGDIPContext::GetGraphics(QPaintDevice* device, bool forPrinter) {
    if (Locked && graphics_) return graphics_.get();
    if (graphics_ && graphics_->Device() == device && graphics_->Active()) return graphics_.get();
    // The old painter must end before the new one begins, because Qt allows one active painter per
    // device. A null device therefore also releases the current one.
    graphics_.reset();
    if (!device) return nullptr;
    graphics_ = std::make_unique<TGDIPGraphics>(device, forPrinter);
    return graphics_.get();
}

TGDIPGraphics* TQCGDIPContext::GetGraphics(TBitmap32& bitmap, bool forPrinter) {
    return GetGraphics(&bitmap.Image(), forPrinter);
}

void TQCGDIPContext::ReleaseGraphics() { graphics_.reset(); }

TGDIPBrush* TQCGDIPContext::MakeBrush(std::unique_ptr<TGDIPBrush>& slot, TGDIPBrushClass brushClass,
                                      TGDIPColor color, bool clear, uint8_t hatchStyle) {
    if (slot && slot->Class == brushClass && (brushClass != gbcHatch || slot->Hatch == hatchStyle)) {
        if (brushClass == gbcSolid) slot->Color = clear ? 0 : color;
        return slot.get();
    }
    slot = std::make_unique<TGDIPBrush>();
    // A clear brush is solid whatever class was asked for, so a later request for a hatch finds
    // another class and builds a new brush.
    if (clear) {
        slot->Class = gbcSolid;
        slot->Color = 0;
    } else {
        slot->Class = brushClass;
        slot->Color = color;
        slot->Hatch = hatchStyle;
    }
    return slot.get();
}

TGDIPBrush* TQCGDIPContext::GetFillBrush(TGDIPBrushClass brushClass, TGDIPColor color, bool clear,
                                         uint8_t hatchStyle) {
    TGDIPBrush* b = MakeBrush(fillBrush_, brushClass, color, clear, hatchStyle);
    // The texture brush shares this slot, so its record no longer counts and the next texture
    // request builds the tile again.
    textureMade_ = false;
    FillNeedsBlending = !clear && (color >> 24) != 255;
    return b;
}

TGDIPBrush* TQCGDIPContext::GetTextBrush(TGDIPBrushClass brushClass, TGDIPColor color, bool clear,
                                         uint8_t hatchStyle) {
    return MakeBrush(textBrush_, brushClass, color, clear, hatchStyle);
}

TGDIPBrush* TQCGDIPContext::GetTextureBrush(const std::string& fileName, uint8_t opacity, uint8_t tolerance,
                                            TColor keyColor) {
    if (textureMade_ && fillBrush_ && fillBrush_->Class == gbcTexture && textureFile_ == fileName &&
        textureOpacity_ == opacity && textureKey_ == keyColor && textureTolerance_ == tolerance) {
        FillNeedsBlending = true;
        return fillBrush_.get();
    }
    std::shared_ptr<const QImage> source = images_->GetImage(fileName);
    // A missing image leaves the present fill brush, its record and FillNeedsBlending as they
    // were.
    if (!source) return nullptr;
    // The attributes are applied once to the tile: alpha times opacity / 255,
    // and the colour-key range made fully transparent.
    QImage tile = source->convertToFormat(QImage::Format_ARGB32);
    // The range is cut to 0 to 255: a key of 250 with tolerance 10 matches 240 to 255, and
    // tolerance 0 matches the exact value alone.
    auto low = [&](int c) { return std::max(0, c - int(tolerance)); };
    auto high = [&](int c) { return std::min(255, c + int(tolerance)); };
    const int r = ColorRed(keyColor), g = ColorGreen(keyColor), b = ColorBlue(keyColor);
    for (int y = 0; y < tile.height(); ++y) {
        // Asking for a writable line detaches the tile from the cached image, which therefore
        // keeps its own pixels.
        auto* row = reinterpret_cast<uint32_t*>(tile.scanLine(y));
        for (int x = 0; x < tile.width(); ++x) {
            const uint32_t p = row[x];
            const int pr = (p >> 16) & 255, pg = (p >> 8) & 255, pb = p & 255;
            if (pr >= low(r) && pr <= high(r) && pg >= low(g) && pg <= high(g) && pb >= low(b) && pb <= high(b)) {
                row[x] = 0;
                continue;
            }
            // Adding 127 rounds to the nearest value: alpha 200 at opacity 128 gives 25727 / 255 =
            // 100, and opacity 255 leaves alpha unchanged.
            const uint32_t a = ((p >> 24) * opacity + 127) / 255;
            row[x] = (a << 24) | (p & 0xFFFFFF);
        }
    }
    fillBrush_ = std::make_unique<TGDIPBrush>();
    fillBrush_->Class = gbcTexture;
    fillBrush_->Texture = std::make_shared<QImage>(std::move(tile));
    fillBrush_->Bounds = TRect{0, 0, source->width(), source->height()};
    // These values are the key for the reuse test at the top, so any new setting that alters the
    // tile must be stored here and compared there.
    textureMade_ = true;
    textureFile_ = fileName;
    textureOpacity_ = opacity;
    textureKey_ = keyColor;
    textureTolerance_ = tolerance;
    FillNeedsBlending = true;
    return fillBrush_.get();
}

// One pen object serves all requests, so a call also changes the pen an earlier caller still
// holds.
TGDIPPen* TQCGDIPContext::GetPen(TGDIPColor color, TGDIPDashStyle dashStyle, bool clear, double width) {
    if (!pen_) {
        pen_ = std::make_unique<TGDIPPen>();
        pen_->Color = color;
        pen_->Width = 1.0;
    }
    pen_->Color = color;
    pen_->Width = width;
    if (clear) pen_->Color = 0;
    else pen_->Dash = dashStyle;
    // An opaque dashed pen of width 1 gives false, of width 2 true; a translucent colour gives
    // true at any width.
    PenNeedsGDIPlus = !clear && ((color >> 24) != 255 || (dashStyle != gdsSolid && width > 1));
    return pen_.get();
}

// A pointer taken earlier from Font() ends here. Font() is null afterwards if neither the family
// nor Arial can be made.
void TQCGDIPContext::SetFont(const std::string& familyName, uint8_t style, TGDIPUnit unit, double size) {
    font_.reset();
    font_ = families_.GetFont(familyName, style, unit, size);
}

} // namespace platform
