// Spreads and correlations of windows from the top (STDEV.S($A$1:A9),
// CORREL($A$1:A9,$B$1:B9) down a column) answer from moments carried row
// to row: as the two-pass walk to its last digits on data that cancels
// (1e9 plus small amounts, one number repeated), with its errors, and the
// same bit for bit whichever way a value is found (the column's moments, a
// lone formula's walk, one thread or eight, groups or none, after edits).
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace platform::sheet;

namespace formula_range_moments {

using Sheets = std::vector<std::shared_ptr<SheetData>>;

std::string N(int64_t i) { return std::to_string(i); }

void Put(SheetData& s, int32_t col, int32_t row, const std::string& input) {
    CellData d;
    if (input.empty()) {
        s.Put(col, row, d);
        return;
    }
    if (input[0] == '=') {
        d.Kind = CellKind::Formula;
        d.SetInput(input);
    } else if (input[0] == '\'') {
        d.Kind = CellKind::Text;
        d.SetInput(input.substr(1));
    } else {
        d.Kind = CellKind::Number;
        char* end = nullptr;
        d.SetValue(std::strtod(input.c_str(), &end));
    }
    s.Put(col, row, d);
}

std::string Exact(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

constexpr int32_t kRows = 300;
// The formulas of columns C.. at row k (1-based), over A (and B).
// STDEV.S of both columns row by row; the lines through the pairs (B's on
// A's) from the top, FORECAST over both whole columns on every row, and
// RSQ from the top as CORREL.
const char* const kFunctions[] = {"STDEV.S", "VAR.S",      "STDEV.P", "VAR.P", "CORREL",  "STDEV.S",
                                  "SLOPE",   "INTERCEPT", "COVARIANCE.S", "STEYX", "FORECAST", "RSQ"};
constexpr int kFormulas = 12;
std::string Formula(int f, int32_t k) {
    const std::string fn = kFunctions[f];
    const std::string a = "$A$1:A" + N(k), b = "$B$1:B" + N(k);
    if (f == 4 || f == 8 || f == 11) return "=" + fn + "(" + a + "," + b + ")";
    if (f == 5) return "=STDEV.S($A$1:B" + N(k) + ")";
    if (f == 6 || f == 7 || f == 9) return "=" + fn + "(" + b + "," + a + ")";
    if (f == 10) return "=FORECAST(ROW(),$B$1:$B$" + N(kRows) + ",$A$1:$A$" + N(kRows) + ")";
    return "=" + fn + "($A$1:A" + N(k) + ")";
}

// A data set: the inputs of A and B at row k (1-based; "" none, "'x" a
// text, "=..." a formula).
struct Data {
    const char* Name;
    std::function<std::string(int32_t k)> A, B;
};

std::string Num(double v) { return Exact(v); }

const std::vector<Data>& Sets() {
    static const std::vector<Data> sets = {
        {"decimals", [](int32_t k) { return Num((k * 37 % 101) + (k * 7 % 10) / 10.0); },
         [](int32_t k) { return Num((k * 53 % 89) / 8.0 - 3.3); }},
        {"1e9 plus small amounts", [](int32_t k) { return Num(1e9 + (k % 97) / 100.0); },
         [](int32_t k) { return Num(1e9 + (k * 13 % 31) / 7.0 + k * 1e-3); }},
        {"1e12 plus cents", [](int32_t k) { return Num(1e12 + (k * 7 % 100) / 100.0); },
         [](int32_t k) { return Num(-1e12 + (k % 3) / 100.0); }},
        {"one number again", [](int32_t) { return Num(0.1); }, [](int32_t k) { return Num(k); }},
        {"a third of a billion", [](int32_t) { return Num(1e9 / 3); }, [](int32_t) { return Num(1e9 / 3); }},
        {"then one other", [](int32_t k) { return Num(k < 200 ? 0.1 : 0.2); },
         [](int32_t k) { return Num(k < 100 ? 5.0 : 5.5); }},
        {"texts, blanks and errors",
         [](int32_t k) {
             return k == 150 ? "=1/0" : k % 9 == 0 ? "'Ōtaki" : k % 11 == 0 ? "" : Num(k * 1.25 - 40);
         },
         [](int32_t k) { return k == 250 ? "=NA()" : k % 7 == 0 ? "=TRUE()" : Num((k * 31 % 17) * 0.5); }},
        {"tiny", [](int32_t k) { return Num((k % 13 + 1) * 1e-200); }, [](int32_t k) { return Num((k % 5) * 1e-300); }},
        {"huge", [](int32_t k) { return Num((k % 13 + 1) * 1e150); }, [](int32_t k) { return Num(-(k % 5) * 1e140); }},
        {"past a double's squares", [](int32_t k) { return Num((k % 13 + 1) * 1e200); },
         [](int32_t k) { return Num(k * 1e300); }},
        {"exactly in line", [](int32_t k) { return Num(k * 0.3); }, [](int32_t k) { return Num(2 * (k * 0.3) + 1); }},
        {"computed", [](int32_t k) { return "=ROW()*1.1+MOD(ROW(),7)/3"; },
         [](int32_t k) { return "=SQRT(ROW())+1e6"; }},
    };
    return sets;
}

Sheets Book(const Data& d, const std::function<bool(int f, int32_t k)>& formulaAt) {
    Sheets sheets{std::make_shared<SheetData>()};
    for (int32_t k = 1; k <= kRows; ++k) {
        Put(*sheets[0], 0, k - 1, d.A(k));
        Put(*sheets[0], 1, k - 1, d.B(k));
        for (int f = 0; f < kFormulas; ++f)
            if (formulaAt(f, k)) Put(*sheets[0], 2 + f, k - 1, Formula(f, k));
    }
    return sheets;
}

// What a formula cell holds: its kind, its number bit for bit, its text.
using Shown = std::tuple<int, uint64_t, std::string>;
Shown At(const Sheets& s, int32_t col, int32_t row) {
    const CellData* d = s[0]->Find(col, row);
    if (!d) return {-1, 0, ""};
    return {int(d->ResultType), std::bit_cast<uint64_t>(d->Value()), d->ResultText()};
}

void Compute(Sheets& s) {
    formula::Engine e(s);
    ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
}

// The two-pass walk's value of rows 1..k: (x - mean)² added compensated,
// the mean of the compensated sum; the first error (A's before B's).
struct Walked {
    std::string Error;
    double Value = 0;
};
struct TwoPass {
    double S = 0, C = 0;
    void Add(double x) {
        const double t = S + x;
        C += std::fabs(S) >= std::fabs(x) ? (S - t) + x : (x - t) + S;
        S = t;
    }
    double Total() const { return S + C; }
};
// The line's functions of the pairs (x the A's, y the B's), from the
// two-pass sums.
Walked WalkLine(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<bool>& hasX,
                const std::vector<bool>& hasY, const std::string& errA, const std::string& errB, int f, int32_t k) {
    // The y's are read first but by COVARIANCE.S.
    const std::string& first = f == 8 ? errA : errB;
    const std::string& second = f == 8 ? errB : errA;
    if (!first.empty()) return {first};
    if (!second.empty()) return {second};
    std::vector<double> px, py;
    for (size_t i = 0; i < xs.size(); ++i)
        if (hasX[i] && hasY[i]) px.push_back(xs[i]), py.push_back(ys[i]);
    const double n = double(px.size());
    TwoPass sx, sy, xx, yy, xy;
    for (size_t i = 0; i < px.size(); ++i) sx.Add(px[i]), sy.Add(py[i]);
    const double mx = n ? sx.Total() / n : 0, my = n ? sy.Total() / n : 0;
    for (size_t i = 0; i < px.size(); ++i) {
        xx.Add((px[i] - mx) * (px[i] - mx));
        yy.Add((py[i] - my) * (py[i] - my));
        xy.Add((px[i] - mx) * (py[i] - my));
    }
    const double sxx = xx.Total(), syy = yy.Total(), sxy = xy.Total();
    double v = 0;
    if (f == 8) {
        if (n < 2) return {"#DIV/0!"};
        v = sxy / (n - 1);
    } else if (f == 9) {
        if (n < 3 || sxx == 0) return {"#DIV/0!"};
        v = std::sqrt(std::max(0.0, syy - sxy * sxy / sxx) / (n - 2));
    } else {
        if (n == 0) return {"#N/A"};
        if (sxx == 0) return {"#DIV/0!"};
        const double slope = sxy / sxx, intercept = my - slope * mx;
        v = f == 6 ? slope : f == 7 ? intercept : intercept + slope * double(k);
    }
    if (!std::isfinite(v)) return {"#NUM!"};
    return {"", v};
}

Walked Walk(const Sheets& computed, int f, int32_t k) {
    std::vector<double> xs, ys;
    std::string errA, errB;
    std::vector<bool> hasX, hasY;
    std::vector<double> both;  // row by row
    std::string errBoth;
    for (int32_t r = 0; r < (f == 10 ? kRows : k); ++r)
        for (int col = 0; col < 2; ++col) {
            const CellData* d = computed[0]->Find(col, r);
            const bool number = d && (d->Kind == CellKind::Number ||
                                      (d->Kind == CellKind::Formula && d->ResultType == ResultKind::Number));
            std::string& err = col == 0 ? errA : errB;
            if (d && d->Kind == CellKind::Formula && d->ResultType == ResultKind::Error && err.empty())
                err = d->ResultText();
            if (d && d->Kind == CellKind::Formula && d->ResultType == ResultKind::Error && errBoth.empty())
                errBoth = d->ResultText();
            if (number) both.push_back(d->Value());
            (col == 0 ? hasX : hasY).push_back(number);
            if (number) (col == 0 ? xs : ys).push_back(number ? d->Value() : 0);
            else (col == 0 ? xs : ys).push_back(NAN);
        }
    if (f == 5) {
        if (!errBoth.empty()) return {errBoth};
        xs = both;
        hasX.assign(both.size(), true);
        f = 0;
    }
    // RSQ: CORREL's square, no pairs "#N/A".
    const bool squared = f == 11;
    if (squared) f = 4;
    if (f >= 6) return WalkLine(xs, ys, hasX, hasY, errA, errB, f, k);
    if (!errA.empty()) return {errA};
    if (f == 4 && !errB.empty()) return {errB};
    if (f < 4) {
        std::vector<double> v;
        for (size_t i = 0; i < xs.size(); ++i)
            if (hasX[i]) v.push_back(xs[i]);
        const bool population = f >= 2;
        if (v.empty() || (!population && v.size() < 2)) return {"#DIV/0!"};
        TwoPass s, q;
        for (double x : v) s.Add(x);
        const double mean = s.Total() / double(v.size());
        for (double x : v) q.Add((x - mean) * (x - mean));
        const double var = q.Total() / double(population ? v.size() : v.size() - 1);
        const double spread = f % 2 == 0 ? std::sqrt(var) : var;
        if (!std::isfinite(spread)) return {"#NUM!"};
        return {"", spread};
    }
    std::vector<double> px, py;
    for (size_t i = 0; i < xs.size(); ++i)
        if (hasX[i] && hasY[i]) px.push_back(xs[i]), py.push_back(ys[i]);
    if (px.empty() && squared) return {"#N/A"};
    if (px.size() < 2) return {"#DIV/0!"};
    TwoPass sx, sy, xx, yy, xy;
    for (size_t i = 0; i < px.size(); ++i) sx.Add(px[i]), sy.Add(py[i]);
    const double mx = sx.Total() / double(px.size()), my = sy.Total() / double(px.size());
    for (size_t i = 0; i < px.size(); ++i) {
        xx.Add((px[i] - mx) * (px[i] - mx));
        yy.Add((py[i] - my) * (py[i] - my));
        xy.Add((px[i] - mx) * (py[i] - my));
    }
    if (xx.Total() == 0 || yy.Total() == 0) return {"#DIV/0!"};
    const double r = xy.Total() / std::sqrt(xx.Total() * yy.Total());
    if (!std::isfinite(r)) return {"#NUM!"};
    return {"", squared ? r * r : r};
}

// What a line's value is measured against: its size were the pairs
// perfectly in line (their products of deviations cancel near none).
double LineScale(const Sheets& s, int f, int32_t k) {
    const int32_t rows = f == 10 ? kRows : k;
    double mean[2] = {0, 0}, spread[2] = {0, 0};
    for (int col = 0; col < 2; ++col) {
        std::vector<double> v;
        for (int32_t r = 0; r < rows; ++r)
            if (const CellData* d = s[0]->Find(col, r);
                d && (d->Kind == CellKind::Number ||
                      (d->Kind == CellKind::Formula && d->ResultType == ResultKind::Number)))
                v.push_back(d->Value());
        for (double x : v) mean[col] += x / double(v.size());
        for (double x : v) spread[col] += (x - mean[col]) * (x - mean[col]) / double(v.size());
        spread[col] = std::sqrt(spread[col]);
    }
    const double ratio = spread[0] > 0 ? spread[1] / spread[0] : 0;
    if (f == 8) return spread[0] * spread[1];
    // STEYX takes the root of a difference that cancels where the pairs lie
    // in line: either way keeps about half the digits there.
    if (f == 9) return spread[1] * 1e5;
    return std::fabs(mean[1]) + spread[1] + ratio * (double(kRows) + std::fabs(mean[0]) + spread[0]);
}

// Each data set is a case of its own: a set's book and its walks take
// seconds under the sanitizers, and the sets run side by side.
class FormulaRangeMomentsOfSet : public ::testing::TestWithParam<size_t> {};

INSTANTIATE_TEST_SUITE_P(Each, FormulaRangeMomentsOfSet, ::testing::Range<size_t>(0, Sets().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (char c : std::string(Sets()[info.param].Name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// Every row of every function as the two-pass walk gives it: spreads to
// within a few of its last bits, correlations (whose walk rounds each
// product, far from the exact value near none) to 1e-15.
TEST_P(FormulaRangeMomentsOfSet, WindowsFromTheTopAnswerAsTheTwoPassWalk) {
    {
        const Data& d = Sets()[GetParam()];
        Sheets s = Book(d, [](int, int32_t) { return true; });
        Compute(s);
        int wrong = 0;
        for (int f = 0; f < kFormulas && wrong < 5; ++f)
            for (int32_t k = 1; k <= kRows && wrong < 5; ++k) {
                const Walked w = Walk(s, f, k);
                const CellData* c = s[0]->Find(2 + f, k - 1);
                ASSERT_NE(c, nullptr);
                const std::string where = std::string(d.Name) + ": " + Formula(f, k);
                if (!w.Error.empty()) {
                    if (c->ResultText() != w.Error) ++wrong, ADD_FAILURE() << where << " shows " << c->ResultText();
                    continue;
                }
                if (c->ResultType != ResultKind::Number) {
                    ++wrong;
                    ADD_FAILURE() << where << " shows " << c->ResultText() << ", walked " << Exact(w.Value);
                    continue;
                }
                const double got = c->Value();
                const double off = std::fabs(got - w.Value);
                const bool near = f == 4 || f == 11 ? off <= 2e-15
                                  : f >= 6 && f <= 10 ? off <= 1e-12 * LineScale(s, f, k)
                                           : off <= 4e-16 * std::fabs(w.Value);
                if (!near) {
                    ++wrong;
                    ADD_FAILURE() << where << " gives " << Exact(got) << ", walked " << Exact(w.Value);
                }
            }
    }
}

// A lone formula walks its range (asked once, nothing kept); the column
// reads the moments it carries. Both, the column on eight threads, and
// without groups give the same bits; and so does a column edited (an
// error put in and taken out, numbers changed) beside a fresh book of the
// edited data.
TEST_P(FormulaRangeMomentsOfSet, EveryWayToAValueGivesTheSameBits) {
    struct ThreadsOf {
        explicit ThreadsOf(unsigned n) { formula::Engine::SetThreads(n); }
        ~ThreadsOf() { formula::Engine::SetThreads(0); }
    };
    const auto all = [](int, int32_t) { return true; };
    {
        const Data& d = Sets()[GetParam()];
        Sheets one;
        {
            ThreadsOf t(1);
            one = Book(d, all);
            Compute(one);
        }
        Sheets eight;
        {
            ThreadsOf t(8);
            eight = Book(d, all);
            Compute(eight);
        }
        Sheets flat = Book(d, all);
        formula::Engine::SetGrouping(false);
        Compute(flat);
        formula::Engine::SetGrouping(true);
        for (int f = 0; f < kFormulas; ++f)
            for (int32_t k = 1; k <= kRows; ++k) {
                ASSERT_EQ(At(eight, 2 + f, k - 1), At(one, 2 + f, k - 1)) << Formula(f, k);
                ASSERT_EQ(At(flat, 2 + f, k - 1), At(one, 2 + f, k - 1)) << Formula(f, k);
            }
        for (int32_t k : {1, 63, 64, 65, 150, 249, 250, kRows})
            for (int f = 0; f < kFormulas; ++f) {
                Sheets lone = Book(d, [&](int g, int32_t r) { return g == f && r == k; });
                Compute(lone);
                ASSERT_EQ(At(lone, 2 + f, k - 1), At(one, 2 + f, k - 1)) << Formula(f, k);
            }

        // Edits: an error high up, then numbers below it and the error
        // taken out again, each beside a fresh book of the same data.
        Sheets edited = Book(d, all);
        formula::Engine e(edited);
        ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
        const std::vector<std::tuple<int32_t, int32_t, std::string>> edits = {
            {0, 80, "=1/0"}, {1, 120, "7.25"}, {0, 200, "1e9"}, {0, 80, "3.5"}, {1, 10, "'Whangārei"}};
        Data now = d;
        for (const auto& [col, row, input] : edits) {
            Put(*edited[0], col, row, input);
            e.CellChanged(0, col, row);
            ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
            const auto before = col == 0 ? now.A : now.B;
            const int32_t k = row + 1;
            const std::string value = input;
            (col == 0 ? now.A : now.B) = [before, k, value](int32_t r) { return r == k ? value : before(r); };
            Sheets fresh = Book(now, all);
            Compute(fresh);
            for (int f = 0; f < kFormulas; ++f)
                for (int32_t r = 1; r <= kRows; ++r)
                    ASSERT_EQ(At(edited, 2 + f, r - 1), At(fresh, 2 + f, r - 1))
                        << Formula(f, r) << " after " << input << " at row " << k;
        }
    }
}

} // namespace formula_range_moments

namespace formula_range_moments {

// A column of windows from the top costs its rows: twice the rows, about
// twice the work (a walk of every window would be four times).
TEST(FormulaRangeMoments, AColumnOfWindowsCostsItsRows) {
    const auto work = [](int32_t rows) {
        Sheets s{std::make_shared<SheetData>()};
        for (int32_t k = 1; k <= rows; ++k) {
            Put(*s[0], 0, k - 1, Num(1e9 + (k * 37 % 101) / 10.0));
            Put(*s[0], 1, k - 1, Num((k * 53 % 89) / 8.0));
            for (int f = 0; f < kFormulas; ++f) Put(*s[0], 2 + f, k - 1, Formula(f, k));
        }
        formula::Engine e(s);
        EXPECT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
        EXPECT_EQ(e.StoppedFormulas(), 0u);
        return double(e.WorkDone());
    };
    const double small = work(2000), large = work(4000);
    EXPECT_LT(large / small, 2.5) << small << " then " << large;
}

} // namespace formula_range_moments
