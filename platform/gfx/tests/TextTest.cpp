#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Text.h"

using namespace platform;

namespace {

struct FontFree {
    void operator()(TFontHandle* f) const { FreeFontHandle(f); }
};
using Font = std::unique_ptr<TFontHandle, FontFree>;

TLogFont Record(const std::string& face, int height, int escapementTenths = 0, uint8_t quality = fqDefault)
{
    TLogFont r;
    r.SetFace(face);
    r.Height = height;
    r.Escapement = escapementTenths;
    r.Quality = quality;
    return r;
}

// The bounds of the pixels that differ from the background, or (0,0,-1,-1).
TRect Ink(const TBitmap32& b, TColor32 background)
{
    TRect r{b.Width(), b.Height(), -1, -1};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (b.Pixel(x, y) != background) {
                r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x), r.Bottom = std::max(r.Bottom, y);
            }
    return r;
}

TEST(Fonts, WindowsFacesArePinnedToInstalledSubstitutes)
{
    const struct {
        const char* face;
        const char* family;
    } rows[] = {{"Verdana", "Liberation Sans"}, {"Arial", "Liberation Sans"}, {"arial", "Liberation Sans"},
                {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
    for (const auto& row : rows) {
        EXPECT_EQ(SubstituteFontFace(row.face), row.family);
        Font f(CreateFontHandle(Record(row.face, -12)));
        ASSERT_TRUE(f);
        EXPECT_EQ(FontHandleFamily(f.get()), row.family)
            << row.face << ": the substitute is not installed (Debian package fonts-liberation2)";
    }
}

// Windows name the Windows faces; once pinned they draw the same faces as
// the canvas, not whatever the machine's fontconfig picks.
TEST(Fonts, WindowFacesArePinned)
{
    PinWindowFontFaces();
    for (const char* face : {"MS Sans Serif", "Tahoma", "Arial"}) {
        QFont font(QString::fromLatin1(face), 8);
        EXPECT_EQ(QFontInfo(font).family().toStdString(), SubstituteFontFace(face)) << face;
    }
}

TEST(Fonts, RecordOfACanvasFont)
{
    TFont font;
    font.Name = "Verdana";
    font.Size = 12;
    font.Bold = true;
    const TLogFont r = LogFontOf(font);
    EXPECT_EQ(r.Height, -16);
    EXPECT_EQ(r.Weight, 700);
    EXPECT_EQ(r.Face(), "Verdana");
    font.Size = 8;
    font.Bold = false;
    EXPECT_EQ(LogFontOf(font).Height, -11);
    EXPECT_EQ(LogFontOf(font).Weight, 400);
    TLogFont longName;
    longName.SetFace(std::string(40, 'x'));
    EXPECT_EQ(longName.Face().size(), 31u);
}

TEST(Fonts, WidthsAddUpWithoutKerningAndGrowWithTheSize)
{
    TBitmap32 b(10, 10);
    TCanvas& c = b.Canvas();
    c.Font.Name = "Verdana";
    c.Font.Size = 10;
    const int a = CanvasTextWidth(c, "A"), v = CanvasTextWidth(c, "V");
    EXPECT_GT(a, 0);
    EXPECT_EQ(CanvasTextWidth(c, "AV"), a + v);
    EXPECT_EQ(CanvasTextWidth(c, ""), 0);
    const int h10 = CanvasTextHeight(c, "0");
    c.Font.Size = 20;
    EXPECT_GT(CanvasTextWidth(c, "A"), a);
    EXPECT_GT(CanvasTextHeight(c, "0"), h10);
    c.Font.Bold = true;
    EXPECT_GE(CanvasTextWidth(c, "WWW"), 3 * CanvasTextWidth(c, "W") - 0);
}

TEST(Text, WrittenFromItsTopLeftCorner)
{
    TBitmap32 b(200, 100);
    b.Clear(0xFF000000);
    TCanvas& c = b.Canvas();
    c.Brush.Style = bsClear;
    c.Font.Name = "Arial";
    c.Font.Size = 20;
    c.Font.Color = clWhite;
    CanvasTextOut(c, 40, 30, "HHH");
    const TRect ink = Ink(b, 0xFF000000);
    const int w = CanvasTextWidth(c, "HHH"), h = CanvasTextHeight(c, "0");
    EXPECT_GE(ink.Left, 40);
    EXPECT_LE(ink.Right, 40 + w);
    EXPECT_GT(ink.Top, 30) << "the cell's top is above the capitals";
    EXPECT_LT(ink.Bottom, 30 + h);
    EXPECT_GT(ink.Bottom - ink.Top, h / 2);
    // Not anti-aliased by default: only the text colour and the background.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) ASSERT_TRUE(b.Pixel(x, y) == 0xFF000000u || b.Pixel(x, y) == 0xFFFFFFFFu);
}

TEST(Text, EscapementTurnsCounterClockwiseAboutTheTopLeft)
{
    for (int tenths : {0, 900, 1800, 2700}) {
        TBitmap32 bmp(200, 200);
        bmp.Clear(0xFF000000);
        TCanvas& c = bmp.Canvas();
        c.Brush.Style = bsClear;
        c.Font.Color = clWhite;
        Font f(CreateFontHandle(Record("Arial", -20, tenths)));
        ASSERT_TRUE(f);
        const int w = FontTextWidth(f.get(), "HHHH"), h = FontTextHeight(f.get());
        CanvasTextOutWith(c, f.get(), 100, 100, "HHHH");
        const TRect ink = Ink(bmp, 0xFF000000);
        TRect cell;
        switch (tenths) {
        case 0: cell = {100, 100, 100 + w, 100 + h}; break;
        case 900: cell = {100, 100 - w, 100 + h, 100}; break;    // reads upwards, top edge on the left
        case 1800: cell = {100 - w, 100 - h, 100, 100}; break;   // upside down
        default: cell = {100 - h, 100, 100, 100 + w}; break;     // reads downwards
        }
        EXPECT_GE(ink.Left, cell.Left - 1) << tenths;
        EXPECT_GE(ink.Top, cell.Top - 1) << tenths;
        EXPECT_LE(ink.Right, cell.Right + 1) << tenths;
        EXPECT_LE(ink.Bottom, cell.Bottom + 1) << tenths;
        // The ink spans most of the text's length along its baseline.
        const int along = (tenths == 0 || tenths == 1800) ? ink.Right - ink.Left : ink.Bottom - ink.Top;
        EXPECT_GT(along, w * 3 / 4) << tenths;
    }
}

TEST(Text, AntiAliasedQualityBlendsEdges)
{
    TBitmap32 b(120, 60);
    b.Clear(0xFF000000);
    TCanvas& c = b.Canvas();
    c.Brush.Style = bsClear;
    c.Font.Color = clWhite;
    Font f(CreateFontHandle(Record("Arial", -24, 300, fqAntialiased)));
    CanvasTextOutWith(c, f.get(), 10, 40, "Sw");
    bool grey = false;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const uint32_t p = b.Pixel(x, y) & 0xFF;
            grey = grey || (p > 0 && p < 255);
        }
    EXPECT_TRUE(grey);
}

TEST(Text, SolidBrushFillsTheCellClearLeavesIt)
{
    TBitmap32 b(100, 40);
    b.Clear(0xFF000000);
    TCanvas& c = b.Canvas();
    c.Font.Name = "Arial";
    c.Font.Size = 10;
    c.Font.Color = clBlack;
    c.Brush.Style = bsSolid;
    c.Brush.Color = RGBColor(0, 0, 255);
    CanvasTextOut(c, 5, 5, "ab");
    const int w = CanvasTextWidth(c, "ab"), h = CanvasTextHeight(c, "ab");
    EXPECT_EQ(b.PixelColor(5, 5), RGBColor(0, 0, 255));
    EXPECT_EQ(b.PixelColor(5 + w - 1, 5 + h - 1), RGBColor(0, 0, 255));
    EXPECT_EQ(b.PixelColor(5 + w, 5), clBlack);
    EXPECT_EQ(b.PixelColor(5, 5 + h), clBlack);
}

TEST(Text, ClippedToItsRectangle)
{
    TBitmap32 b(100, 40);
    b.Clear(0xFF000000);
    TCanvas& c = b.Canvas();
    c.Brush.Style = bsClear;
    c.Font.Size = 14;
    c.Font.Color = clWhite;
    CanvasTextRect(c, {0, 0, 12, 40}, 2, 2, "MMMM");
    const TRect ink = Ink(b, 0xFF000000);
    EXPECT_GE(ink.Right, 5);
    EXPECT_LT(ink.Right, 12);
}

} // namespace

