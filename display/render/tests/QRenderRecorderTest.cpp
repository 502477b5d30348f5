/*
 * Checks a recorder that packs the shapes drawn by render elements into one growing byte buffer
 * and later answers which record lies under a point. A record is a 33-byte head followed by its
 * payload, and the tests read both back through GetRecord and ReadHead or at raw byte offsets.
 * HitTest compares the point with a record's extent and, in a precise test, with the shape itself;
 * among matching records the latest wins. Text is probed by drawing it on a scratch bitmap from
 * the caller, and without one its extent decides.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "display/render/QRenderRecorder.h"

namespace {

// Copies the four bytes out because heads and payloads are packed: a field at byte 25 is not
// aligned for a direct int32_t read.
int32_t I32At(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(Recorder, StartsEmptyAndKeepsGrowByInRange)
{
    TQBaseRenderElementRecorder r;
    EXPECT_TRUE(r.Recording);
    EXPECT_EQ(r.GetCount(), 0);
    // An empty recorder answers -1 rather than 0, since 0 is the offset of the first record.
    EXPECT_EQ(r.GetLastOffset(), -1);
    EXPECT_EQ(r.GetCapacity(), 0);
    EXPECT_EQ(r.HitTest({0, 0}, true, nullptr), -1);
    EXPECT_EQ(r.GetRecord(0), nullptr);
    // Pairs of requested and resulting step. The step is clamped to 500..2500000, so 0, 499 and
    // even -7 become 500, and 2500001 becomes 2500000.
    const std::pair<int32_t, int32_t> rows[] = {{0, 500}, {499, 500}, {500, 500}, {4000, 4000},
                                                {2500000, 2500000}, {2500001, 2500000}, {-7, 500}};
    for (auto [in, out] : rows) {
        r.SetGrowBy(in);
        EXPECT_EQ(r.GetGrowBy(), out) << in;
    }
}

// An Add call answers the index of its new record, so -1 cannot be confused with one. With
// Recording off the arguments are valid and would otherwise be stored, yet count and used bytes
// must stay 0.
TEST(Recorder, RecordingOffAnswersMinusOneAndWritesNothing)
{
    TQBaseRenderElementRecorder r;
    r.Recording = false;
    const TPoint pts[2] = {{0, 0}, {5, 5}};
    const int32_t offsets[1] = {0};
    // Nineteen bytes are one part head without points: 4 for the size, 4 for the count, 10 for
    // five 16-bit values and 1 for the flags.
    const uint8_t part[19] = {};
    EXPECT_EQ(r.AddRect(nullptr, 1, {0, 0, 5, 5}), -1);
    EXPECT_EQ(r.AddHitRect(nullptr, 1, {0, 0, 5, 5}), -1);
    EXPECT_EQ(r.AddPoints(rkPolyline, nullptr, 1, 2, pts, 0), -1);
    EXPECT_EQ(r.AddParts(rkParts, nullptr, 1, 19, part, offsets, 1, {0, 0, 5, 5}), -1);
    EXPECT_EQ(r.AddText(rkTextCanvas, nullptr, "A", "Arial", 0, 0, -11, {0, 0, 8, 12}, 0), -1);
    EXPECT_EQ(r.GetCount(), 0);
    EXPECT_EQ(r.GetUsed(), 0);
}

TEST(Recorder, RecordsChainBackwardsByThePreviousPayloadLength)
{
    TQBaseRenderElementRecorder r;
    const TPoint one[1] = {{3, 4}};
    const int32_t offsets[1] = {0};
    const uint8_t part[8] = {};
    // Payload lengths 0, 13 (a point list of one point), 8 (parts: 5 + 4 + no data... with 0 parts and 3 bytes)
    EXPECT_EQ(r.AddRect(nullptr, 7, {1, 2, 3, 4}), 0);
    EXPECT_EQ(r.AddPoints(rkPoints, nullptr, 2, 1, one, 8), 1);
    EXPECT_EQ(r.AddParts(rkParts, nullptr, 1, 3, part, offsets, 0, {0, 0, 1, 1}), 2);
    ASSERT_EQ(r.GetCount(), 3);

    struct Row {
        int n, offset, payload, previous;
    };
    // Each offset is the previous one plus a 33-byte head and the previous payload: 0 + 33 + 0 =
    // 33, then 33 + 33 + 13 = 79.
    const Row rows[] = {{0, 0, 0, 0}, {1, 33, 13, 0}, {2, 79, 8, 13}};
    for (const Row& row : rows) {
        const uint8_t* rec = r.GetRecord(row.n);
        ASSERT_NE(rec, nullptr);
        const TQRecordHead h = r.ReadHead(rec);
        EXPECT_EQ(h.Offset, row.offset) << row.n;
        EXPECT_EQ(h.PayloadLength, row.payload) << row.n;
        EXPECT_EQ(h.PreviousLength, row.previous) << row.n;
        // The layout is fixed: payload length at 25, previous length at 29.
        EXPECT_EQ(I32At(rec + 25), row.payload);
        // The previous length is what allows stepping backwards: from 79, going back 13 + 33 bytes
        // gives 33, and from there 0 + 33 bytes gives 0.
        EXPECT_EQ(I32At(rec + 29), row.previous);
    }
    EXPECT_EQ(r.GetLastOffset(), 79);
    EXPECT_EQ(r.GetUsed(), 79 + 33 + 8);
    // An index outside 0..count - 1 gives a null pointer, so a caller must check before passing
    // the result to ReadHead.
    EXPECT_EQ(r.GetRecord(3), nullptr);
    EXPECT_EQ(r.GetRecord(-1), nullptr);
    const TQRecordHead first = r.ReadHead(r.GetRecord(0));
    EXPECT_EQ(first.Extent, (TRect{1, 2, 3, 4}));
    EXPECT_EQ(first.Tag, 7);
    EXPECT_EQ(first.Kind, rkRect);
    const TQRecordHead second = r.ReadHead(r.GetRecord(1));
    // The extent holds the bare bounds of the points. The line width of 2 is not added here; it
    // only matters when a hit is tested.
    EXPECT_EQ(second.Extent, (TRect{3, 4, 3, 4}));
    EXPECT_EQ(second.Payload[4], 2) << "line width";
}

TEST(Recorder, GrowsByTheStepAndClearKeepsTheMemory)
{
    TQBaseRenderElementRecorder r;
    r.SetGrowBy(500);
    r.AddRect(nullptr, 0, {});
    // A buffer that is too small grows to the bytes needed plus one step, here 33 + 500 = 533.
    EXPECT_EQ(r.GetCapacity(), 33 + 500);
    const int32_t capacity = r.GetCapacity();
    // Together with the first record this makes 16, or 528 bytes, which still fit into 533.
    for (int i = 0; i < 15; ++i) r.AddRect(nullptr, i, {});
    EXPECT_EQ(r.GetCapacity(), capacity) << "16 records of 33 bytes fit";
    // The 17th record needs 561 bytes, which exceeds 533, so the buffer grows again to 561 + 500 =
    // 1061.
    r.AddRect(nullptr, 0, {});
    EXPECT_EQ(r.GetCapacity(), 17 * 33 + 500);
    // Clear(false) drops the records but keeps the buffer for the next pass; Clear(true) below
    // also gives up the memory.
    r.Clear(false);
    EXPECT_EQ(r.GetCount(), 0);
    EXPECT_EQ(r.GetLastOffset(), -1);
    EXPECT_EQ(r.GetCapacity(), 17 * 33 + 500);
    EXPECT_EQ(r.HitTest({0, 0}, false, nullptr), -1);
    r.Clear(true);
    EXPECT_EQ(r.GetCapacity(), 0);
}

// Object pointers and tags must survive storage in the packed head. Two objects alternate
// unevenly, with every third record using b, so a pointer taken from a neighbouring record would
// show up as a mismatch.
TEST(Recorder, ObjectsAndTagsComeBack)
{
    TQBaseRenderElementRecorder r;
    int a = 0, b = 0;
    for (int i = 0; i < 40; ++i) r.AddRect(i % 3 ? &a : &b, i, {i, 0, i + 1, 1});
    r.AddRect(nullptr, 99, {});
    for (int i = 0; i < 40; ++i) {
        const TQRecordHead h = r.ReadHead(r.GetRecord(i));
        EXPECT_EQ(h.Object, i % 3 ? &a : &b);
        EXPECT_EQ(h.Tag, i);
    }
    EXPECT_EQ(r.ReadHead(r.GetRecord(40)).Object, nullptr);
}

TEST(Recorder, HitTestTable)
{
    // A width-5 polyline at y = 100 from x = 0 to 100: R = 3.5.
    TQBaseRenderElementRecorder line;
    // The hit radius of a line is half its width plus 1, so width 5 gives 5 / 2 + 1 = 3.5: a point
    // 3 pixels away hits and one 4 away misses.
    const TPoint horizontal[2] = {{0, 100}, {100, 100}};
    line.AddPoints(rkPolyline, nullptr, 5, 2, horizontal, 0);

    // Kind 1 rectangle under a kind 2 rectangle elsewhere.
    TQBaseRenderElementRecorder rects;
    rects.AddRect(nullptr, 0, {0, 0, 10, 10});
    // Only records added by AddHitRect answer the quick test; plain rectangles, lines, parts and
    // text need the precise one.
    rects.AddHitRect(nullptr, 1, {20, 0, 30, 10});

    // Two overlapping rectangles: the later wins.
    TQBaseRenderElementRecorder overlap;
    overlap.AddRect(nullptr, 0, {0, 0, 10, 10});
    overlap.AddRect(nullptr, 1, {5, 5, 15, 15});

    // Points (R = 2 for width 2), a polygon outline and filled polygons.
    TQBaseRenderElementRecorder shapes;
    const TPoint dots[2] = {{0, 0}, {50, 0}};
    shapes.AddPoints(rkPoints, nullptr, 2, 2, dots, 0);
    const TPoint square[4] = {{100, 100}, {120, 100}, {120, 120}, {100, 120}};
    // The outline is closed from the last point back to the first, so the edge from (100, 120) to
    // (100, 100) counts although no point repeats.
    shapes.AddPoints(rkPolygonOutline, nullptr, 1, 4, square, 1);
    const TPoint square2[4] = {{200, 100}, {220, 100}, {220, 120}, {200, 120}};
    // A fill without an outline has no radius. Width 9 would reach 5.5 pixels if it counted, yet a
    // point 2 pixels outside the right edge at 220 must miss.
    shapes.AddPoints(rkPolygonFilled, nullptr, 9, 4, square2, 2);
    const TPoint square3[4] = {{300, 100}, {320, 100}, {320, 120}, {300, 120}};
    // With an outline the fill is widened: width 3 gives a radius of 2.5, so x = 322 hits beside
    // the edge at 320 and x = 323 misses.
    shapes.AddPoints(rkPolygonFilledOutlined, nullptr, 3, 4, square3, 3);
    shapes.AddRecord(rkNothing, nullptr, {400, 100, 420, 120}, 4);

    struct Row {
        const char* what;
        const TQBaseRenderElementRecorder* r;
        TPoint p;
        bool precise;
        int expected;
    };
    // The expected value is the index of the record within its own recorder, or -1 for none. Right
    // and bottom edges of an extent belong to it, which is why (10, 10) hits the rectangle ending
    // there.
    const Row rows[] = {
        {"line: 3 away hits", &line, {50, 103}, true, 0},
        {"line: 4 away misses", &line, {50, 104}, true, -1},
        {"line: above, 3 away", &line, {50, 97}, true, 0},
        {"line: past the end, within R", &line, {103, 100}, true, 0},
        {"line: past the grown extent", &line, {105, 100}, true, -1},
        {"line: quick test ignores kind 4", &line, {50, 100}, false, -1},
        {"quick test: kind 1 ignored", &rects, {5, 5}, false, -1},
        {"quick test: kind 2 found", &rects, {25, 5}, false, 1},
        {"precise: kind 1 found", &rects, {5, 5}, true, 0},
        {"edges of the extent count", &rects, {10, 10}, true, 0},
        {"overlap: the later record", &overlap, {7, 7}, true, 1},
        {"overlap: only the earlier", &overlap, {2, 2}, true, 0},
        {"points: within R of one", &shapes, {50, 2}, true, 0},
        {"points: between them", &shapes, {25, 0}, true, -1},
        {"outline: on the closing edge", &shapes, {100, 110}, true, 1},
        {"outline: inside is not on it", &shapes, {110, 110}, true, -1},
        {"filled: inside", &shapes, {210, 110}, true, 2},
        {"filled: width does not widen it", &shapes, {222, 110}, true, -1},
        {"filled and outlined: inside", &shapes, {310, 110}, true, 3},
        {"filled and outlined: near the outline", &shapes, {322, 110}, true, 3},
        {"filled and outlined: beyond R", &shapes, {323, 110}, true, -1},
        {"nothing is never hit", &shapes, {410, 110}, true, -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.r->HitTest(row.p, row.precise, nullptr), row.expected) << row.what;
}

// Part data of one polygon part: size, count, bounds top/left/bottom/right,
// a spare 16-bit value, flags, points.
void AppendPart(std::vector<uint8_t>& data, std::vector<int32_t>& offsets, const std::vector<TPoint>& pts,
                bool hole)
{
    // The offset is the byte position within the data block, taken before anything is appended.
    // For two four-point parts the offsets are 0 and 51.
    offsets.push_back(static_cast<int32_t>(data.size()));
    auto put32 = [&](int32_t v) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        data.insert(data.end(), b, b + 4);
    };
    auto put16 = [&](int16_t v) {
        uint8_t b[2];
        std::memcpy(b, &v, 2);
        data.insert(data.end(), b, b + 2);
    };
    // The bounds start from the first point, so pts must not be empty.
    int32_t l = pts[0].X, t = pts[0].Y, r = l, b = t;
    for (TPoint p : pts) {
        l = std::min(l, p.X), r = std::max(r, p.X), t = std::min(t, p.Y), b = std::max(b, p.Y);
    }
    // The size includes the 19-byte head, and each point takes two 32-bit values: four points give
    // 19 + 32 = 51.
    put32(19 + 8 * static_cast<int32_t>(pts.size()));
    put32(static_cast<int32_t>(pts.size()));
    // The bounds are stored in 16 bits while the points keep 32, so coordinates given to this
    // helper must fit into an int16_t.
    put16(int16_t(t)), put16(int16_t(l)), put16(int16_t(b)), put16(int16_t(r)), put16(0);
    // Bit 0 of the flags marks a hole.
    data.push_back(hole ? 1 : 0);
    for (TPoint p : pts) put32(p.X), put32(p.Y);
}

TEST(Recorder, PartsTestWithHoles)
{
    TQBaseRenderElementRecorder r;
    r.AddRect(nullptr, 0, {0, 0, 100, 100}); // an earlier record under the hole
    std::vector<uint8_t> data;
    std::vector<int32_t> offsets;
    AppendPart(data, offsets, {{10, 10}, {90, 10}, {90, 90}, {10, 90}}, false);
    AppendPart(data, offsets, {{40, 40}, {60, 40}, {60, 60}, {40, 60}}, true);
    r.AddParts(rkPartsOutlined, nullptr, 3, static_cast<int32_t>(data.size()), data.data(), offsets.data(), 2,
               {10, 10, 90, 90});
    // This later record has the same part data, but its extent starts at x = 110. It must not
    // answer at (20, 20), which shows that the extent is tested before the parts.
    r.AddParts(rkParts, nullptr, 3, static_cast<int32_t>(data.size()), data.data(), offsets.data(), 2,
               {110, 10, 190, 90});

    EXPECT_EQ(r.HitTest({20, 20}, true, nullptr), 1) << "inside the outer part";
    // The point is 10 pixels from the edges of the hole, too far for the outline radius, so the
    // parts do not answer and the rectangle below does.
    EXPECT_EQ(r.HitTest({50, 50}, true, nullptr), 0) << "the hole passes the test on to earlier records";
    // The rectangle of record 0 contains this point too, but the outlined parts were recorded
    // later and win.
    EXPECT_EQ(r.HitTest({92, 50}, true, nullptr), 1) << "outlined: within R = 2.5 of the outline";
    EXPECT_EQ(r.HitTest({50, 50}, false, nullptr), -1);

    // Without an outline the same parts answer only inside (R = 0).
    TQBaseRenderElementRecorder plain;
    plain.AddParts(rkParts, nullptr, 3, static_cast<int32_t>(data.size()), data.data(), offsets.data(), 2,
                   {10, 10, 90, 90});
    EXPECT_EQ(plain.HitTest({20, 20}, true, nullptr), 0);
    // The point still lies within the extent, whose edges count, so it is the polygon test that
    // rejects it.
    EXPECT_EQ(plain.HitTest({90, 50}, true, nullptr), -1) << "the right edge is outside";
    EXPECT_EQ(plain.HitTest({50, 50}, true, nullptr), -1);
}

TEST(Recorder, DamagedPartOffsetsAreSkipped)
{
    TQBaseRenderElementRecorder r;
    std::vector<uint8_t> data;
    std::vector<int32_t> offsets;
    AppendPart(data, offsets, {{10, 10}, {90, 10}, {90, 90}, {10, 90}}, false);
    // The data is 51 bytes long, so 1000 points past its end and -5 before its start. The valid
    // offset comes last, so a bad one must not end the search.
    const int32_t bad[3] = {1000, -5, 0};
    r.AddParts(rkParts, nullptr, 1, static_cast<int32_t>(data.size()), data.data(), bad, 3, {10, 10, 90, 90});
    EXPECT_EQ(r.HitTest({20, 20}, true, nullptr), 0) << "the one good part still answers";
    const int32_t none[1] = {1000};
    TQBaseRenderElementRecorder r2;
    r2.AddParts(rkParts, nullptr, 1, static_cast<int32_t>(data.size()), data.data(), none, 1, {10, 10, 90, 90});
    EXPECT_EQ(r2.HitTest({20, 20}, true, nullptr), -1);
}

TEST(Recorder, TextExtentTurnsCounterClockwiseAboutTheTopLeft)
{
    struct Row {
        double angle;
        TRect extent;
        uint16_t stored;
    };
    // The unturned box is 60 wide and 12 high. At 90 degrees the text runs upwards from (100,
    // 100), so the width reaches up to y = 40 and the height reaches right to x = 112. -270 is
    // stored as its equivalent 90, while 359.7 is rounded to 360 and not wrapped to 0.
    const Row rows[] = {
        {0, {100, 100, 160, 112}, 0},
        {90, {100, 40, 112, 100}, 90},
        {-270, {100, 40, 112, 100}, 90},
        {180, {40, 88, 100, 100}, 180},
        {270, {88, 100, 100, 160}, 270},
        {359.7, {100, 100, 160, 112}, 360},
    };
    for (const Row& row : rows) {
        TQBaseRenderElementRecorder r;
        r.AddText(rkTextCanvas, nullptr, "Label", "Verdana", 2, row.angle, -11, {100, 100, 160, 112}, 4);
        const TQRecordHead h = r.ReadHead(r.GetRecord(0));
        // At 359.7 degrees the box is slightly tilted, so the extent in that row is only a
        // placeholder and just the stored angle is checked.
        if (row.angle != 359.7) {
            EXPECT_EQ(h.Extent, row.extent) << row.angle;
        }
        // The payload is 16 fixed bytes, then 7 for the font name and 5 for the text.
        EXPECT_EQ(h.PayloadLength, 16 + 7 + 5);
        uint16_t angle;
        std::memcpy(&angle, h.Payload + 10, 2);
        EXPECT_EQ(angle, row.stored) << row.angle;
        EXPECT_EQ(I32At(h.Payload), 100) << "anchor x";
        EXPECT_EQ(I32At(h.Payload + 4), 100) << "anchor y";
        // Name and text follow each other without a terminator, so they can only be told apart by
        // their stored lengths.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.Payload + 16), 12), "VerdanaLabel");
    }
}

TEST(Recorder, TextWithoutScratchBitmapHitsAnywhereInItsExtent)
{
    TQBaseRenderElementRecorder r;
    // Turned by 90 degrees, the box becomes {100, 40, 112, 100}, so (101, 41) hits although it
    // lies far above the rectangle passed in.
    r.AddText(rkTextCanvas, nullptr, "Label", "Arial", 0, 90, -11, {100, 100, 160, 112}, 0);
    EXPECT_EQ(r.HitTest({101, 41}, true, nullptr), 0);
    EXPECT_EQ(r.HitTest({112, 100}, true, nullptr), 0);
    EXPECT_EQ(r.HitTest({113, 100}, true, nullptr), -1);
    EXPECT_EQ(r.HitTest({101, 41}, false, nullptr), -1);
}

TEST(Recorder, OverlongNamesAreCutToTheirLengthFields)
{
    TQBaseRenderElementRecorder r;
    const std::string name(300, 'N');
    r.AddText(rkTextBitmap, nullptr, "x", name, 0, 0, -11, {0, 0, 5, 5}, 0);
    const TQRecordHead h = r.ReadHead(r.GetRecord(0));
    // The name length is a single byte, so 300 characters are cut to 255. The payload must shrink
    // with it, otherwise the text would be looked for at the wrong place.
    EXPECT_EQ(h.Payload[12], 255);
    EXPECT_EQ(h.PayloadLength, 16 + 255 + 1);
}

} // namespace

#include <memory>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

namespace {

using namespace platform;

// The text drawn on its own, to find points on and off its ink.
struct InkMap {
    // As large as the extent, with its top-left pixel standing for the extent's top-left corner.
    TBitmap32 B;
    InkMap(const TRect& extent, const TLogFont& record, int x, int y, const std::string& text)
        : B(extent.Right - extent.Left, extent.Bottom - extent.Top)
    {
        // The ground is opaque black and the text white, so a pixel that differs from black,
        // including a faint smoothed edge, counts as ink.
        B.Clear(0xFF000000);
        TCanvas& c = B.Canvas();
        // A clear brush keeps the text output from filling the box behind the letters, which could
        // otherwise be taken for ink.
        c.Brush.Style = bsClear;
        c.Font.Color = clWhite;
        std::unique_ptr<TFontHandle, void (*)(TFontHandle*)> f(CreateFontHandle(record), &FreeFontHandle);
        CanvasTextOutWith(c, f.get(), x - extent.Left, y - extent.Top, text);
    }
    // Points outside the bitmap count as empty. The bounds are checked before the pixel is read,
    // so Near may ask beyond the edges.
    bool On(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < B.Width() && y < B.Height() && B.Pixel(x, y) != 0xFF000000u;
    }
    // Whether any of the nine pixels around is ink.
    bool Near(int x, int y) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (On(x + dx, y + dy)) return true;
        return false;
    }
};

// Compares HitTest at each pixel of the extent with an independent drawing of the same text: a hit
// is expected exactly where the pixel or one of its eight neighbours is ink.
TEST(Recorder, NinePixelTextProbeOnAScratchImage)
{
    for (const uint8_t kind : {rkTextBitmap, rkTextCanvas, rkTextBitmapAA}) {
        for (const int angle : {0, 90}) {
            // The turned case is run for one kind only, which leaves four combinations in all.
            if (kind != rkTextCanvas && angle != 0) continue;
            TLogFont record;
            record.SetFace("Arial");
            record.Height = -24;
            record.Weight = 700;
            // Escapement counts tenths of a degree, so 90 becomes 900. Face, height, weight and
            // angle must match the AddText call below, or the two drawings would differ.
            record.Escapement = angle * 10;
            std::unique_ptr<TFontHandle, void (*)(TFontHandle*)> f(CreateFontHandle(record), &FreeFontHandle);
            const std::string text = "T-i";
            const TRect rect{40, 60, 40 + FontTextWidth(f.get(), text), 60 + FontTextHeight(f.get())};
            TQBaseRenderElementRecorder r;
            r.AddText(kind, nullptr, text, "Arial", 2 /* bold */, angle, -24, rect, 0);
            // Read back from the record because AddText turns the box; for 90 degrees it differs
            // from rect.
            const TRect extent = r.ReadHead(r.GetRecord(0)).Extent;
            const InkMap ink(extent, record, rect.Left, rect.Top, text);

            // A scratch bitmap larger than the extent and full of old white.
            TBitmap32 scratch(300, 300);
            // Leftover white would look like ink everywhere, so this only passes if HitTest clears
            // the area it draws on.
            scratch.Clear(0xFFFFFFFF);
            int hits = 0, misses = 0;
            // The loops include the right and bottom edges, which belong to the extent but lie one
            // pixel outside the ink map. Such a point can still hit through a neighbour inside.
            for (int y = extent.Top; y <= extent.Bottom; ++y)
                for (int x = extent.Left; x <= extent.Right; ++x) {
                    const bool expected = ink.Near(x - extent.Left, y - extent.Top);
                    ASSERT_EQ(r.HitTest({x, y}, true, &scratch), expected ? 0 : -1)
                        << "kind " << int(kind) << " angle " << angle << " at " << x << "," << y;
                    (expected ? hits : misses)++;
                }
            // Guards against an empty comparison: if the font drew nothing, or filled the whole
            // box, one of the two counts would stay near zero.
            EXPECT_GT(hits, 20) << int(kind);
            EXPECT_GT(misses, 20) << int(kind);
            EXPECT_EQ(scratch.Width(), 300) << "the scratch bitmap only grows";
            EXPECT_EQ(r.HitTest({extent.Left - 1, extent.Top}, true, &scratch), -1);
        }
    }
    // A small scratch bitmap grows to the extent.
    TQBaseRenderElementRecorder r;
    r.AddText(rkTextBitmap, nullptr, "WW", "Arial", 0, 0, -30, {0, 0, 60, 40}, 0);
    // Width and height grow separately: 5 is raised to the 60 needed, while 100 already exceeds 40
    // and stays.
    TBitmap32 small(5, 100);
    r.HitTest({1, 1}, true, &small);
    EXPECT_EQ(small.Width(), 60);
    EXPECT_EQ(small.Height(), 100);
}

} // namespace

