#include "platform/gfx/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Polygon32.h"

namespace platform {

std::string TLogFont::Face() const { return std::string(FaceName, strnlen(FaceName, sizeof FaceName)); }

void TLogFont::SetFace(const std::string& name) {
    std::memset(FaceName, 0, sizeof FaceName);
    std::memcpy(FaceName, name.data(), std::min(name.size(), sizeof FaceName - 1));
}

bool operator==(const TLogFont& a, const TLogFont& b) {
    return a.Height == b.Height && a.Width == b.Width && a.Escapement == b.Escapement &&
           a.Orientation == b.Orientation && a.Weight == b.Weight && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.StrikeOut == b.StrikeOut && a.CharSet == b.CharSet &&
           a.OutPrecision == b.OutPrecision && a.ClipPrecision == b.ClipPrecision && a.Quality == b.Quality &&
           a.PitchAndFamily == b.PitchAndFamily && std::memcmp(a.FaceName, b.FaceName, sizeof a.FaceName) == 0;
}

static_assert(sizeof(TLogFont) == 60, "the logical font record is 60 bytes");

namespace {

// The Windows faces the program names and their metric-compatible (or
// nearest) substitutes from fonts-liberation2, pinned so that no machine's
// own choice changes the measures.
struct Pin {
    const char* Name;
    const char* Face;
};
constexpr Pin kPinned[] = {
    {"Arial", "Liberation Sans"},        {"Helvetica", "Liberation Sans"},   {"Verdana", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},       {"MS Sans Serif", "Liberation Sans"}, {"Microsoft Sans Serif", "Liberation Sans"},
    {"Segoe UI", "Liberation Sans"},     {"Arial Narrow", "Liberation Sans Narrow"},
    {"Times New Roman", "Liberation Serif"}, {"Times", "Liberation Serif"}, {"Georgia", "Liberation Serif"},
    {"MS Serif", "Liberation Serif"},    {"Courier New", "Liberation Mono"}, {"Courier", "Liberation Mono"},
    {"Consolas", "Liberation Mono"},     {"Lucida Console", "Liberation Mono"},
};

bool SameName(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Windows-1252 bytes as characters.
const std::array<char16_t, 256>& Unicode1252() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const QString s = QString::fromUtf8(Cp1252ToUtf8(std::string(1, static_cast<char>(c))));
            t[static_cast<size_t>(c)] = s.isEmpty() ? u'?' : s.at(0).unicode();
        }
        return t;
    }();
    return table;
}

bool Antialiased(uint8_t quality) { return quality == fqAntialiased || quality == fqClearType || quality == 6; }

// A character turned by the font's escapement, as an alpha mask placed
// relative to the pen position (the top-left corner of its cell).
struct Glyph {
    int Advance = 0;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Alpha;
};

// The characters rendered so far, by font record and character, shared by
// every font made from an equal record: labels turned each their own way
// make a font per call, and more font records than the canvas's font list
// keeps come and go; neither renders a character twice while it is kept
// here. Past kGlyphStoreBytes of masks the store starts afresh (fonts keep
// the characters they hold), so a map of endless sizes and angles costs
// rendering time, never unbounded memory.
constexpr size_t kGlyphStoreBytes = size_t(32) << 20;

class GlyphStore {
public:
    static GlyphStore& Instance() {
        static GlyphStore store;
        return store;
    }
    std::shared_ptr<const Glyph> Find(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = glyphs_.find(key);
        return it == glyphs_.end() ? nullptr : it->second;
    }
    void Keep(const std::string& key, const std::shared_ptr<const Glyph>& glyph) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++rendered_;
        const size_t cost = glyph->Alpha.size() + key.size() + 128;
        if (bytes_ + cost > kGlyphStoreBytes) {
            glyphs_.clear();
            bytes_ = 0;
        }
        if (glyphs_.emplace(key, glyph).second) bytes_ += cost;
    }
    uint64_t Rendered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return rendered_;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Glyph>> glyphs_;
    size_t bytes_ = 0;
    uint64_t rendered_ = 0;
};

} // namespace

namespace {

// A character of a text: a Windows-1252 byte (0..255) or, for a letter that
// 1252 lacks, its code point (from 0x100 on).
using TCharKey = uint32_t;

// The character at text[i] and the bytes it takes.
TCharKey CharKeyAt(const std::string& text, size_t i, size_t& size) {
    size = platform::LetterSize(text, i);
    if (size <= 1) return static_cast<unsigned char>(text[i]);
    const char32_t cp = platform::LetterAt(text, i);
    return cp < 0x100 ? static_cast<unsigned char>(text[i]) : static_cast<TCharKey>(cp);
}

QString CharText(TCharKey c) {
    if (c < 0x100) return QString(QChar(Unicode1252()[c]));
    const char32_t cp = c;
    return QString::fromUcs4(&cp, 1);
}

} // namespace

