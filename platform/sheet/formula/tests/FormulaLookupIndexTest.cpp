// The lookup index answers every question as a walk of its range's stored
// cells answers it: the first match, the count and places of the matches,
// sorted lookups both ways, and a cell's place by its offset; over groups
// of many cells beside groups of one, values all different, numbers rising
// (and the rise broken), falling, every kind of value mixed, names with
// macrons composed and decomposed, a few names over and over, ranges with
// every cell stored, with gaps, reaching the sheet's last row, and too wide
// for their offsets to fit 32 bits.
#include "platform/core/CodePage.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaLookupIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using namespace platform::sheet::formula;

namespace formula_lookup_index {

struct Stored {
    int32_t Col, Row;
    Value V;
};

// The cells of one range, handed out row by row as the engine does.
class Cells : public Context {
public:
    explicit Cells(std::vector<Stored> cells) : All(std::move(cells)) {}
    std::vector<Stored> All;
    int Sheet() const override { return 0; }
    int32_t Col() const override { return 0; }
    int32_t Row() const override { return 0; }
    Value CellValue(int, int32_t col, int32_t row) override {
        for (const Stored& s : All)
            if (s.Col == col && s.Row == row) return s.V;
        return Value::Blank();
    }
    void ForEachStored(const Ref& r, const std::function<bool(int32_t, int32_t, const Value&)>& visit) override {
        for (const Stored& s : All)
            if (s.Col >= r.Left && s.Col <= r.Right && s.Row >= r.Top && s.Row <= r.Bottom && !visit(s.Col, s.Row, s.V))
                return;
    }
    bool Charge(uint64_t) override { return true; }
    bool Exhausted() const override { return false; }
    double Now() const override { return 0; }
    int32_t LastStoredRow(int) override { return All.empty() ? -1 : All.back().Row; }
};

Value N(double x) { return Value::Number(x); }
Value T(const char* utf8) { return Value::Str(platform::Utf8ToCp1252(utf8)); }

// One column of values from row `top` down, every `step` rows.
std::vector<Stored> Column(const std::vector<Value>& values, int32_t col = 0, int32_t top = 0, int32_t step = 1) {
    std::vector<Stored> out;
    for (size_t i = 0; i < values.size(); ++i) out.push_back({col, top + int32_t(i) * step, values[i]});
    return out;
}

// Cells far apart across a whole sheet: offsets past 32 bits.
std::vector<Stored> Spread() {
    std::vector<Stored> out;
    const Value vs[] = {N(4), T("Ōtaki"), N(4), Value::Boolean(true), N(-3), T("ōtaki"), N(9)};
    int32_t row = 0;
    for (int i = 0; i < 14; ++i) {
        out.push_back({int32_t((i * 5417) % 16384), row, vs[i % 7]});
        row += 70000 + i;
    }
    return out;
}

struct Answer {
    int64_t First = -1;
    size_t Count = 0;
    std::vector<int64_t> Offsets;
};

TEST(FormulaLookupIndex, AnswersAsTheWalk) {
    const double nearOne = 1 + std::ldexp(1.0, -50);
    const struct {
        const char* Name;
        std::vector<Stored> Cells;
        Ref R;
    } cases[] = {
        // A group of many cells, then groups of one, then the many again;
        // numbers all but one.
        {"many then one",
         Column({Value::Boolean(false), N(5), N(5), N(5), N(5), N(5), N(5), N(7), N(1), N(nearOne), N(-0.0), N(0), N(5), N(2), N(5)}),
         {0, 0, 0, 0, 1048575}},
        {"mixed kinds",
         Column({T("Whangārei"), N(3), T("WHANGĀREI"), Value::Boolean(false), Value::Fail(Error::NA), T("Ōtaki"),
                 T("O\u0304taki"), T("o\u0304TAKI"), N(3), T("ōtaki"), Value::Boolean(true), T("5"), N(5),
                 Value::Fail(Error::Div0), T("whangarei"), Value::Fail(Error::NA), T("Kaikōura"), N(-2)},
                1, 4, 3),
         {0, 1, 2, 1, 200}},
        // Sums of tenths beside the tenths they equal at 15 digits, either
        // first.
        {"tenths", Column({N(0.1 + 0.2), N(0.3), N(0.1), N(0.3), N(0.1 + 0.2), N(0.7 + 0.1), N(0.8)}),
         {0, 0, 0, 0, 1048575}},
        // Two columns: offsets count across, then down.
        {"numbers only", Column({N(3), N(1), N(4), N(1), N(5), N(9), N(2), N(6), N(5), N(3)}, 0, 10, 7),
         {0, 0, 10, 0, 1048575}},
        {"two columns",
         [] {
             auto a = Column({N(2), T("Taupō"), N(8), N(2), Value::Boolean(true)}, 0);
             auto b = Column({N(8), N(2), T("taupō"), Value::Boolean(true), N(1)}, 1);
             std::vector<Stored> out;
             for (size_t i = 0; i < a.size(); ++i) {
                 out.push_back(a[i]);
                 out.push_back(b[i]);
             }
             return out;
         }(),
         {0, 0, 0, 1, 99}},
        {"whole sheet", Spread(), {0, 0, 0, 16383, 1048575}},
        // A row of cells side by side, then cells far apart.
        {"whole sheet, a full row first",
         [] {
             std::vector<Stored> out = {{0, 0, N(4)}, {1, 0, T("Ōtaki")}, {2, 0, N(-3)}, {3, 0, N(4)}};
             for (Stored s : Spread()) {
                 s.Row += 1;
                 out.push_back(s);
             }
             return out;
         }(),
         {0, 0, 0, 16383, 1048575}},
        // Every cell stored, each number above all before it, down to the
        // sheet's last row.
        {"rising to the last row",
         Column({N(-4), N(-1), N(0), N(0.5), N(1), N(nearOne), N(2), N(3), N(8), N(13), N(16), N(1e6)}, 0, 1048564),
         {0, 0, 0, 0, 1048575}},
        // Rising numbers after a name, a gap in the middle, a name among
        // them (composed above, decomposed below).
        {"rising with a gap",
         [] {
             auto out = Column({T("Ōtaki"), N(1), N(2), N(3)}, 2, 1);
             for (const Stored& s : Column({N(5), N(8), T("O\u0304taki"), N(13)}, 2, 8)) out.push_back(s);
             return out;
         }(),
         {0, 2, 1, 2, 40}},
        {"rising with repeats", Column({N(1), N(1), N(2), N(2), N(2), N(3), N(7)}), {0, 0, 0, 0, 6}},
        {"rising with one repeat", Column({N(-1), N(1), N(2), N(3), N(5), N(5), N(8), N(13), N(16)}),
         {0, 0, 0, 0, 1048575}},
        {"rising but one dip",
         Column({N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(2.5), N(9), N(12), N(13)}), {0, 0, 0, 0, 11}},
        // Rising until a number equal to one before it, then any order.
        {"rise broken",
         Column({N(1), N(2), N(4), N(8), N(16), N(4), N(3), N(16), N(-0.0), N(0), N(13), N(3)}, 0, 3),
         {0, 0, 2, 0, 99}},
        {"falling", Column({N(16), N(13), N(8), N(5), N(3), N(2), N(1), N(-1)}), {0, 0, 0, 0, 1048575}},
        // One number many times among numbers of one cell each, every
        // other row.
        {"one many among ones",
         Column({N(10), N(3), N(7), N(3), N(12), N(3), N(1), N(3), N(9), N(3), N(-2)}, 0, 5, 2),
         {0, 0, 3, 0, 60}},
        // Names each of their own, composed and decomposed.
        {"names each of their own",
         Column({T("Whangārei"), T("Ōtaki"), T("O\u0304taki"), T("Kaikōura"), T("Taupō"), T("Ngāruawāhia"),
                 T("Whangarei")}),
         {0, 0, 0, 0, 6}},
        // A few names over and over (a column of places), new smallest and
        // largest ones coming late, composed and decomposed, in both cases.
        {"few names repeated",
         [] {
             const char* names[] = {"Taupō", "Whangārei", "Taupō", "Ōtaki", "whangārei", "TAUPŌ", "Kaikōura",
                                    "Ōtaki", "Ngāruawāhia", "kaikōura", "Whangārei", "Aotea", "Ōtaki",
                                    "Zealandia", "aotea", "Taupō", "WHANGĀREI", "Kaikōura"};
             std::vector<Value> out;
             for (int round = 0; round < 3; ++round)
                 for (const char* n : names) out.push_back(T(n));
             return Column(out, 0, 2);
         }(),
         {0, 0, 0, 0, 1048575}},
        {"names falling",
         Column({T("Whangārei"), T("Taupō"), T("Ōtaki"), T("Ngāruawāhia"), T("Kaikōura"), T("kaikoura")}, 0, 1),
         {0, 0, 0, 0, 1048575}},
    };
    const std::vector<Value> probes = {
        N(5), N(7), N(1), N(0), N(3), N(2), N(8), N(4), N(-3), N(9), N(6), N(-2), N(1e9), N(16), N(13), N(0.5),
        N(1e6), N(-4), N(-5), N(12), N(nearOne), N(0.3), N(0.1 + 0.2), N(0.8), N(0.1),
        T("whangārei"), T("ngāruawāhia"), T("Whangarei"), T("KAIKOURA"), T("Ōtaki"), T("ŌTAKI"), T("o\u0304taki"),
        T("TAUPŌ"), T("5"), T("kaikōura"), T("zz"), T("Aotea"), T("Zealandia"), T("m"), T("a"),
        Value::Boolean(true), Value::Boolean(false), Value::Fail(Error::NA), Value::Fail(Error::Div0),
        Value::Fail(Error::Ref),
    };
    const char* const patterns[] = {"wh*", "ō?aki", "*", "o\u0304*", "t*", "k?i*", "n*"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Cells cx(c.Cells);
        LookupIndex index;
        ASSERT_TRUE(index.Build(cx, c.R));
        const int64_t width = c.R.Width();
        const auto offsetOf = [&](const Stored& s) { return int64_t(s.Row - c.R.Top) * width + (s.Col - c.R.Left); };

        // Places and offsets, each cell in its group.
        ASSERT_EQ(index.Size(), c.Cells.size());
        for (uint32_t p = 0; p < index.Size(); ++p) {
            EXPECT_EQ(index.Offset(p), offsetOf(c.Cells[p]));
            EXPECT_EQ(index.PlaceAt(offsetOf(c.Cells[p])), int64_t(p));
            const bool nextBeside = p + 1 < index.Size() && offsetOf(c.Cells[p + 1]) == offsetOf(c.Cells[p]) + 1;
            EXPECT_EQ(index.PlaceAt(offsetOf(c.Cells[p]) + 1), nextBeside ? int64_t(p + 1) : -1);
            const bool lastBeside = p > 0 && offsetOf(c.Cells[p - 1]) == offsetOf(c.Cells[p]) - 1;
            EXPECT_EQ(index.PlaceAt(offsetOf(c.Cells[p]) - 1), lastBeside ? int64_t(p - 1) : -1);
        }
        // Cells share a group exactly when alike: the same number (0 and -0
        // alike), texts of the same folded letters, the same truth value or
        // error.
        const auto alike = [](const Value& a, const Value& b) {
            if (a.K != b.K) return false;
            if (a.IsText()) return fn::FoldedLetters(a.Text) == fn::FoldedLetters(b.Text);
            return a.IsError() ? a.Err == b.Err : a.Num == b.Num;
        };
        for (uint32_t p = 0; p < index.Size(); ++p)
            for (uint32_t q = 0; q < p; ++q)
                EXPECT_EQ(index.Group(p) == index.Group(q), alike(c.Cells[p].V, c.Cells[q].V))
                    << "places " << q << ", " << p;
        // Each group's members: the places of its cells, in order.
        for (uint32_t g = 0; g < index.Groups(); ++g) {
            std::vector<uint32_t> held;
            for (uint32_t p = 0; p < index.Size(); ++p)
                if (index.Group(p) == g) held.push_back(p);
            std::vector<uint32_t> members;
            index.Places({g}, members);
            EXPECT_EQ(members, held) << "group " << g;
            EXPECT_EQ(index.Count({g}), held.size()) << "group " << g;
            EXPECT_EQ(index.FirstOffset({g}), held.empty() ? -1 : index.Offset(held[0])) << "group " << g;
        }
        EXPECT_EQ(index.PlaceAt(-1), -1);
        EXPECT_EQ(index.PlaceAt(width * c.R.Height()), -1);

        std::vector<fn::Criterion> criteria;
        std::vector<std::string> said;
        for (const Value& v : probes) {
            criteria.push_back(fn::Criterion::Lookup(v));
            said.push_back(v.IsText() ? v.Text.Str() : v.IsError() ? ErrorText(v.Err) : GeneralNumberText(v.Num));
        }
        for (const char* p : patterns) {
            criteria.push_back(fn::Criterion::Parse(T(p)));
            said.push_back(platform::Utf8ToCp1252(p));
        }
        size_t answered = 0;
        for (size_t i = 0; i < criteria.size(); ++i) {
            SCOPED_TRACE(said[i]);
            Answer walked;
            for (const Stored& s : c.Cells)
                if (criteria[i].Matches(s.V)) {
                    if (walked.First < 0) walked.First = offsetOf(s);
                    ++walked.Count;
                    walked.Offsets.push_back(offsetOf(s));
                }
            std::vector<uint32_t> groups, places;
            if (!index.Matching(criteria[i], groups)) continue;  // the caller walks
            ++answered;
            Answer got{index.FirstOffset(groups), index.Count(groups), {}};
            index.Places(groups, places);
            for (const uint32_t p : places) got.Offsets.push_back(index.Offset(p));
            EXPECT_EQ(std::make_tuple(got.First, got.Count, got.Offsets), std::make_tuple(walked.First, walked.Count, walked.Offsets));
        }
        EXPECT_EQ(answered, criteria.size());
        // Sorted lookups: the last cell of the kind before the walk stops.
        for (size_t i = 0; i < probes.size(); ++i)
            for (const bool downward : {false, true}) {
                SCOPED_TRACE(said[i] + (downward ? " downward" : " upward"));
                int64_t found = -1;
                for (const Stored& s : c.Cells) {
                    const int k = fn::CompareSameKind(s.V, probes[i]);
                    if (k == 2) continue;
                    if (downward ? k < 0 : k > 0) break;
                    found = offsetOf(s);
                }
                EXPECT_EQ(index.Sorted(probes[i], downward), found);
            }
    }
}

} // namespace formula_lookup_index
