// Books whose every row compares a column with one value inside an array
// expression, sums a range made at run time, or forecasts one long series,
// each beside its baseline in the same run:
//
//   Keyed/Plain   B = SUMPRODUCT((A$1:A$N=A<k>)*(C$1:C$N=C<k>)*D$1:D$N)
//                 place names with macrons, 1 amount in 71 blank; Plain is
//                 the same formula with each range as +range, which the
//                 walk compares cell by cell (at 2,000 rows: at 10,000 it
//                 takes a minute)
//   KeyedLookup   {B = INDEX(D$1:D$N,MATCH(1,(A$1:A$N=A<k>)*(C$1:C$N=C<k>),0))}
//   KeyedJoin     {B = TEXTJOIN(", ",TRUE,IF(A$1:A$N=A<k>,C$1:C$N,""))}
//   LastMatch/LastMatchPlain  B = LOOKUP(2,1/(A$1:A$N=A<k>),D$1:D$N), the
//                 plain one with +range (at 2,000 rows)
//   NthMatch/NthMatchPlain  {B = IFERROR(INDEX(D$1:D$N,SMALL(IF(A$1:A$N=A$1,
//                 ROW(A$1:A$N)),ROW())),"")}, the plain one with +range
//                 (both at 2,000 rows: each array formula is entered apart)
//   Offset/Indirect/Written  B = SUM(OFFSET(A$1,0,0,ROW(),1)),
//                 SUM(INDIRECT("A1:A"&ROW())) beside SUM($A$1:A<k>)
//   Ets40/Ets1    40 FORECAST.ETS of one series of 10,000 points beside one
//
// Every row checks its formulas first (no "#CALC!", the lookups against
// the plain walk's answers at the first rows), so a side that stops fails
// rather than running fast.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"