class TFontHandle {
public:
    explicit TFontHandle(const TLogFont& record);

    int Advance(TCharKey c) {
        int& a = c < 0x100 ? advances_[c] : wideAdvances_.try_emplace(c, -1).first->second;
        if (a < 0) a = metrics_.horizontalAdvance(CharText(c));
        return a;
    }
    // Where the turned character can put ink, relative to the pen: from its
    // outline and its cell, with a margin; measured without drawing.
    struct InkBox {
        bool Made = false;
        int Left = 0, Top = 0, Right = 0, Bottom = 0; // right and bottom exclusive
    };
    const InkBox& BoxOf(TCharKey c);
    const Glyph& GlyphOf(TCharKey c);

    TLogFont Record;
    QFont Font;
    int Ascent = 0, Descent = 0, CellHeight = 0;
    double Cos = 1.0, Sin = 0.0;
    bool AA = false;

private:
    QFontMetrics metrics_;
    std::shared_ptr<const Glyph> Render(TCharKey c);

    // What the font has drawn: made when it first draws. A map's text
    // cache makes a font for every size and angle and draws with few of
    // them; each made its 9 KB here at once before.
    struct Drawn {
        std::array<InkBox, 256> Boxes;
        std::array<std::shared_ptr<const Glyph>, 256> Glyphs;
        std::unordered_map<TCharKey, InkBox> WideBoxes;
        std::unordered_map<TCharKey, std::shared_ptr<const Glyph>> WideGlyphs;
    };
    Drawn& DrawnChars() {
        if (!drawn_) drawn_ = std::make_unique<Drawn>();
        return *drawn_;
    }

    std::array<int, 256> advances_;
    std::unordered_map<TCharKey, int> wideAdvances_;
    std::unique_ptr<Drawn> drawn_;
};

namespace {

QFont MakeQFont(const TLogFont& r) {
    QFont f(QString::fromStdString(Cp1252ToUtf8(SubstituteFontFace(r.Face()))));
    f.setPixelSize(r.Height < 0 ? std::max(1, -r.Height) : r.Height > 0 ? r.Height : 12);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(r.Weight <= 0 ? 400 : r.Weight, 100, 900)));
    f.setItalic(r.Italic != 0);
    f.setUnderline(r.Underline != 0);
    f.setStrikeOut(r.StrikeOut != 0);
    f.setKerning(false);
    f.setStyleStrategy(Antialiased(r.Quality) ? QFont::PreferAntialias : QFont::NoAntialias);
    if (r.Height > 0) {
        // A positive height is the cell's: scale the character size to it.
        const int cell = QFontMetrics(f).height();
        if (cell > 0) f.setPixelSize(std::max(1, static_cast<int>(std::lround(double(r.Height) * r.Height / cell))));
    }
    return f;
}

} // namespace

TFontHandle::TFontHandle(const TLogFont& record)
    : Record(record), Font(MakeQFont(record)), AA(Antialiased(record.Quality)), metrics_(Font) {
    Ascent = metrics_.ascent();
    Descent = metrics_.descent();
    CellHeight = metrics_.height();
    const double a = record.Escapement / 10.0 * std::numbers::pi / 180.0;
    Cos = std::cos(a);
    Sin = std::sin(a);
    advances_.fill(-1);
}

const Glyph& TFontHandle::GlyphOf(TCharKey c) {
    Drawn& drawn = DrawnChars();
    std::shared_ptr<const Glyph>& held = c < 0x100 ? drawn.Glyphs[c] : drawn.WideGlyphs[c];
    if (held) return *held;
    std::string key(reinterpret_cast<const char*>(&Record), sizeof Record);
    // One byte for a 1252 character, four for a wider one: the lengths differ.
    if (c < 0x100)
        key.push_back(static_cast<char>(c));
    else
        key.append(reinterpret_cast<const char*>(&c), sizeof c);
    GlyphStore& store = GlyphStore::Instance();
    held = store.Find(key);
    if (!held) {
        held = Render(c);
        store.Keep(key, held);
    }
    return *held;
}

const TFontHandle::InkBox& TFontHandle::BoxOf(TCharKey c) {
    Drawn& drawn = DrawnChars();
    InkBox& box = c < 0x100 ? drawn.Boxes[c] : drawn.WideBoxes[c];
    if (box.Made) return box;
    box.Made = true;
    // The outline and the cell (underline and strike-out lines span the
    // cell), turned, with a margin for hinting and the blended edge.
    QTransform turn;
    turn.rotate(-Record.Escapement / 10.0);
    QPainterPath outline;
    outline.addText(QPointF(0, Ascent), Font, CharText(c));
    QPainterPath cell;
    cell.addRect(QRectF(0, 0, std::max(Advance(c), 1), std::max(CellHeight, 1)));
    const QRectF ink = turn.map(outline).boundingRect().united(turn.map(cell).boundingRect());
    const int margin = 3 + Font.pixelSize() / 16;
    box.Left = static_cast<int>(std::floor(ink.left())) - margin;
    box.Top = static_cast<int>(std::floor(ink.top())) - margin;
    box.Right = static_cast<int>(std::ceil(ink.right())) + margin;
    box.Bottom = static_cast<int>(std::ceil(ink.bottom())) + margin;
    return box;
}

