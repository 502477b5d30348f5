/*
 * Checks cached rotated fonts, character width tables and the placing of text along a path, by
 * computed numbers and by rendered pixels. The cache tests share one cache, built on first use and
 * only read afterwards, whose table for a size of s points sits at index s - 5. Drawing tests send
 * one page through the call under test and another through a plainer call with the expected angle,
 * size or text, then compare them pixel by pixel; ink counts guard against two blank pages passing
 * as equal. Layout tests fill a TextPathLayout with round widths, so that each expected position
 * can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/render/QMapRenderTypes.h"
#include "display/render/QTextCache.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

using namespace platform;

namespace {

// The map view's cache: Verdana, 15 sizes from 5 in steps of 1, bold above
// 7 points, fonts every 5 degrees.
struct MapViewCache {
    TBitmap32 Bitmap{4, 4};
    TQTextCache Cache;
    MapViewCache()
    {
        TCanvas& c = Bitmap.Canvas();
        c.Font.Name = "Verdana";
        c.Font.Size = 12;
        c.Font.Bold = true;
        ResetTextCache(Cache);
        // In order: first size 5, size step 1, bold above 7, the canvas to measure with, a font
        // every 5 degrees, 15 sizes. The sizes therefore run from 5 to 5 + 14 * 1 = 19.
        BuildTextCache(Cache, 5, 1, 7, c, 5, 15);
    }
};

MapViewCache& Shared()
{
    // Made on the first call and kept until the program ends. A test that changed this cache or
    // its canvas would alter what later tests see, such as the font size of 19 checked below.
    static MapViewCache cache;
    return cache;
}

// Walks a's width and height only, so both bitmaps must have the same size; the callers here pass
// pages made with equal dimensions.
bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    return true;
}

int InkCount(const TBitmap32& b)
{
    // Ink is any pixel that differs from opaque black, the colour Page clears to, so edge pixels
    // in shades of grey count too.
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += b.Pixel(x, y) != 0xFF000000u;
    return n;
}

// A black page with a white clear-brush canvas font.
struct Page {
    // B must stay declared before C: members are initialised in the order of declaration, and C
    // refers to the canvas that B owns.
    TBitmap32 B;
    TCanvas& C;
    Page(int w, int h) : B(w, h), C(B.Canvas())
    {
        B.Clear(0xFF000000);
        C.Brush.Style = bsClear;
        C.Font.Name = "Verdana";
        C.Font.Size = 10;
        C.Font.Color = clWhite;
    }
};

TEST(TextCache, MapViewCacheShape)
{
    const TQTextCache& cache = Shared().Cache;
    EXPECT_EQ(cache.FirstSize, 5);
    EXPECT_EQ(cache.SizeStep, 1);
    EXPECT_EQ(cache.SizeCount, 15);
    EXPECT_EQ(cache.BaseFontDescription.Weight, 700);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(cache.Tables[i].Rotated.Step, 5);
        // 360 / 5 = 72 fonts fill slots 0 to 71, and slot 72 stays null. The last one is turned 71
        // * 5 = 355 degrees, which is the 3550 below in tenths of a degree.
        EXPECT_EQ(cache.Tables[i].Rotated.Count, 72);
        EXPECT_NE(cache.Tables[i].Rotated.Fonts[71], nullptr);
        EXPECT_EQ(cache.Tables[i].Rotated.Fonts[72], nullptr);
        const int size = 5 + i;
        EXPECT_EQ(cache.Tables[i].FontDescription.Weight, size > 7 ? 700 : 400) << size;
        EXPECT_EQ(cache.Tables[i].FontDescription.Escapement, 3550) << "left with the last turn";
    }
    EXPECT_EQ(Shared().Bitmap.Canvas().Font.Size, 19) << "the canvas keeps the last size";
    EXPECT_TRUE(Shared().Bitmap.Canvas().Font.Bold);
}

TEST(TextCache, WidthsAndHeightsComeFromTheCanvas)
{
    const TQTextCache& cache = Shared().Cache;
    TBitmap32 b(4, 4);
    TCanvas& c = b.Canvas();
    c.Font.Name = "Verdana";
    // 7 and 8 lie on either side of the bold limit, and 5 and 19 are the ends of the cache. The
    // canvas must repeat the bold rule of the build, or the widths would differ.
    for (int size : {5, 7, 8, 12, 19}) {
        c.Font.Size = size;
        c.Font.Bold = size > 7;
        const TextSizeTable& t = cache.Tables[size - 5];
        // The width table starts at the space, character 32, so 'A' (65) is entry 33.
        EXPECT_EQ(t.Widths['A' - 32], CanvasTextWidth(c, "A")) << size;
        EXPECT_EQ(t.Widths['i' - 32], CanvasTextWidth(c, "i")) << size;
        EXPECT_EQ(t.Height, CanvasTextHeight(c, "0")) << size;
    }
    EXPECT_LT(cache.Tables[0].Widths['W' - 32], cache.Tables[14].Widths['W' - 32]);
}

TEST(TextCache, SizeIndexTable)
{
    // The index counts from 1, because 0 means a cache without sizes. Size 12 gives 12 - 5 + 1 =
    // 8; sizes below the first give 1 and sizes beyond the last give 15.
    const std::pair<int, int> rows[] = {{-3, 1}, {4, 1}, {5, 1}, {6, 2}, {12, 8}, {19, 15}, {20, 15}, {400, 15}};
    for (auto [size, index] : rows) EXPECT_EQ(TextCacheSizeIndex(Shared().Cache, size), index) << size;
    TextSizeCache empty;
    ResetTextCache(empty);
    EXPECT_EQ(TextCacheSizeIndex(empty, 10), 0);
}

TEST(TextCache, BuildClampsItsArguments)
{
    TBitmap32 b(4, 4);
    TextSizeCache cache;
    // Each argument lies outside its range: first size 1 becomes 4, step 0 becomes 1, and 30 sizes
    // become 15. An angle step of 400 leaves a single font.
    BuildTextCache(cache, 1, 0, 0, b.Canvas(), 400, 30);
    EXPECT_EQ(cache.FirstSize, 4);
    EXPECT_EQ(cache.SizeStep, 1);
    EXPECT_EQ(cache.SizeCount, 15);
    EXPECT_EQ(cache.Tables[0].Rotated.Count, 1) << "one font for a 360-degree step";
    // Building again frees the fonts made before (the sanitizer sees a leak otherwise).
    BuildTextCache(cache, 300, 200, -1, b.Canvas(), 0, 1);
    // The upper limits: first size 300 is cut to 255 and step 200 to 100.
    EXPECT_EQ(cache.FirstSize, 255);
    EXPECT_EQ(cache.SizeStep, 100);
    EXPECT_EQ(cache.SizeCount, 1);
    EXPECT_EQ(cache.Tables[0].Rotated.Count, 360) << "step 0 is taken as 1";
    FreeTextCache(cache);
    EXPECT_EQ(cache.SizeCount, 0);
    EXPECT_EQ(cache.Tables[0].Rotated.Fonts[0], nullptr);
}

TEST(TextCache, TableTextWidthClampsCharacters)
{
    const TextSizeTable& t = Shared().Cache.Tables[5];
    // The cast keeps a char above 127 from becoming a negative index where char is signed. The
    // helper does not clamp, so it may be asked only for characters from 32 up to the table's end.
    const auto w = [&](char c) { return int(t.Widths[static_cast<unsigned char>(c) - 32]); };
    // Spacing is added after every character, the last one included: 2 * 2 = 4.
    EXPECT_EQ(TableTextWidth(t, "AB", 2), w('A') + w('B') + 4);
    EXPECT_EQ(TableTextWidth(t, "", 2), 0);
    EXPECT_EQ(TableTextWidth(t, "\t", 0), w(' ')) << "below 32 measures as the space";
    EXPECT_EQ(TableTextWidth(t, "\xE9", 0), w(127)) << "above 127 as 127";
}

TEST(TextCache, CachedOutputPicksTheNearestFontWithoutWrapping)
{
    const RotatedFontSet& set = Shared().Cache.Tables[5].Rotated; // size 10, bold
    struct Row {
        double angle;
        double sameAs; // drawn as TextOutRotated at this angle with the table's size
    };
    // Angles are first brought into one turn: -88 becomes 272 and takes the font at 270. 358 is
    // nearer to 360 than to 355, but the set ends at 355 and does not wrap round to 0. 722.5
    // becomes 2.5, halfway between two fonts, and takes 0.
    const Row rows[] = {{358, 355}, {357.4, 355}, {2, 0}, {2.6, 5}, {-88, 270}, {90, 90}, {722.5, 0}};
    for (const Row& r : rows) {
        Page cached(80, 80), direct(80, 80);
        // The 10-point table is bold, since 10 is above 7, while Page leaves bold off; without
        // this the direct output would have thinner strokes.
        cached.C.Font.Bold = direct.C.Font.Bold = true;
        TextOutRotatedCached(cached.C, 40, 40, &set, r.angle, "Ab");
        TextOutRotated(direct.C, 40, 40, false, r.sameAs, "Ab");
        EXPECT_GT(InkCount(cached.B), 10) << r.angle;
        EXPECT_TRUE(SamePixels(cached.B, direct.B)) << r.angle << " should look as " << r.sameAs;
    }
    // Without a set the canvas font is turned on the fly.
    Page noSet(80, 80), direct(80, 80);
    TextOutRotatedCached(noSet.C, 40, 40, nullptr, 33, "Ab");
    TextOutRotated(direct.C, 40, 40, false, 33, "Ab");
    EXPECT_TRUE(SamePixels(noSet.B, direct.B));
    // An empty string has only to return; nothing is checked after it.
    TextOutRotated(direct.C, 40, 40, false, 33, "");
}

TEST(TextCache, TextOutRotatedAtZeroIsThePlainOutput)
{
    Page a(60, 30), b(60, 30);
    TextOutRotated(a.C, 5, 5, false, 0, "Hut");
    CanvasTextOut(b.C, 5, 5, "Hut");
    EXPECT_TRUE(SamePixels(a.B, b.B));
    EXPECT_GT(InkCount(a.B), 10);
}

// A layout of N characters of the given widths.
std::unique_ptr<TextPathLayout> Layout(std::vector<int> widths, double align, int spacing = 0)
{
    // Nothing here checks the number of widths against the room in Chars, so callers must keep the
    // list short.
    auto l = std::make_unique<TextPathLayout>();
    l->Align = align;
    l->Offset = 1.0;
    l->TextHeight = 10;
    l->Spacing = static_cast<uint16_t>(spacing);
    l->CharCount = static_cast<uint16_t>(widths.size());
    for (size_t i = 0; i < widths.size(); ++i) {
        l->Chars[i].Char = 'a';
        l->Chars[i].Width = static_cast<int16_t>(widths[i]);
    }
    return l;
}

TEST(TextPath, LayoutPlacesCharactersAlongTheSegments)
{
    const TPoint line[2] = {{0, 100}, {100, 100}};
    // The text starts at (100 - 30) * 0.5 = 35, and each character moves on by its width of 10.
    auto l = Layout({10, 10, 10}, 0.5);
    ASSERT_TRUE(LayoutTextOnPath(*l, line, 2));
    EXPECT_EQ(l->Chars[0].X, 35);
    EXPECT_EQ(l->Chars[1].X, 45);
    EXPECT_EQ(l->Chars[2].X, 55);
    EXPECT_EQ(l->Chars[0].Y, 100);
    // This layout gives 90 for a segment to the right and 180 for one going down. The upright
    // layout further on gives 360 for the same rightward line, so the two kinds of angle must not
    // be mixed.
    EXPECT_EQ(l->Chars[0].Angle, 90);

    // The walk moves on to a segment that starts at the character.
    const TPoint corner[3] = {{0, 0}, {10, 0}, {10, 10}};
    // Aligned to the end, the text starts at 20 - 10 = 10, exactly on the corner, so the first
    // character already takes the direction of the second segment. The next one is 5 further, at
    // (10, 5).
    auto c = Layout({5, 5}, 1.0);
    ASSERT_TRUE(LayoutTextOnPath(*c, corner, 3));
    EXPECT_EQ((TPoint{c->Chars[0].X, c->Chars[0].Y}), (TPoint{10, 0}));
    EXPECT_EQ(c->Chars[0].Angle, 180);
    EXPECT_EQ((TPoint{c->Chars[1].X, c->Chars[1].Y}), (TPoint{10, 5}));

    // Spacing: M = (20 - 12 - 4 * 1) * 0 + 2 * 1 = 2, then width + spacing.
    auto s = Layout({5, 5}, 0.0, 1);
    const TPoint shortLine[2] = {{0, 0}, {20, 0}};
    ASSERT_TRUE(LayoutTextOnPath(*s, shortLine, 2));
    EXPECT_EQ(s->Chars[0].X, 2);
    EXPECT_EQ(s->Chars[1].X, 8);

    EXPECT_FALSE(LayoutTextOnPath(*Layout({}, 0.5), line, 2));
    EXPECT_FALSE(LayoutTextOnPath(*Layout({5}, 0.5), line, 1));
}

TEST(TextPath, TextLongerThanThePathLeavesItsEndsOut)
{
    const TPoint line[2] = {{0, 0}, {20, 0}};
    auto l = Layout({10, 10, 10, 10, 10}, 0.5); // M starts at -15
    ASSERT_TRUE(LayoutTextOnPath(*l, line, 2));
    // The characters fall at -15, -5, 5, 15 and 25 along a path of 20. Those before the start or
    // past the end are marked with -1, yet the call still succeeds.
    const int expectedX[5] = {-1, -1, 5, 15, -1};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(l->Chars[k].X, expectedX[k]) << k;
    EXPECT_EQ(l->Chars[0].Y, -1);
}

TEST(TextPath, UprightReadsLeftToRightAndStandsAboveThePath)
{
    TPoint forward[2] = {{0, 100}, {100, 100}};
    TPoint backward[2] = {{100, 100}, {0, 100}};
    // Both directions must give the same places, as the leftward path is read from its other end.
    // The arrays are not const because the layout may rearrange the points while it works.
    for (TPoint* path : {forward, backward}) {
        const TPoint first = path[0];
        auto l = Layout({10, 10, 10}, 0.5);
        ASSERT_TRUE(LayoutTextOnPathUpright(*l, path, 2, true));
        // E = sqrt(5^2 + 10^2) = 11.18 up from the path; the font unturned.
        EXPECT_EQ((TPoint{l->Chars[0].X, l->Chars[0].Y}), (TPoint{35, 89}));
        EXPECT_EQ((TPoint{l->Chars[2].X, l->Chars[2].Y}), (TPoint{55, 89}));
        EXPECT_EQ(l->Chars[0].Angle, 360);
        EXPECT_EQ(path[0], first) << "the points are put back";
    }
    // Without MayFlip a leftward path keeps its upside-down characters.
    auto l = Layout({10, 10, 10}, 0.5);
    ASSERT_TRUE(LayoutTextOnPathUpright(*l, backward, 2, false));
    EXPECT_EQ(l->Chars[0].Angle, 180);
    // The walk starts at x = 100 and goes left, so 35 along the path is 65. The offset of 11 now
    // points below the line: 100 + 11 = 111.
    EXPECT_EQ(l->Chars[0].X, 65);
    EXPECT_EQ(l->Chars[0].Y, 111);
}

TEST(TextPath, DrawsAtMostTheFirst255Characters)
{
    const std::string longText(300, 'x');
    Page all(1600, 60), first(1600, 60);
    TPoint path[2] = {{0, 40}, {1600, 40}};
    const TextSizeTable& t = Shared().Cache.Tables[0]; // 5 points: 300 x's fit the path
    // Makes sure the path has room for all 300 characters, so that only the limit of 255, not the
    // path's end, can cut the text.
    ASSERT_GT(1600, TableTextWidth(t, longText, 0));
    EXPECT_TRUE(DrawTextAlongPath(all.C, longText, 0, &t, 2, path, 1.0, 0.0));
    EXPECT_TRUE(DrawTextAlongPath(first.C, longText.substr(0, 255), 0, &t, 2, path, 1.0, 0.0));
    EXPECT_GT(InkCount(all.B), 255);
    EXPECT_TRUE(SamePixels(all.B, first.B));
    EXPECT_FALSE(DrawTextAlongPath(all.C, "", 0, &t, 2, path, 1.0, 0.5));
    EXPECT_FALSE(DrawTextAlongPath(all.C, "x", 0, &t, 0, path, 1.0, 0.5));
    EXPECT_FALSE(DrawTextAlongPath(all.C, "x", 0, &t, 1, path, 1.0, 0.5)) << "one point is no path";
}

TEST(TextPath, FittedTextShrinksOrStaysAway)
{
    const TQTextCache& cache = Shared().Cache;
    const std::string text = "Wellington";
    const int w19 = TableTextWidth(cache.Tables[14], text, 2), w10 = TableTextWidth(cache.Tables[5], text, 2);
    const int w11 = TableTextWidth(cache.Tables[6], text, 2);
    ASSERT_LT(w10, w11);
    // A path between the widths at 10 and 11 points.
    const int length = (w10 + w11) / 2;
    TPoint path[2] = {{10, 50}, {10 + length, 50}};

    Page page(400, 100);
    page.C.Font.Size = 9;
    // With shrinking off, text too wide at 19 points is refused and the page stays black, which
    // lets the next call draw on the same page.
    EXPECT_FALSE(DrawTextAlongPathFitted(page.C, 6, 19, false, &cache, 2, path, 2, 1.0, 0.5, text));
    EXPECT_EQ(InkCount(page.B), 0);
    EXPECT_TRUE(DrawTextAlongPathFitted(page.C, 6, 19, true, &cache, 2, path, 2, 1.0, 0.5, text));
    EXPECT_EQ(page.C.Font.Size, 9) << "the canvas's size comes back";

    // The shrunk text is the 10-point table's.
    Page expected(400, 100);
    EXPECT_TRUE(DrawTextAlongPath(expected.C, text, 2, &cache.Tables[5], 2, path, 1.0, 0.5));
    EXPECT_TRUE(SamePixels(page.B, expected.B));
    EXPECT_LT(length, w19);

    // Too short even at the smallest size.
    TPoint tiny[2] = {{0, 0}, {5, 0}};
    // The spacing alone needs 10 * 2 = 20 pixels, and the path has 5.
    EXPECT_FALSE(DrawTextAlongPathFitted(page.C, 6, 19, true, &cache, 2, tiny, 2, 1.0, 0.5, text));

    // Without a cache: the canvas is measured, bisecting down to MinSize.
    Page bare(400, 100);
    bare.C.Font.Size = 8;
    int fitted = 0;
    // Tries every size in turn and keeps the last that fits, as a reference for the bisecting
    // search. The two agree as long as the text grows wider with the size.
    for (int s = 6; s <= 30; ++s) {
        bare.C.Font.Size = s;
        if (CanvasTextWidth(bare.C, text) + 2 * int(text.size()) <= length) fitted = s;
    }
    // The loop leaves the canvas at 30 points; back at 8, the check after the call can tell
    // whether the size was restored.
    bare.C.Font.Size = 8;
    // A result above the minimum shows that the search stopped at a fitting size and did not
    // merely fall to its lower end.
    ASSERT_GT(fitted, 6);
    EXPECT_TRUE(DrawTextAlongPathFitted(bare.C, 6, 30, true, nullptr, 2, path, 2, 1.0, 0.5, text));
    EXPECT_EQ(bare.C.Font.Size, 8);
    Page manual(400, 100);
    manual.C.Font.Size = fitted;
    EXPECT_TRUE(DrawTextAlongPath(manual.C, text, 2, nullptr, 2, path, 1.0, 0.5));
    EXPECT_TRUE(SamePixels(bare.B, manual.B)) << "drawn at " << fitted << " points";
}

TEST(RenderTypes, IconLabelCaptionsAndTextStyleFlags)
{
    const std::pair<int, const char*> rows[] = {{0, "No Label"}, {1, "Layer Name"}, {2, "Icon Location"},
                                                {3, "Icon Text"}, {4, "Unknown Type"}, {7, "Unknown Type"},
                                                {-1, "Unknown Type"}};
    for (auto [v, caption] : rows) EXPECT_EQ(IconLabelTypeCaption(v), caption);
    // Each style has its own bit, 1, 2 and 4, so all three together give 7.
    EXPECT_EQ(TextStyleFlags(true, false, false), 1);
    EXPECT_EQ(TextStyleFlags(false, true, false), 2);
    EXPECT_EQ(TextStyleFlags(false, false, true), 4);
    EXPECT_EQ(TextStyleFlags(true, true, true), 7);
    EXPECT_EQ(int(irtPinAndShadow), 7);
    EXPECT_EQ(int(sdLeft), 8);
}

} // namespace
