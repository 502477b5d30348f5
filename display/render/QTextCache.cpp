#include "display/render/QTextCache.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "foundation/base/QMath.h"
#include "platform/core/Letters.h"
#include "platform/gfx/Canvas.h"

using platform::TCanvas;
using platform::TFontHandle;
using platform::TLogFont;

// ---- rotated fonts ----------------------------------------------------------

void ResetRotatedFontSet(RotatedFontSet& set)
{
    set.Step = 0;
    set.Count = 0;
    std::fill(std::begin(set.Fonts), std::end(set.Fonts), nullptr);
}

void FreeRotatedFontSet(RotatedFontSet& set)
{
    for (TFontHandle*& f : set.Fonts) {
        platform::FreeFontHandle(f);
        f = nullptr;
    }
    ResetRotatedFontSet(set);
}

void CreateRotatedFontSet(TLogFont& record, RotatedFontSet& set, int32_t step, bool freeFirst)
{
    if (freeFirst) FreeRotatedFontSet(set);
    set.Step = std::clamp(step, 1, 360);
    for (int32_t d = 0; d < 360 && set.Count < 360; d += set.Step) {
        record.Escapement = d * 10;
        set.Fonts[set.Count++] = platform::CreateFontHandle(record);
    }
}

// ---- size tables and the cache ----------------------------------------------

void ResetSizeTable(TextSizeTable& table, bool alsoFonts)
{
    std::fill(std::begin(table.Widths), std::end(table.Widths), uint16_t(0));
    table.Height = 0;
    if (alsoFonts) ResetRotatedFontSet(table.Rotated);
}

void FreeSizeTable(TextSizeTable& table)
{
    FreeRotatedFontSet(table.Rotated);
    ResetSizeTable(table, false);
}

void BuildSizeTable(TextSizeTable& table, int32_t rotationStep, TCanvas& canvas)
{
    FreeSizeTable(table);
    for (int c = 32; c <= 127; ++c) {
        const int w = platform::CanvasTextWidth(canvas, std::string(1, static_cast<char>(c)));
        table.Widths[c - 32] = static_cast<uint16_t>(std::clamp(w, 0, 65535));
    }
    table.Height = platform::CanvasTextHeight(canvas, "0");
    table.FontDescription = platform::LogFontOf(canvas);
    CreateRotatedFontSet(table.FontDescription, table.Rotated, rotationStep, true);
}

TextSizeCache::~TextSizeCache() { FreeTextCache(*this); }

void ResetTextCache(TextSizeCache& cache)
{
    cache.FirstSize = 0;
    cache.SizeStep = 1;
    cache.SizeCount = 0;
    for (TextSizeTable& t : cache.Tables) ResetSizeTable(t, true);
}

void FreeTextCache(TextSizeCache& cache)
{
    for (TextSizeTable& t : cache.Tables) FreeSizeTable(t);
    ResetTextCache(cache);
}

void BuildTextCache(TextSizeCache& cache, int32_t firstSize, int32_t sizeStep, int32_t boldAbove, TCanvas& canvas,
                    int32_t rotationStep, int32_t sizeCount)
{
    FreeTextCache(cache);
    cache.BaseFontDescription = platform::LogFontOf(canvas);
    cache.SizeCount = std::clamp(sizeCount, 1, 15);
    cache.FirstSize = std::clamp(firstSize, 4, 255);
    cache.SizeStep = std::clamp(sizeStep, 1, 100);
    for (int32_t i = 1; i <= cache.SizeCount; ++i) {
        const int32_t s = cache.FirstSize + (i - 1) * cache.SizeStep;
        canvas.Font.Size = s;
        if (boldAbove >= s)
            canvas.Font.Bold = false;
        else if (boldAbove > 0)
            canvas.Font.Bold = true;
        BuildSizeTable(cache.Tables[i - 1], rotationStep, canvas);
    }
}

int32_t TextCacheSizeIndex(const TextSizeCache& cache, int32_t size)
{
    if (cache.SizeCount <= 0) return 0;
    const int32_t step = std::max(cache.SizeStep, 1);
    return std::clamp((size - cache.FirstSize) / step + 1, 1, cache.SizeCount);
}

namespace {

int32_t TableCharWidth(const TextSizeTable& table, unsigned char c)
{
    return table.Widths[std::clamp<int>(c, 32, 127) - 32];
}

} // namespace