std::shared_ptr<const Glyph> TFontHandle::Render(TCharKey c) {
    auto g = std::make_shared<Glyph>();
    g->Advance = Advance(c);
    const QString s = CharText(c);
    // Drawn into an image of the character's ink box only: the work is that
    // of the character's own size.
    const InkBox& box = BoxOf(c);
    const int x0 = box.Left, y0 = box.Top;
    const int width = box.Right - box.Left, height = box.Bottom - box.Top;
    if (width <= 0 || height <= 0) return g;
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return g;
    img.fill(0u);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, AA);
        p.setRenderHint(QPainter::TextAntialiasing, AA);
        p.setFont(Font);
        p.setPen(Qt::white);
        p.translate(-x0, -y0);
        // Qt turns clockwise with y down; the escapement turns counter-clockwise.
        p.rotate(-Record.Escapement / 10.0);
        // Qt anchors text at the baseline; the cell's top-left is the pen.
        p.drawText(QPointF(0, Ascent), s);
    }
    int l = width, t = height, r = -1, b = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (row[x] >> 24) {
                l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
            }
    }
    if (r < 0) return g;
    g->Left = l + x0;
    g->Top = t + y0;
    g->Width = r - l + 1;
    g->Height = b - t + 1;
    g->Alpha.resize(static_cast<size_t>(g->Width) * g->Height);
    for (int y = 0; y < g->Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(t + y));
        for (int x = 0; x < g->Width; ++x) g->Alpha[static_cast<size_t>(y) * g->Width + x] = uint8_t(row[l + x] >> 24);
    }
    return g;
}

uint64_t RenderedGlyphCount() { return GlyphStore::Instance().Rendered(); }

std::string SubstituteFontFace(const std::string& name) {
    for (const Pin& p : kPinned)
        if (SameName(name, p.Name)) return p.Face;
    return name.empty() ? std::string("Liberation Sans") : name;
}

void PinWindowFontFaces() {
    for (const Pin& p : kPinned) QFont::insertSubstitution(QString::fromLatin1(p.Name), QString::fromLatin1(p.Face));
}

TLogFont LogFontOf(const TFont& font, int pixelsPerInch) {
    TLogFont r;
    r.Height = -static_cast<int32_t>(std::lround(font.Size * (pixelsPerInch > 0 ? pixelsPerInch : 96) / 72.0));
    r.Weight = font.Bold ? 700 : 400;
    r.Italic = font.Italic ? 1 : 0;
    r.SetFace(font.Name);
    return r;
}

TLogFont LogFontOf(const TCanvas& canvas) { return LogFontOf(canvas.Font, canvas.PixelsPerInch); }

TFontHandle* CreateFontHandle(const TLogFont& font) {
    try {
        return new TFontHandle(font);
    } catch (...) {
        return nullptr;
    }
}

void FreeFontHandle(TFontHandle* font) { delete font; }

const TLogFont& FontHandleRecord(const TFontHandle* font) { return font->Record; }

std::string FontHandleFamily(const TFontHandle* font) { return QFontInfo(font->Font).family().toStdString(); }

int FontTextWidth(TFontHandle* font, const std::string& text) {
    if (!font) return 0;
    int w = 0;
    for (size_t i = 0, size = 1; i < text.size(); i += size) w += font->Advance(CharKeyAt(text, i, size));
    return w;
}

int FontTextHeight(TFontHandle* font) { return font ? font->CellHeight : 0; }

namespace {

// The canvas fonts made lately, by their records; dropped with the
// application (fonts cannot outlive it).
struct CanvasFonts {
    std::vector<std::pair<TLogFont, std::unique_ptr<TFontHandle>>> Entries;
};
CanvasFonts* gCanvasFonts = nullptr;

void DropCanvasFonts() {
    delete gCanvasFonts;
    gCanvasFonts = nullptr;
}

TFontHandle* CanvasFont(TCanvas& canvas) {
    if (!gCanvasFonts) {
        gCanvasFonts = new CanvasFonts;
        qAddPostRoutine(DropCanvasFonts);
    }
    const TLogFont record = LogFontOf(canvas);
    auto& e = gCanvasFonts->Entries;
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].first == record) {
            if (i > 0) std::rotate(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(i), e.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return e.front().second.get();
        }
    constexpr size_t kKept = 24;
    if (e.size() >= kKept) e.pop_back();
    e.emplace(e.begin(), record, std::unique_ptr<TFontHandle>(CreateFontHandle(record)));
    return e.front().second.get();
}