namespace {

// Alternates tests with changes to the same recorder, so that an answer based on anything kept
// from an earlier test would be caught.
TEST(Recorder, RepeatedHitTestsFollowEveryChange)
{
    TQBaseRenderElementRecorder r;
    const TPoint line[2] = {{0, 10}, {100, 10}};
    r.AddPoints(rkPolyline, nullptr, 5, 2, line, 0);
    EXPECT_EQ(r.HitTest({50, 13}, true, nullptr), 0);
    EXPECT_EQ(r.HitTest({50, 14}, true, nullptr), -1);
    r.AddHitRect(nullptr, 1, {40, 0, 60, 20});
    EXPECT_EQ(r.HitTest({50, 13}, true, nullptr), 1) << "a record added after a test is seen";
    EXPECT_EQ(r.HitTest({50, 13}, false, nullptr), 1);
    EXPECT_EQ(r.HitTest({70, 13}, false, nullptr), -1);
    r.Clear(false);
    EXPECT_EQ(r.HitTest({50, 13}, true, nullptr), -1);
    // The new record takes index 0, which the line had before. The old line's area must no longer
    // hit.
    r.AddRect(nullptr, 0, {0, 0, 5, 5});
    EXPECT_EQ(r.HitTest({50, 13}, true, nullptr), -1);
    EXPECT_EQ(r.HitTest({5, 5}, true, nullptr), 0);
    r.Clear(true);
    EXPECT_EQ(r.HitTest({5, 5}, true, nullptr), -1);
    // Extents at the ends of the 32-bit range grow without wrapping.
    r.AddPoints(rkPolyline, nullptr, 255, 2, std::array<TPoint, 2>{TPoint{INT32_MAX, 0}, TPoint{INT32_MAX, 0}}.data(), 0);
    EXPECT_EQ(r.HitTest({INT32_MAX - 100, 0}, true, nullptr), 0);
    // With wrapping 32-bit arithmetic INT32_MIN would seem to be one pixel from INT32_MAX and
    // would hit.
    EXPECT_EQ(r.HitTest({INT32_MIN, 0}, true, nullptr), -1);
}

} // namespace