// What a character puts down, drawn the plain way: the whole character on a
// canvas much larger than it, turned about the pen, ink where alpha >= 128.
static std::vector<TPoint> PlainInk(const TLogFont& record, const QFont& font, int ascent, char ch, int penX, int penY)
{
    const int size = 1200;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(0u);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(font);
        p.setPen(Qt::white);
        p.translate(penX, penY);
        p.rotate(-record.Escapement / 10.0);
        p.drawText(QPointF(0, ascent), QString(QChar(ch)));
    }
    std::vector<TPoint> ink;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((img.pixel(x, y) >> 24) >= 128) ink.push_back({x, y});
    return ink;
}

// Large turned characters in every quarter: what is written is exactly what
// the character draws on a canvas far larger than it.
TEST(Text, LargeTurnedCharactersWriteWhatTheyDraw)
{
    for (int tenths : {0, 333, 1275, 2250, 3300}) {
        for (char ch : {'W', 'j', 'f', '@'}) {
            SCOPED_TRACE(std::to_string(tenths) + " " + ch);
            TLogFont record = Record("Times New Roman", -200, tenths);
            record.Italic = 1;
            record.Underline = ch == 'j';
            Font f(CreateFontHandle(record));
            ASSERT_TRUE(f);
            TBitmap32 bmp(1200, 1200);
            bmp.Clear(0xFF000000);
            TCanvas& c = bmp.Canvas();
            c.Brush.Style = bsClear;
            c.Font.Color = clWhite;
            CanvasTextOutWith(c, f.get(), 600, 600, std::string(1, ch));
            QFont qf(QString::fromStdString(SubstituteFontFace(record.Face())));
            qf.setPixelSize(200);
            qf.setWeight(QFont::Normal);
            qf.setItalic(true);
            qf.setUnderline(record.Underline != 0);
            qf.setKerning(false);
            qf.setStyleStrategy(QFont::NoAntialias);
            const std::vector<TPoint> want = PlainInk(record, qf, QFontMetrics(qf).ascent(), ch, 600, 600);
            ASSERT_FALSE(want.empty());
            size_t got = 0;
            for (int y = 0; y < bmp.Height(); ++y)
                for (int x = 0; x < bmp.Width(); ++x) got += bmp.Pixel(x, y) == 0xFFFFFFFFu;
            ASSERT_EQ(got, want.size());
            for (const TPoint& p : want) ASSERT_EQ(bmp.Pixel(p.X, p.Y), 0xFFFFFFFFu) << p.X << "," << p.Y;
        }
    }
}