void WriteText(TCanvas& canvas, TFontHandle* font, int x, int y, const std::string& text, const TRect* clip) {
    if (!font || text.empty()) return;
    TBitmap32& bmp = canvas.Target();
    if (bmp.Empty()) return;
    TRect box{0, 0, bmp.Width(), bmp.Height()};
    if (clip) {
        box.Left = std::max(box.Left, clip->Left);
        box.Top = std::max(box.Top, clip->Top);
        box.Right = std::min(box.Right, clip->Right);
        box.Bottom = std::min(box.Bottom, clip->Bottom);
        if (box.Left >= box.Right || box.Top >= box.Bottom) return;
    }
    if (canvas.Brush.Style == bsSolid && !canvas.Brush.Bitmap) {
        // The text's cell, turned with it.
        const double w = FontTextWidth(font, text), h = font->CellHeight;
        const TColor32 back = Color32(ColorToRGB(canvas.Brush.Color));
        if (font->Record.Escapement == 0) {
            for (int py = std::max(y, box.Top); py < std::min<long>(y + long(h), box.Bottom); ++py)
                for (int px = std::max(x, box.Left); px < std::min<long>(x + long(w), box.Right); ++px)
                    bmp.SetPixel(px, py, back);
        } else {
            auto corner = [&](double dx, double dy) {
                return TFixedPoint{static_cast<TFixed>(std::lround((x + dx * font->Cos + dy * font->Sin) * 65536.0)),
                                   static_cast<TFixed>(std::lround((y - dx * font->Sin + dy * font->Cos) * 65536.0))};
            };
            const TFixedPoint cell[4] = {corner(0, 0), corner(w, 0), corner(w, h), corner(0, h)};
            PolygonFill32(bmp, cell, 4, back);
        }
    }
    const TColor32 colour = Color32(ColorToRGB(canvas.Font.Color));
    // The rows are taken once: box lies inside the bitmap, so each glyph's
    // clipped rows are written straight through them.
    TColor32* const bits = bmp.Bits();
    const ptrdiff_t stride = bmp.Stride();
    double along = 0.0;
    for (size_t i = 0, size = 1; i < text.size(); i += size) {
        const TCharKey c = CharKeyAt(text, i, size);
        const int penX = static_cast<int>(std::lround(x + along * font->Cos));
        const int penY = static_cast<int>(std::lround(y - along * font->Sin));
        // A character that cannot reach the target is not drawn at all.
        const TFontHandle::InkBox& ink = font->BoxOf(c);
        if (penX + ink.Right <= box.Left || penX + ink.Left >= box.Right || penY + ink.Bottom <= box.Top ||
            penY + ink.Top >= box.Bottom) {
            along += font->Advance(c);
            continue;
        }
        const Glyph& g = font->GlyphOf(c);
        const int ox = penX + g.Left;
        const int oy = penY + g.Top;
        along += g.Advance;
        const int x0 = std::max(ox, box.Left), x1 = std::min(ox + g.Width, box.Right);
        const int y0 = std::max(oy, box.Top), y1 = std::min(oy + g.Height, box.Bottom);
        for (int py = y0; py < y1; ++py) {
            const uint8_t* row = g.Alpha.data() + static_cast<size_t>(py - oy) * g.Width;
            TColor32* const out = bits + py * stride;
            for (int px = x0; px < x1; ++px) {
                const uint8_t a = row[px - ox];
                if (font->AA) {
                    if (a) out[px] = BlendPixel(colour, out[px], a);
                } else if (a >= 128) {
                    out[px] = colour;
                }
            }
        }
    }
}

} // namespace

int CanvasTextWidth(TCanvas& canvas, const std::string& text) { return FontTextWidth(CanvasFont(canvas), text); }

int CanvasTextHeight(TCanvas& canvas, const std::string&) { return FontTextHeight(CanvasFont(canvas)); }

void CanvasTextOut(TCanvas& canvas, int x, int y, const std::string& text) {
    WriteText(canvas, CanvasFont(canvas), x, y, text, nullptr);
}

void CanvasTextRect(TCanvas& canvas, const TRect& clip, int x, int y, const std::string& text) {
    WriteText(canvas, CanvasFont(canvas), x, y, text, &clip);
}

void CanvasTextOutWith(TCanvas& canvas, TFontHandle* font, int x, int y, const std::string& text) {
    WriteText(canvas, font, x, y, text, nullptr);
}

} // namespace platform
