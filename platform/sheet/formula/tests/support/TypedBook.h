#pragma once
// A one-sheet book for the engine's tests, its cells put in as typed, and
// what its formulas show, bit for bit, to compare books computed apart.
#include "platform/core/CodePage.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace typed_book {

using Sheets = std::vector<std::shared_ptr<platform::sheet::SheetData>>;

inline std::string N(int64_t i) { return std::to_string(i); }
// A UTF-8 text in the book's code page.
inline std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

// The cell as typed: "" blank, "=..." a formula, "'..." a text, TRUE and
// FALSE the truth values, anything else a number.
inline void Put(platform::sheet::SheetData& s, int32_t col, int32_t row, const std::string& input) {
    using platform::sheet::CellKind;
    platform::sheet::CellData d;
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
    } else if (input == "TRUE" || input == "FALSE") {
        d.Kind = CellKind::Formula;
        d.SetInput("=" + input + "()");
    } else {
        d.Kind = CellKind::Number;
        d.SetValue(std::stod(input));
    }
    s.Put(col, row, d);
}

// What a cell of the first sheet shows: its result's kind, its number's
// bits and its text; -1 for no cell.
using Shown = std::tuple<int, uint64_t, std::string>;
inline Shown At(const Sheets& s, int32_t col, int32_t row) {
    const platform::sheet::CellData* d = s[0]->Find(col, row);
    if (!d) return {-1, 0, ""};
    return {int(d->ResultType), std::bit_cast<uint64_t>(d->Value()), d->ResultText()};
}

// What every formula of the first sheet from column `first` on shows.
inline std::vector<std::tuple<int32_t, int32_t, Shown>> Formulas(const Sheets& s, int32_t first) {
    std::vector<std::tuple<int32_t, int32_t, Shown>> out;
    for (const auto& [r, cells] : s[0]->Rows)
        for (const auto& [c, d] : cells)
            if (d.Kind == platform::sheet::CellKind::Formula && c >= first) out.emplace_back(c, r, At(s, c, r));
    return out;
}

inline void Compute(Sheets& s) {
    platform::sheet::formula::Engine e(s);
    ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
}

// The engine's threads for as long as it lives.
struct ThreadsOf {
    explicit ThreadsOf(unsigned n) { platform::sheet::formula::Engine::SetThreads(n); }
    ~ThreadsOf() { platform::sheet::formula::Engine::SetThreads(0); }
};

// The book `make` gives computed on one thread, on eight, and without
// groups of formulas: each way must show the same bits.
struct ComputedThreeWays {
    Sheets One, Eight, Flat;
};
inline ComputedThreeWays ComputeThreeWays(const std::function<Sheets()>& make) {
    ComputedThreeWays w{make(), make(), make()};
    {
        ThreadsOf t(1);
        Compute(w.One);
    }
    {
        ThreadsOf t(8);
        Compute(w.Eight);
    }
    platform::sheet::formula::Engine::SetGrouping(false);
    Compute(w.Flat);
    platform::sheet::formula::Engine::SetGrouping(true);
    return w;
}

} // namespace typed_book