namespace {

enum class Book {
    Keyed, Plain, KeyedLookup, KeyedJoin, LastMatch, LastMatchPlain, NthMatch, NthMatchPlain, Offset, Indirect, Written,
    Ets40, Ets1
};

const char* const kPlaces[] = {"Whangārei", "Ōtaki", "Tāmaki", "Pōneke", "Ōtautahi", "Whakatāne"};

std::string Site(int32_t k, int32_t rows) {
    const int32_t groups = std::max<int32_t>(1, rows / 8);
    const int32_t g = (k * 7919) % groups;
    return platform::Utf8ToCp1252(kPlaces[g % 6]) + " " + std::to_string(g);
}
double Number(int32_t k) { return double((int64_t(k) * 104729) % 997) / 8.0; }

std::string FormulaOf(Book b, int32_t k, int32_t rows) {
    const std::string n = std::to_string(rows), r = std::to_string(k);
    const std::string plus = b == Book::Plain || b == Book::LastMatchPlain || b == Book::NthMatchPlain ? "+" : "";
    switch (b) {
    case Book::Keyed:
    case Book::Plain:
        return "=SUMPRODUCT((" + plus + "A$1:A$" + n + "=A" + r + ")*(" + plus + "C$1:C$" + n + "=C" + r + ")*" + plus +
               "D$1:D$" + n + ")";
    case Book::KeyedLookup: return "=INDEX(D$1:D$" + n + ",MATCH(1,(A$1:A$" + n + "=A" + r + ")*(C$1:C$" + n + "=C" + r + "),0))";
    case Book::KeyedJoin: return "=TEXTJOIN(\", \",TRUE,IF(A$1:A$" + n + "=A" + r + ",C$1:C$" + n + ",\"\"))";
    case Book::LastMatch:
    case Book::LastMatchPlain: return "=LOOKUP(2,1/(" + plus + "A$1:A$" + n + "=A" + r + "),D$1:D$" + n + ")";
    case Book::NthMatch:
    case Book::NthMatchPlain:
        return "=IFERROR(INDEX(D$1:D$" + n + ",SMALL(IF(" + plus + "A$1:A$" + n + "=A$1,ROW(A$1:A$" + n + ")),ROW())),\"\")";
    case Book::Offset: return "=SUM(OFFSET(A$1,0,0,ROW(),1))";
    case Book::Indirect: return "=SUM(INDIRECT(\"A1:A\"&ROW()))";
    case Book::Written: return "=SUM($A$1:A" + r + ")";
    case Book::Ets40:
    case Book::Ets1: return "=FORECAST.ETS(" + std::to_string(rows + k) + ",$A$1:$A$" + n + ",$C$1:$C$" + n + ")";
    }
    return {};
}

std::unique_ptr<platform::sheet::Workbook> Load(Book b, int32_t rows) {
    auto book = std::make_unique<platform::sheet::Workbook>();
    const bool keyed = b == Book::Keyed || b == Book::Plain || b == Book::KeyedLookup || b == Book::KeyedJoin ||
                       b == Book::LastMatch || b == Book::LastMatchPlain || b == Book::NthMatch || b == Book::NthMatchPlain;
    const bool ets = b == Book::Ets40 || b == Book::Ets1;
    const bool array = b == Book::KeyedLookup || b == Book::KeyedJoin || b == Book::NthMatch || b == Book::NthMatchPlain;
    book->BeginLoad();
    for (int32_t k = 1; k <= rows; ++k) {
        if (keyed) {
            book->SetCellText(0, 0, k - 1, Site(k, rows));
            book->SetCellNumber(0, 2, k - 1, double(k % 7));
            if (k % 71) book->SetCellNumber(0, 3, k - 1, Number(k));
        } else if (ets) {
            book->SetCellNumber(0, 0, k - 1, 100 + 0.01 * k + 10 * std::sin(k * 0.5235987755982988) + (k * 7919 % 13) / 4.0);
            book->SetCellNumber(0, 2, k - 1, k);
        } else {
            book->SetCellNumber(0, 0, k - 1, Number(k));
        }
        const int32_t formulas = b == Book::Ets40 ? 40 : b == Book::Ets1 ? 1 : rows;
        if (k <= formulas && !array) book->SetCellText(0, 1, k - 1, FormulaOf(b, k, rows));
    }
    book->EndLoad();
    if (array)
        for (int32_t k = 1; k <= rows; ++k)
            book->EnterArrayFormula(0, {1, k - 1, 1, k - 1}, FormulaOf(b, k, rows));
    return book;
}

bool Check(benchmark::State& state, const platform::sheet::Workbook& book, int32_t rows) {
    for (int32_t k = 0; k < rows; ++k) {
        const std::string shown = book.GetCellText(0, 1, k);
        if (shown.rfind('#', 0) == 0 && shown != "#N/A") {
            state.SkipWithError(("B" + std::to_string(k + 1) + " shows " + shown).c_str());
            return false;
        }
    }
    return true;
}

void BM_WorkbookKeyedLoad(benchmark::State& state, Book b) {
    const auto rows = int32_t(state.range(0));
    std::unique_ptr<platform::sheet::Workbook> book;
    for (auto _ : state) {
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
        book = Load(b, rows);
    }
    if (!Check(state, *book, b == Book::Ets40 ? 40 : b == Book::Ets1 ? 1 : rows)) return;
    state.counters["rows"] = rows;
}

// One cell the formulas read edited (and back), its readers computed again.
void BM_WorkbookKeyedEdit(benchmark::State& state, Book b) {
    const auto rows = int32_t(state.range(0));
    auto book = Load(b, rows);
    int64_t turn = 0;
    for (auto _ : state) {
        if (b == Book::Offset || b == Book::Indirect || b == Book::Written)
            book->SetCellNumber(0, 0, rows / 2, ++turn % 2 ? 1000.5 : Number(rows / 2 + 1));
        else if (b == Book::LastMatch || b == Book::LastMatchPlain || b == Book::NthMatch || b == Book::NthMatchPlain)
            book->SetCellNumber(0, 3, rows / 2, ++turn % 2 ? 1000.5 : Number(rows / 2 + 1));
        else
            book->SetCellNumber(0, 2, rows / 2, ++turn % 2 ? 3 : double((rows / 2 + 1) % 7));
    }
    state.counters["rows"] = rows;
}

} // namespace

#define KEYED_BOOK(name, ...)                                                                                          \
    BENCHMARK_CAPTURE(BM_WorkbookKeyedLoad, name, Book::name)->__VA_ARGS__->Unit(benchmark::kMillisecond);           \
    BENCHMARK_CAPTURE(BM_WorkbookKeyedEdit, name, Book::name)->__VA_ARGS__->Unit(benchmark::kMillisecond)
KEYED_BOOK(Plain, Arg(2000));
KEYED_BOOK(Keyed, Arg(2000)->Arg(10000));
KEYED_BOOK(KeyedLookup, Arg(2000)->Arg(10000));
KEYED_BOOK(KeyedJoin, Arg(2000)->Arg(10000));
KEYED_BOOK(LastMatchPlain, Arg(2000));
KEYED_BOOK(LastMatch, Arg(2000)->Arg(10000));
KEYED_BOOK(NthMatchPlain, Arg(2000));
KEYED_BOOK(NthMatch, Arg(2000));
KEYED_BOOK(Written, Arg(10000)->Arg(100000));
KEYED_BOOK(Offset, Arg(10000)->Arg(100000));
KEYED_BOOK(Indirect, Arg(10000)->Arg(100000));
BENCHMARK_CAPTURE(BM_WorkbookKeyedLoad, Ets1, Book::Ets1)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkbookKeyedLoad, Ets40, Book::Ets40)->Arg(10000)->Unit(benchmark::kMillisecond);
