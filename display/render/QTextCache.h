#pragma once
// Text painting caches: for a run of font sizes, the widths of the printable
// characters measured once and fonts turned in fixed angle steps made once,
// so that labels pick a size and an angle instead of making a font each.
// Also rotated text output with and without the cache, and text laid along a
// polyline (each character placed and turned on its own segment).
//
// Angles are in degrees, counter-clockwise as seen on the screen; a turned
// text turns about its top-left corner. Characters outside 32 .. 127 are
// measured as the nearest of those.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"
#include "platform/gfx/Text.h"

namespace platform {
class TCanvas;
}

// Fonts turned by K * Step degrees, K = 0 .. Count - 1.
struct RotatedFontSet {
    int32_t Step = 0;
    int32_t Count = 0;
    platform::TFontHandle* Fonts[360] = {};
};

// Step and count 0 and every entry null: the fonts are forgotten, not freed.
void ResetRotatedFontSet(RotatedFontSet& set);
// Frees every font, then resets the set (also when freeing raises).
void FreeRotatedFontSet(RotatedFontSet& set);
// Step clamped to 1 .. 360; one font per step below 360 degrees. The record
// is left with the last escapement. A font that cannot be made stays null.
void CreateRotatedFontSet(platform::TLogFont& record, RotatedFontSet& set, int32_t step, bool freeFirst);

struct TextSizeTable {
    platform::TLogFont FontDescription;
    uint16_t Widths[96] = {};   // characters 32 .. 127
    int32_t Height = 0;         // of the text "0"
    RotatedFontSet Rotated;
};

void ResetSizeTable(TextSizeTable& table, bool alsoFonts);
void FreeSizeTable(TextSizeTable& table);
// Measures with the canvas's font and makes its turned fonts.
void BuildSizeTable(TextSizeTable& table, int32_t rotationStep, platform::TCanvas& canvas);

struct TextSizeCache {
    TextSizeCache() = default;
    // The fonts go with the cache.
    ~TextSizeCache();
    TextSizeCache(const TextSizeCache&) = delete;
    TextSizeCache& operator=(const TextSizeCache&) = delete;

    platform::TLogFont BaseFontDescription;
    int32_t FirstSize = 0;   // 4 .. 255 when built
    int32_t SizeStep = 1;    // 1 .. 100
    int32_t SizeCount = 0;   // 1 .. 15 when built
    TextSizeTable Tables[15];
};

// The map view's cache: referenced by the render context.
class TQTextCache : public TextSizeCache {};

void ResetTextCache(TextSizeCache& cache);
void FreeTextCache(TextSizeCache& cache);
// Sizes FirstSize + (I - 1) * SizeStep in points for I = 1 .. SizeCount, not
// bold up to BoldAbove and bold above it (BoldAbove <= 0 leaves the style);
// the canvas keeps the last size and style.
void BuildTextCache(TextSizeCache& cache, int32_t firstSize, int32_t sizeStep, int32_t boldAbove,
                    platform::TCanvas& canvas, int32_t rotationStep, int32_t sizeCount);
// The table number (1-based) for a size; 0 for an empty cache.
int32_t TextCacheSizeIndex(const TextSizeCache& cache, int32_t size);
// The sum of the characters' widths plus Spacing per character.
int32_t TableTextWidth(const TextSizeTable& table, const std::string& text, int32_t spacing);

// With the canvas's font turned by the angle (a font made and freed for the
// call); a plain text output at angle 0.
void TextOutRotated(platform::TCanvas& canvas, int32_t x, int32_t y, bool antiAliased, double angle,
                    const std::string& text);
// With the set's font nearest the angle (no wrap past the last step: 358
// takes the 355-degree font of a 5-degree set), or TextOutRotated without a set.
void TextOutRotatedCached(platform::TCanvas& canvas, int32_t x, int32_t y, const RotatedFontSet* set, double angle,
                          const std::string& text);

// The working record of one text laid along a path.
struct TextPathChar {
    uint8_t Char = 0;         // the first byte of the letter
    uint8_t Size = 1;         // its bytes (a letter beyond 1252 takes several)
    uint32_t Offset = 0;      // where it starts in the text
    int16_t Width = 0;
    int32_t X = -1, Y = -1;   // (-1, -1): not drawn
    uint16_t Angle = 0;       // degrees
};

struct TextPathLayout {
    double Align = 0.5;       // 0 at the start, 0.5 centred, 1 at the end
    double Offset = 0.0;      // a factor of the text height off the path
    int32_t TextHeight = 0;
    uint16_t CharCount = 0;   // at most 255
    uint16_t Spacing = 0;     // extra pixels between characters
    TextPathChar Chars[255];
};

constexpr int kMaxPathChars = 255;

bool LayoutTextOnPath(TextPathLayout& layout, const TPoint* points, int32_t count);
// As LayoutTextOnPath, then upright: with MayFlip a path that runs to the
// left is laid out reversed; each character is moved off the path and takes
// its font's counter-clockwise angle.
bool LayoutTextOnPathUpright(TextPathLayout& layout, TPoint* points, int32_t count, bool mayFlip);
// The first 255 characters of the text along the path; widths from the table
// (or the canvas without one).
bool DrawTextAlongPath(platform::TCanvas& canvas, const std::string& text, int32_t spacing, const TextSizeTable* table,
                       int32_t count, TPoint* points, double offset, double align);
// At Size, or with Shrink at the largest size down to MinSize at which the
// text fits the path's length; nothing when it does not fit.
bool DrawTextAlongPathFitted(platform::TCanvas& canvas, int32_t minSize, int32_t size, bool shrink,
                             const TextSizeCache* cache, int32_t count, TPoint* points, int32_t spacing, double offset,
                             double align, const std::string& text);
