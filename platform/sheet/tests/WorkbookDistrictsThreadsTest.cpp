// A book of district sheets under a summary that reads each by whole
// columns (totals, means, counts and sums by criteria, a place summed over
// every sheet), opened from its file and edited after, computes on eight
// threads bit for bit as on one: every cell's value and shown text, the
// place names with macrons composed and decomposed. The sheets are longer
// than the least block the threads take, so that their columns are worked
// out ahead; the summary's values are checked by hand as well.
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/formula/FormulaEngine.h"
#include "platform/sheet/tests/support/BookDump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::sheet;
using testsupport::TempDir;

namespace workbook_districts_threads {

const char* const kPlaces[] = {"Whangārei", "Ōtaki", "O\u0304taki", "Tāmaki", "Ōamaru", "Rotorua"};
const char* const kDistricts[] = {"Whangārei", "Ōtaki", "Ta\u0304maki", "Pōneke"};
constexpr int kDistrictCount = 4;
constexpr int32_t kRows = 1100;  // below the header

// The book's own letters of a UTF-8 text.
std::string B(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
std::string Quoted(const std::string& sheet) { return "'" + sheet + "'"; }
std::string R(int32_t row) { return std::to_string(row + 1); }

double Amount(int d, int32_t k) { return double((k * 37 + d * 11) % 2000) / 4.0; }
double Quantity(int d, int32_t k) { return double((k + d) % 7 + 1); }
const char* Place(int d, int32_t k) { return kPlaces[(k * 5 + d) % 6]; }

// The summary's formulas of a district, by column from B.
std::vector<std::string> SummaryRow(const std::string& q) {
    return {"=SUM(" + q + "!E:E)",
            "=AVERAGE(" + q + "!C:C)",
            "=COUNTIF(" + q + "!F:F,\"large\")",
            "=SUMIF(" + q + "!A:A,\"Ōtaki\"," + q + "!E:E)",
            "=COUNTIFS(" + q + "!B:B,\">=45500\"," + q + "!A:A,\"Ō*\")",
            "=MAX(" + q + "!E:E)-MIN(" + q + "!E:E)"};
}

void WriteBook(const std::string& path) {
    Workbook book;
    ASSERT_TRUE(book.RenameSheet(0, B(kDistricts[0])));
    for (int d = 1; d < kDistrictCount; ++d) ASSERT_GE(book.AddSheet(B(kDistricts[d])), 0) << d;
    const int summary = book.AddSheet("Summary");
    ASSERT_GE(summary, 0);
    for (int d = 0; d < kDistrictCount; ++d) {
        const char* heads[] = {"Site", "Date", "Amount", "Quantity", "Total", "Size"};
        for (int32_t c = 0; c < 6; ++c) book.SetCellText(d, c, 0, heads[c]);
        for (int32_t k = 1; k <= kRows; ++k) {
            book.SetCellText(d, 0, k, B(Place(d, k)));
            book.SetCellNumber(d, 1, k, 45000 + (k * 13 + d) % 1000);
            book.SetCellNumber(d, 2, k, Amount(d, k));
            book.SetCellNumber(d, 3, k, Quantity(d, k));
            book.SetCellText(d, 4, k, "=C" + R(k) + "*D" + R(k));
            book.SetCellText(d, 5, k, "=IF(E" + R(k) + ">=1000,\"large\",\"small\")");
        }
    }
    for (int d = 0; d < kDistrictCount; ++d) {
        book.SetCellText(summary, 0, d + 1, B(kDistricts[d]));
        const std::vector<std::string> row = SummaryRow(Quoted(kDistricts[d]));
        for (size_t c = 0; c < row.size(); ++c) book.SetCellText(summary, int32_t(c + 1), d + 1, B(row[c]));
    }
    // Each place over every district.
    for (int p = 0; p < 6; ++p) {
        const int32_t row = kDistrictCount + 1 + p;
        book.SetCellText(summary, 0, row, B(kPlaces[p]));
        std::string sum = "=";
        for (int d = 0; d < kDistrictCount; ++d) {
            const std::string q = Quoted(kDistricts[d]);
            sum += std::string(d ? "+" : "") + "SUMIF(" + q + "!A:A,A" + R(row) + "," + q + "!E:E)";
        }
        book.SetCellText(summary, 1, row, B(sum));
    }
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(book, path, error)) << error;
}

// The threads the reading and the calculation use, given back at the end.
struct Threads {
    explicit Threads(unsigned n) { formula::Engine::SetThreads(n); }
    ~Threads() { formula::Engine::SetThreads(0); }
};

struct Outcome {
    std::string Loaded, Edited;
    std::vector<double> Summary;  // the summary's values after the load
};

Outcome OpenAndEdit(unsigned threads, const std::string& path) {
    Threads t(threads);
    Outcome out;
    Workbook book;
    std::string error;
    EXPECT_TRUE(ImportWorkbookFile(book, path, error)) << error;
    if (book.SheetCount() != kDistrictCount + 1) return out;
    out.Loaded = DumpBook(book);
    for (int32_t r = 1; r <= kDistrictCount + 6; ++r)
        for (int32_t c = 1; c <= 6; ++c) {
            double x = -1;
            book.GetCellNumber(kDistrictCount, c, r, x);
            out.Summary.push_back(x);
        }
    // An amount the summary reads through two columns, and a place whose
    // name changes to the decomposed form of another.
    book.SetCellNumber(1, 2, 5, 4000);
    book.SetCellText(2, 0, 7, B("O\u0304taki"));
    book.SetCellText(0, 0, kRows, B("Ōtaki"));
    out.Edited = DumpBook(book);
    return out;
}

TEST(WorkbookDistrictsThreads, SummaryOfDistrictsComputesOnEightThreadsAsOnOne) {
    TempDir dir;
    const std::string path = dir / "districts.xlsx";
    WriteBook(path);
    const Outcome one = OpenAndEdit(1, path);
    ASSERT_FALSE(one.Loaded.empty());
    ASSERT_EQ(one.Summary.size(), size_t((kDistrictCount + 6) * 6));
    // By hand: each district's total, its count of large totals and its
    // total of the composed Ōtaki alone (the decomposed one is other letters).
    for (int d = 0; d < kDistrictCount; ++d) {
        double total = 0, otaki = 0, large = 0;
        for (int32_t k = 1; k <= kRows; ++k) {
            const double e = Amount(d, k) * Quantity(d, k);
            total += e;
            large += e >= 1000;
            if (std::string(Place(d, k)) == "Ōtaki") otaki += e;
        }
        EXPECT_EQ(one.Summary[size_t(d * 6 + 0)], total) << d;
        EXPECT_EQ(one.Summary[size_t(d * 6 + 2)], large) << d;
        EXPECT_EQ(one.Summary[size_t(d * 6 + 3)], otaki) << d;
        EXPECT_GT(otaki, 0) << d;
    }
    for (unsigned threads : {8u, 8u}) {
        const Outcome many = OpenAndEdit(threads, path);
        EXPECT_TRUE(many.Loaded == one.Loaded) << threads << " threads, loaded";
        EXPECT_TRUE(many.Edited == one.Edited) << threads << " threads, edited";
        EXPECT_TRUE(many.Summary == one.Summary) << threads << " threads";
    }
    EXPECT_FALSE(one.Edited == one.Loaded);
}

} // namespace workbook_districts_threads