// Labels turned each their own way, as a map's data can ask for: a font is
// made per label, yet each character of each angle is rendered only once.
TEST(Text, FontsOfEqualRecordsShareRenderedCharacters)
{
    TBitmap32 bmp(400, 400);
    TCanvas& c = bmp.Canvas();
    c.Brush.Style = bsClear;
    c.Font.Color = clWhite;
    const uint64_t before = RenderedGlyphCount();
    for (int round = 0; round < 3; ++round)
        for (int tenths = 7; tenths < 3600; tenths += 90) {
            Font f(CreateFontHandle(Record("Arial", -40, tenths)));
            ASSERT_TRUE(f);
            CanvasTextOutWith(c, f.get(), 200, 200, "Tauranga Tauranga");
        }
    // 40 angles, 7 different characters ("Taurng" and the space).
    EXPECT_EQ(RenderedGlyphCount() - before, 40u * 7);
}

// Characters that cannot reach the bitmap (or the clip) are measured from
// their outlines and never drawn: a long text of the largest size costs
// nothing where it is not seen.
TEST(Text, CharactersOutsideTheTargetAreNotRendered)
{
    TBitmap32 bmp(64, 48);
    TCanvas& c = bmp.Canvas();
    c.Brush.Style = bsClear;
    c.Font.Color = clWhite;
    Font f(CreateFontHandle(Record("Arial", -340, 1234)));
    ASSERT_TRUE(f);
    const uint64_t before = RenderedGlyphCount();
    std::string text;
    for (int ch = 33; ch < 127; ++ch) text += char(ch);
    CanvasTextOutWith(c, f.get(), 5000, 5000, text);
    CanvasTextOutWith(c, f.get(), -5000, 20, text);
    EXPECT_EQ(RenderedGlyphCount(), before);
    // Near the bitmap only the characters that reach it are drawn.
    CanvasTextOutWith(c, f.get(), 10, 40, text);
    EXPECT_GT(RenderedGlyphCount(), before);
    EXPECT_LT(RenderedGlyphCount() - before, 10u);
}