int32_t TableTextWidth(const TextSizeTable& table, const std::string& text, int32_t spacing)
{
    int64_t w = 0;
    // A letter beyond 1252 is one character, measured as the other non-ASCII ones.
    for (size_t i = 0; i < text.size(); i += platform::LetterSize(text, i))
        w += TableCharWidth(table, static_cast<unsigned char>(text[i])) + spacing;
    return static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

// ---- text output ----------------------------------------------------------------

void TextOutRotated(TCanvas& canvas, int32_t x, int32_t y, bool antiAliased, double angle, const std::string& text)
{
    if (text.empty()) return;
    if (angle == 0) {
        platform::CanvasTextOut(canvas, x, y, text);
        return;
    }
    TLogFont record = platform::LogFontOf(canvas);
    record.Escapement = std::isfinite(angle) ? RoundNearest(angle * 10.0) : 0;
    if (antiAliased) record.Quality = platform::fqAntialiased;
    TFontHandle* font = platform::CreateFontHandle(record);
    if (!font) return;
    platform::CanvasTextOutWith(canvas, font, x, y, text);
    platform::FreeFontHandle(font);
}

void TextOutRotatedCached(TCanvas& canvas, int32_t x, int32_t y, const RotatedFontSet* set, double angle,
                          const std::string& text)
{
    if (text.empty()) return;
    if (set && set->Step > 0 && set->Count > 0 && std::isfinite(angle)) {
        const int32_t k = std::clamp(RoundNearest(NormalizeDegrees(angle) / set->Step), 0, set->Count - 1);
        if (TFontHandle* font = set->Fonts[k]) {
            platform::CanvasTextOutWith(canvas, font, x, y, text);
            return;
        }
    }
    TextOutRotated(canvas, x, y, false, angle, text);
}

// ---- text along a path ---------------------------------------------------------

namespace {

struct Segment {
    double Length, Cos, Sin;
    int32_t Angle;
};

} // namespace

bool LayoutTextOnPath(TextPathLayout& layout, const TPoint* points, int32_t count)
{
    if (layout.CharCount == 0 || count <= 1 || !points) return false;
    const int n = std::min<int>(layout.CharCount, kMaxPathChars);
    double textLength = double(layout.Spacing) * (n - 1);
    for (int k = 0; k < n; ++k) textLength += layout.Chars[k].Width;

    std::vector<Segment> segs(static_cast<size_t>(count - 1));
    double pathLength = 0;
    for (int32_t i = 1; i < count; ++i) {
        const double dx = double(points[i].X) - points[i - 1].X, dy = double(points[i].Y) - points[i - 1].Y;
        Segment& s = segs[static_cast<size_t>(i - 1)];
        s.Length = std::hypot(dx, dy);
        // The direction as seen on the screen (y down), in whole degrees.
        s.Angle = RoundNearest(NormalizeDegrees(std::atan2(dy, dx) * 180.0 / std::numbers::pi));
        const double a = s.Angle * std::numbers::pi / 180.0;
        s.Cos = std::cos(a);
        s.Sin = std::sin(a);
        pathLength += s.Length;
    }
    double m = (pathLength - textLength - 4.0 * layout.Spacing) * layout.Align + 2.0 * layout.Spacing;
    if (!std::isfinite(m) || !std::isfinite(pathLength)) return false;

    size_t seg = 0;
    double segStart = 0;
    const auto walk = [&] {
        while (segStart + segs[seg].Length <= m && seg + 1 < segs.size()) {
            segStart += segs[seg].Length;
            ++seg;
        }
    };
    for (int k = 0; k < n; ++k) {
        walk();
        TextPathChar& c = layout.Chars[k];
        if (m < 0 || m > pathLength) {
            c.X = c.Y = -1;
        } else {
            const double along = m - segStart;
            c.X = RoundNearest(points[seg].X + along * segs[seg].Cos);
            c.Y = RoundNearest(points[seg].Y + along * segs[seg].Sin);
        }
        c.Angle = static_cast<uint16_t>(RoundNearest(NormalizeDegrees(segs[seg].Angle + 90.0)));
        m += c.Width + layout.Spacing;
    }
    return true;
}

bool LayoutTextOnPathUpright(TextPathLayout& layout, TPoint* points, int32_t count, bool mayFlip)
{
    if (!LayoutTextOnPath(layout, points, count)) return false;
    const int n = std::min<int>(layout.CharCount, kMaxPathChars);
    if (mayFlip) {
        double sum = 0;
        for (int k = 0; k < n; ++k) sum += layout.Chars[k].Angle;
        if (RoundNearest(sum / n) > 180) {
            // Runs to the left: laid out on the reversed path to read left to right.
            std::reverse(points, points + count);
            const bool ok = LayoutTextOnPath(layout, points, count);
            std::reverse(points, points + count);
            if (!ok) return false;
        }
    }
    for (int k = 0; k < n; ++k) {
        TextPathChar& c = layout.Chars[k];
        if (c.X == -1 && c.Y == -1) continue;
        const double half = c.Width / 2.0, lift = layout.TextHeight * layout.Offset;
        const double e = std::sqrt(half * half + lift * lift);
        const double f = c.Angle * std::numbers::pi / 180.0;
        const double x = c.X - std::cos(f) * e, y = c.Y - std::sin(f) * e;
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        c.X = RoundNearest(x);
        c.Y = RoundNearest(y);
        c.Angle = static_cast<uint16_t>(RoundNearest(360.0 - NormalizeDegrees(c.Angle - 90.0)));
    }
    return true;
}

bool DrawTextAlongPath(TCanvas& canvas, const std::string& text, int32_t spacing, const TextSizeTable* table,
                       int32_t count, TPoint* points, double offset, double align)
{
    if (count <= 0 || text.empty() || !points) return false;
    try {
        auto layout = std::make_unique<TextPathLayout>();
        layout->Align = align;
        layout->Offset = offset;
        layout->Spacing = static_cast<uint16_t>(std::clamp(spacing, 0, 65535));
        layout->TextHeight = table ? table->Height : platform::CanvasTextHeight(canvas, "0");
        // Letter by letter: a letter beyond 1252 is placed and turned whole.
        int n = 0;
        for (size_t i = 0; i < text.size() && n < kMaxPathChars; ++n) {
            const size_t size = platform::LetterSize(text, i);
            TextPathChar& pc = layout->Chars[n];
            pc.Char = static_cast<unsigned char>(text[i]);
            pc.Size = static_cast<uint8_t>(size);
            pc.Offset = static_cast<uint32_t>(i);
            const int w = table ? TableCharWidth(*table, pc.Char) : platform::CanvasTextWidth(canvas, text.substr(i, size));
            pc.Width = static_cast<int16_t>(std::clamp(w, 0, 32767));
            i += size;
        }
        layout->CharCount = static_cast<uint16_t>(n);
        if (!LayoutTextOnPathUpright(*layout, points, count, true)) return false;
        for (int k = 0; k < n; ++k) {
            const TextPathChar& c = layout->Chars[k];
            if (c.X == -1 && c.Y == -1) continue;
            TextOutRotatedCached(canvas, c.X, c.Y, table ? &table->Rotated : nullptr, c.Angle,
                                 text.substr(c.Offset, c.Size));
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool DrawTextAlongPathFitted(TCanvas& canvas, int32_t minSize, int32_t size, bool shrink, const TextSizeCache* cache,
                             int32_t count, TPoint* points, int32_t spacing, double offset, double align,
                             const std::string& text)
{
    const int savedSize = canvas.Font.Size;
    bool result = false;
    try {
        double pathLength = 0;
        for (int32_t i = 1; points && i < count; ++i)
            pathLength += std::hypot(double(points[i].X) - points[i - 1].X, double(points[i].Y) - points[i - 1].Y);
        bool fits = false;
        const TextSizeTable* chosen = nullptr;
        if (cache && cache->SizeCount > 0) {
            int32_t t = TextCacheSizeIndex(*cache, size);
            const auto widthAt = [&](int32_t index) { return TableTextWidth(cache->Tables[index - 1], text, spacing); };
            fits = pathLength >= widthAt(t);
            if (!fits && shrink) {
                const int32_t m = TextCacheSizeIndex(*cache, minSize);
                if (pathLength >= widthAt(m)) {
                    int32_t pick = t - 1;
                    for (int32_t i = m + 1; i <= t - 1; ++i)
                        if (widthAt(i) > pathLength) {
                            pick = i - 1;
                            break;
                        }
                    t = std::max<int32_t>(pick, 1);
                    fits = true;
                }
            }
            if (fits) chosen = &cache->Tables[t - 1];
        } else {
            const auto fitsAt = [&](int32_t s) {
                canvas.Font.Size = s;
                return pathLength >= double(platform::CanvasTextWidth(canvas, text)) + double(spacing) * text.size();
            };
            fits = fitsAt(size);
            if (!fits && shrink && fitsAt(minSize)) {
                // The largest size that fits, between MinSize and Size - 1.
                int32_t lo = minSize, hi = size - 1;
                while (lo < hi) {
                    const int32_t mid = lo + (hi - lo + 1) / 2;
                    if (fitsAt(mid))
                        lo = mid;
                    else
                        hi = mid - 1;
                }
                canvas.Font.Size = lo;
                fits = true;
            }
        }
        if (fits) result = DrawTextAlongPath(canvas, text, spacing, chosen, count, points, offset, align);
    } catch (...) {
        result = false;
    }
    canvas.Font.Size = savedSize;
    return result;
}