// Characters written over a busy background: where the same text on black
// in white shows coverage a, the colour is blended in by a (anti-aliased
// fonts) or set where a is at least half (others); every other pixel keeps
// its value, also where the bitmap's edges cut the text.
TEST(Text, GlyphsBlendByTheirCoverageAndClipAtTheEdges)
{
    const TColor32 colour = 0xFF2050E0u;
    struct Place {
        int x, y; // where the small bitmap lies over the large one
    };
    const Place places[] = {{20, 10}, {40, 30}, {0, 0}, {40, 0}, {0, 30}};
    for (uint8_t quality : {uint8_t(fqAntialiased), uint8_t(fqNonAntialiased)})
        for (int tenths : {0, 300}) {
            Font f(CreateFontHandle(Record("Arial", -24, tenths, quality)));
            ASSERT_TRUE(f);
            TBitmap32 large(120, 80);
            large.Clear(0xFF000000u);
            TCanvas& lc = large.Canvas();
            lc.Brush.Style = bsClear;
            lc.Font.Color = clWhite;
            CanvasTextOutWith(lc, f.get(), 30, 20, "W g"); // apart: no two characters blend into one pixel
            ASSERT_GE(Ink(large, 0xFF000000u).Right, 0);
            for (const Place& at : places) {
                TBitmap32 small(40, 30);
                uint32_t seed = 7;
                for (int y = 0; y < small.Height(); ++y)
                    for (int x = 0; x < small.Width(); ++x) {
                        seed = seed * 1664525u + 1013904223u;
                        small.SetPixel(x, y, 0xFF000000u | (seed >> 8));
                    }
                TBitmap32 before(40, 30);
                for (int y = 0; y < small.Height(); ++y)
                    for (int x = 0; x < small.Width(); ++x) before.SetPixel(x, y, small.Pixel(x, y));
                TCanvas& sc = small.Canvas();
                sc.Brush.Style = bsClear;
                sc.Font.Color = ColorFrom32(colour);
                CanvasTextOutWith(sc, f.get(), 30 - at.x, 20 - at.y, "W g");
                int differ = 0;
                for (int y = 0; y < small.Height(); ++y)
                    for (int x = 0; x < small.Width(); ++x) {
                        const uint8_t a = uint8_t(large.Pixel(x + at.x, y + at.y) & 0xFF);
                        TColor32 want = before.Pixel(x, y);
                        if (quality == fqAntialiased && a) want = BlendPixel(colour, want, a);
                        if (quality != fqAntialiased && a == 0xFF) want = colour;
                        differ += small.Pixel(x, y) != want;
                    }
                EXPECT_EQ(differ, 0) << "quality " << int(quality) << ", turned " << tenths << ", at " << at.x << ", "
                                     << at.y;
            }
        }
}

// A letter beyond Windows-1252 is drawn and measured as one character: "Ō"
// is an "O" with a macron over it, as wide as the "O".
TEST(Text, ALetterBeyond1252IsOneCharacter)
{
    TBitmap32 b(300, 80);
    TCanvas& c = b.Canvas();
    c.Brush.Style = bsClear;
    c.Font.Name = "Arial";
    c.Font.Size = 24;
    c.Font.Color = clWhite;
    const struct {
        const char* held; // the program's text of the name
        const char* base;
    } rows[] = {{"\x81\xC5\x8C" "taki", "Otaki"}, {"Whang\x81\xC4\x81rei", "Whangarei"}, {"M\x81\xC4\x81ngere", "Mangere"}};
    for (const auto& r : rows) {
        EXPECT_EQ(CanvasTextWidth(c, r.held), CanvasTextWidth(c, r.base)) << r.base;
        auto draw = [&](const char* text, int& inked) {
            b.Clear(0xFF000000);
            CanvasTextOut(c, 10, 10, text);
            inked = 0;
            for (int y = 0; y < b.Height(); ++y)
                for (int x = 0; x < b.Width(); ++x) inked += b.Pixel(x, y) != 0xFF000000u;
            return Ink(b, 0xFF000000);
        };
        int macronInk = 0, plainInk = 0;
        const TRect macron = draw(r.held, macronInk), plain = draw(r.base, plainInk);
        EXPECT_GT(macronInk, plainInk) << r.base << ": the macron's ink";
        EXPECT_LT(macronInk, plainInk + plainInk / 5) << r.base << ": one letter, not three";
        EXPECT_LE(macron.Top, plain.Top) << r.base;
        EXPECT_EQ(macron.Left, plain.Left) << r.base;
        EXPECT_EQ(macron.Right, plain.Right) << r.base;
        EXPECT_EQ(macron.Bottom, plain.Bottom) << r.base;
    }
}
