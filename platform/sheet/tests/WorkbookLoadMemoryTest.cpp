// What opening an .xlsx costs in memory beside what its cells hold, measured
// as the peak resident size of a child process that opens it; and that the
// cells read are the same whichever way the archive holds them (its own
// entries packed as the file has them, or written anew where the reader
// needs them repaired).
#include "platform/sheet/Workbook.h"
#include "platform/sheet/formula/FormulaEngine.h"
#include "platform/sheet/tests/support/ChildPeak.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace platform::sheet;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace workbook_load_memory {

using peak::Check;
using peak::Child;
using peak::PeaksSkewedBy;
using peak::RunInChild;

constexpr int32_t kRows = 100000;
// One of three names, macrons composed and decomposed.
const std::string& NameOf(size_t i) {
    static const std::string names[] = {platform::Utf8ToCp1252("Whangārei"), platform::Utf8ToCp1252("O\u0304taki"),
                                        platform::Utf8ToCp1252("Ōtaki")};
    return names[i % 3];
}

// Row r: a reading in A and its grade in B, a nested IF chain.
void FillGrades(Workbook& b) {
    for (int32_t r = 0; r < kRows; ++r) {
        const std::string k = std::to_string(r + 1);
        b.SetCellNumber(0, 0, r, double((int64_t(r + 1) * 104729) % 997) / 8.0);
        b.SetCellText(0, 1, r, "=IF(A" + k + ">90,\"A\",IF(A" + k + ">80,\"B\",IF(A" + k + ">70,\"C\",\"D\")))");
    }
}

std::string GradesRight(const Workbook& b) {
    std::string failed;
    for (int32_t r : {0, 1, 7, kRows / 2, kRows - 1}) {
        const double v = double((int64_t(r + 1) * 104729) % 997) / 8.0;
        const char* grade = v > 90 ? "A" : v > 80 ? "B" : v > 70 ? "C" : "D";
        failed += Check(b.GetCellText(0, 1, r) == grade, "grade of row " + std::to_string(r + 1));
    }
    return failed + Check(!b.CalculationStopped(), "computed whole");
}


// Both children reported and passed their own checks, and `measured`
// peaked less than `extraKb` above `base`.
void ExpectPeakWithin(const Child& base, const Child& measured, long extraKb, const char* baseName) {
    ASSERT_GE(base.PeakKb, 0) << baseName;
    ASSERT_GE(measured.PeakKb, 0);
    EXPECT_EQ(base.Failed, "") << baseName;
    EXPECT_EQ(measured.Failed, "");
    EXPECT_LT(measured.PeakKb, base.PeakKb + extraKb) << baseName << ": " << base.PeakKb << " kB";
}

// 100,000 rows of a nested IF chain opened from the .xlsx our own writer
// made: the reader's buffers (the packed file, the archive, the packed
// sheet) are gone before the book is calculated, and the sheet's cells are
// made a piece of its text at a time. Beside the same cells made in place,
// opening adds about 2 MB here: the bound is the cells' own peak plus 10
// MB. With the library reader reading the cells (its own copy of the
// sheet's text and a record of every formula while it reads) opening added
// about 21 MB, and with the archive held unpacked through the calculation
// 37 to 39 MB.
TEST(WorkbookLoadMemory, OpeningAnXlsxCostsLittleBesideItsCells) {
    if (const char* why = PeaksSkewedBy()) GTEST_SKIP() << why;
    TempDir dir;
    const std::string path = dir / "grades.xlsx";
    const Child written = RunInChild([&] {
        Workbook b;
        b.BeginLoad();
        FillGrades(b);
        b.EndLoad();
        std::string error;
        return Check(ExportWorkbookXlsx(b, path, error), "written: " + error);
    });
    ASSERT_EQ(written.Failed, "");
    const Child held = RunInChild([] {
        Workbook b;
        b.BeginLoad();
        FillGrades(b);
        b.EndLoad();
        return GradesRight(b);
    });
    const Child opened = RunInChild([&] {
        Workbook b;
        std::string error;
        if (!ImportWorkbookFile(b, path, error)) return "opened: " + error;
        return GradesRight(b) + Check(b.GetCellInput(0, 1, kRows - 1) ==
                                          "=IF(A100000>90,\"A\",IF(A100000>80,\"B\",IF(A100000>70,\"C\",\"D\")))",
                                      "the last formula");
    });
    ExpectPeakWithin(held, opened, 10 * 1024, "the cells alone");
}

// What a stored cell costs, counted in a child over a million cells of
// five columns: a number holds no text, and a short text (a place name,
// composed or decomposed) is one small block beside its cell, and a row
// keeps little room beyond its cells, and a cell holds a number or a result
// text in one place, and its column in the word its kinds leave. Here
// numbers cost 34 bytes a cell and texts 66; with the column a word of its
// own (a cell of 32 bytes) 53 and 85; with a place for each of a number and
// a text 59 and 91; cells of 104 bytes in rows grown by doubling (five
// cells in room for eight) cost over 180.
TEST(WorkbookLoadMemory, StoredCellsCostFewBytesEach) {
    if (const char* why = PeaksSkewedBy()) GTEST_SKIP() << why;
    constexpr int32_t kCellRows = 200000, kColumns = 5;
    struct Case {
        const char* Name;
        bool Texts;
        long MaxBytesPerCell;
    };
    for (const Case& c : {Case{"numbers", false, 40}, Case{"texts", true, 72}}) {
        const Child filled = RunInChild([&] {
            Workbook b;
            b.BeginLoad();
            for (int32_t r = 0; r < kCellRows; ++r)
                for (int32_t col = 0; col < kColumns; ++col) {
                    if (c.Texts)
                        b.SetCellText(0, col, r, NameOf(size_t(r + col)) + " " + std::to_string(r % 1000));
                    else
                        b.SetCellNumber(0, col, r, r * 0.5 + col);
                }
            b.EndLoad();
            const int32_t last = kCellRows - 1;
            return Check(c.Texts ? b.GetCellText(0, 4, last) == NameOf(size_t(last + 4)) + " 999"
                                 : b.GetCellText(0, 4, last) == "100003.5",
                         "the last cell");
        });
        ASSERT_GE(filled.PeakKb, 0) << c.Name;
        EXPECT_EQ(filled.Failed, "") << c.Name;
        const long perCell = filled.PeakKb * 1024 / (long(kCellRows) * kColumns);
        EXPECT_LE(perCell, c.MaxBytesPerCell) << c.Name << ": " << perCell << " bytes a cell";
    }
}

// What a row of one number costs, counted in a child over a million rows:
// its place among the sheet's rows and its block of one cell. The rows come
// in order as a file's do, from the last up as an Undo writes them back,
// and every other one first with those between after. Here about 65 bytes
// a row whichever way they come; with a vector of three words a row 81,
// with a node of a tree a row 129.
TEST(WorkbookLoadMemory, StoredRowsCostFewBytesEach) {
    if (const char* why = PeaksSkewedBy()) GTEST_SKIP() << why;
    constexpr int32_t kShortRows = 1000000;
    struct Case {
        const char* Name;
        std::function<int32_t(int32_t)> Row;  // the row written k-th
    } cases[] = {
        {"in order", [](int32_t k) { return k; }},
        {"from the last up", [](int32_t k) { return kShortRows - 1 - k; }},
        {"every other first", [](int32_t k) { return k < kShortRows / 2 ? 2 * k : 2 * (k - kShortRows / 2) + 1; }},
    };
    for (const Case& c : cases) {
        const Child filled = RunInChild([&] {
            Workbook b;
            b.BeginLoad();
            for (int32_t k = 0; k < kShortRows; ++k) {
                const int32_t r = c.Row(k);
                b.SetCellNumber(0, 0, r, r * 0.5);
            }
            b.EndLoad();
            std::string failed;
            for (int32_t r : {0, 1, kShortRows / 2, kShortRows - 1}) {
                double v = -1;
                failed += Check(b.GetCellNumber(0, 0, r, v) && v == r * 0.5, "row " + std::to_string(r + 1));
            }
            return failed + Check(b.LastRow(0) == kShortRows - 1, "the last row");
        });
        ASSERT_GE(filled.PeakKb, 0) << c.Name;
        EXPECT_EQ(filled.Failed, "") << c.Name;
        const long perRow = filled.PeakKb * 1024 / kShortRows;
        EXPECT_LE(perRow, 72) << c.Name << ": " << perRow << " bytes a row";
    }
}

// Row r of a column of formulas each reading the cell beside it, =Ak*2, or
// of the same column holding numbers; and what the book then shows.
void FillNeighbours(Workbook& b, bool formulas) {
    for (int32_t r = 0; r < kRows; ++r) {
        b.SetCellNumber(0, 0, r, r + 0.5);
        if (formulas)
            b.SetCellText(0, 1, r, "=A" + std::to_string(r + 1) + "*2");
        else
            b.SetCellNumber(0, 1, r, 2 * r + 1);
    }
}
std::string EditedNeighbours(Workbook& b, bool formulas) {
    b.SetCellNumber(0, 0, kRows / 2, 7);
    return Check(!b.CalculationStopped(), "computed whole") +
           Check(b.GetCellText(0, 1, kRows - 1) == std::to_string(2 * kRows - 1), "the last row") +
           Check(!formulas || b.GetCellText(0, 1, kRows / 2) == "14", "the edited row") +
           Check(!formulas || b.GetCellInput(0, 1, kRows - 1) == "=A" + std::to_string(kRows) + "*2",
                 "the last formula");
}
// Books whose bytes a formula or an answer are measured by the hundred:
// computed on one thread, so that the arenas a pool's threads take over
// from what earlier tests of the program left do not count (a setting of
// the child only).
void OneThread() { platform::sheet::formula::Engine::SetThreads(1); }

// What a formula costs over a number, from the children of each.
long PerFormula(const Child& numbers, const Child& formulas) {
    EXPECT_GE(numbers.PeakKb, 0);
    EXPECT_GE(formulas.PeakKb, 0);
    EXPECT_EQ(numbers.Failed, "");
    EXPECT_EQ(formulas.Failed, "");
    return (formulas.PeakKb - numbers.PeakKb) * 1024 / kRows;
}

// A column of formulas each reading the cell beside it, =Ak*2, beside the
// same column holding numbers: what a formula costs over a number (its
// text, its record, the entry that finds it by its cell and the one that
// finds it by what it reads, its place in the calculation). About 95 bytes
// a formula; with a node a formula for each of the two entries it was 240.
TEST(WorkbookLoadMemory, FormulasReadingTheirNeighbourCostFewBytesEach) {
    if (const char* why = PeaksSkewedBy()) GTEST_SKIP() << why;
    const auto fill = [&](bool formulas) {
        return RunInChild([&] {
            OneThread();
            Workbook b;
            b.BeginLoad();
            FillNeighbours(b, formulas);
            b.EndLoad();
            return EditedNeighbours(b, formulas);
        });
    };
    const long perFormula = PerFormula(fill(false), fill(true));
    EXPECT_LE(perFormula, 115) << perFormula << " bytes a formula";
}

// A formula of its own on every row (constants differing row to row:
// nothing to share), =Ak*c+k-ROUND(Ak/d,2), beside numbers: its tree is
// most of what it costs (its typed text and its group besides). About 660
// bytes a formula with nodes of 32 bytes below the root in one allocation,
// its group found by its key's hash alone and its one-row runs of readers
// made cells' entries as the rows come; 1,190 with nodes of 64 bytes in a
// list each, a key kept whole a group and every run kept until the book
// was in; 1,360 with nodes of 80 bytes; with a list of operators beside
// each chain, a count shared by each literal's held value, lists of
// operands left with room to grow and the groups in one vector growing by
// doubling, 1,880.
TEST(WorkbookLoadMemory, FormulasOfTheirOwnCostTheirTreeAndLittleMore) {
    if (const char* why = PeaksSkewedBy()) GTEST_SKIP() << why;
    const auto fill = [&](bool formulas) {
        return RunInChild([&] {
            Workbook b;
            b.BeginLoad();
            for (int32_t r = 0; r < kRows; ++r) {
                const std::string a = "A" + std::to_string(r + 1);
                b.SetCellNumber(0, 0, r, r + 0.5);
                if (formulas)
                    b.SetCellText(0, 1, r, "=" + a + "*" + std::to_string(r % 97 + 1) + ".5+" + std::to_string(r + 1) +
                                               "-ROUND(" + a + "/" + std::to_string(r % 13 + 2) + ",2)");
                else
                    b.SetCellNumber(0, 1, r, r);
            }
            b.EndLoad();
            b.SetCellNumber(0, 0, 9, 4);
            // Row 10: 4*10.5+10-ROUND(4/11,2).
            return Check(!b.CalculationStopped(), "computed whole") +
                   Check(!formulas || b.GetCellText(0, 1, 9) == "51.64", "the edited row: " + b.GetCellText(0, 1, 9));
        });
    };
    const long perFormula = PerFormula(fill(false), fill(true));
    EXPECT_LE(perFormula, 800) << perFormula << " bytes a formula";
}

// The same column read from a file: the formulas filled down share one
// form and hold no letters of their own. About 47 bytes a formula over a
// number; each with its own text (typed one by one) about 80.
TEST(WorkbookLoadMemory, FormulasFilledDownAFileShareTheirText) {
    if (const char* why = PeaksSkewedBy()) GTEST_SKIP() << why;
    TempDir dir;
    const auto file = [&](bool formulas) { return dir / (formulas ? "formulas.xlsx" : "numbers.xlsx"); };
    // Written in a child: the freed memory of a book made here would be
    // what the readers' children fill, unseen.
    for (const bool formulas : {false, true}) {
        const Child written = RunInChild([&] {
            Workbook b;
            b.BeginLoad();
            FillNeighbours(b, formulas);
            b.EndLoad();
            std::string error;
            return Check(ExportWorkbookXlsx(b, file(formulas), error), "written: " + error);
        });
        ASSERT_EQ(written.Failed, "");
    }
    const auto read = [&](bool formulas) {
        return RunInChild([&] {
            Workbook b;
            std::string error;
            if (!ImportWorkbookFile(b, file(formulas), error)) return "not read: " + error;
            return EditedNeighbours(b, formulas);
        });
    };
    const long perFormula = PerFormula(read(false), read(true));
    EXPECT_LE(perFormula, 65) << perFormula << " bytes a formula";
}

// A child holding a name a row down A (row r's is `name(r)`) and in B
// `formula(k)` of row k, or =Ak without a formula: computed whole, its last
// row showing `last` (A's own text with =Ak).
Child FillNames(const std::function<std::string(int32_t)>& name,
                const std::function<std::string(const std::string&)>& formula, const std::string& last) {
    return RunInChild([&] {
        OneThread();
        Workbook b;
        b.BeginLoad();
        for (int32_t r = 0; r < kRows; ++r) {
            const std::string k = std::to_string(r + 1);
            b.SetCellText(0, 0, r, name(r));
            b.SetCellText(0, 1, r, formula ? formula(k) : "=A" + k);
        }
        b.EndLoad();
        const std::string shown = b.GetCellText(0, 1, kRows - 1);
        return Check(!b.CalculationStopped(), "computed whole") +
               Check(shown == (formula ? last : b.GetCellText(0, 0, kRows - 1)), "the last row: " + shown);
    });
}

// A column counting each name's rows so far, COUNTIF($A$1:Ak,Ak), asks
// every answer over a range of its own: none is asked again, and none is
// kept (an answer a cell cost about 45 MB here). Beside the same names with
// a column of =Ak, it costs what its index of the rows so far holds.
TEST(WorkbookLoadMemory, CountsOfTheRowsSoFarKeepNoAnswerACell) {
    if (const char* why = PeaksSkewedBy()) GTEST_SKIP() << why;
    const auto name = [](int32_t r) { return NameOf(size_t(r)) + " " + std::to_string(r % 1000); };
    const auto counting = [](const std::string& k) { return "=COUNTIF($A$1:A" + k + ",A" + k + ")"; };
    ExpectPeakWithin(FillNames(name, nullptr, ""), FillNames(name, counting, "34"), 25 * 1024,
                     "the same names with =Ak");
}

// A column counting each name's rows, COUNTIF(A:A,Ak), over 12,500 names
// of eight rows each keeps an answer a name. Beside the same names with a
// column of =Ak, it costs what its index of the column and its answers
// hold: about 4 MB here (the answers about 2.5 MB of it). With an entry
// holding room for every kind of payload beside each answer, and its key
// held twice more, the answers cost about 7 MB and the column 8.5 MB.
TEST(WorkbookLoadMemory, AnswersKeptPerNameCostLittleEach) {
    if (const char* why = PeaksSkewedBy()) GTEST_SKIP() << why;
    constexpr int32_t kDistinct = 12500;
    const auto name = [](int32_t r) {
        return NameOf(size_t(r % kDistinct)) + " " + std::to_string(r % kDistinct);
    };
    const auto counting = [](const std::string& k) { return "=COUNTIF(A:A,A" + k + ")"; };
    ExpectPeakWithin(FillNames(name, nullptr, ""), FillNames(name, counting, "8"), 6 * 1024,
                     "the same names with =Ak");
}

// A column of MATCH(Ak,D:D,0) seeking among 100,000 different numbers of
// D, beside the same book with =Ak: it costs what the formulas and the
// index of D hold. Numbers coming rising (2k down D) are kept once, in any
// order a second time by value: about 3.5 and 5 MB here (the index about 1
// and 2.5 of it). With each cell's offset, group, list entry and a group's
// first offset kept beside them, 9.5 and 10 MB.
TEST(WorkbookLoadMemory, ExactMatchesOverDifferentNumbersCostLittleEach) {
    if (const char* why = PeaksSkewedBy()) GTEST_SKIP() << why;
    const struct {
        const char* Name;
        int64_t Step;  // D of row k is 2 × (k × Step mod rows + 1)
        long ExtraKb;
    } cases[] = {{"rising", 1, 6 * 1024}, {"scattered", 7919, 7680}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto fill = [&](bool matches) {
            return RunInChild([&] {
                const auto rank = [&](int64_t k) { return (k * c.Step) % kRows + 1; };  // D of row k's rank
                Workbook b;
                b.BeginLoad();
                for (int32_t r = 0; r < kRows; ++r) {
                    const std::string k = std::to_string(r + 1);
                    b.SetCellNumber(0, 0, r, double(2 * rank((int64_t(r) * 4127 + 11) % kRows)));
                    b.SetCellText(0, 1, r, matches ? "=MATCH(A" + k + ",D:D,0)" : "=A" + k);
                    b.SetCellNumber(0, 3, r, double(2 * rank(r)));
                }
                b.EndLoad();
                std::string failed = Check(!b.CalculationStopped(), "computed whole");
                for (const int32_t r : {0, 1, kRows / 2, kRows - 1}) {
                    const std::string shown = b.GetCellText(0, 1, r);
                    const int64_t row = (int64_t(r) * 4127 + 11) % kRows + 1;
                    failed += Check(!matches || shown == std::to_string(row),
                                    "row " + std::to_string(r + 1) + ": " + shown);
                }
                return failed;
            });
        };
        ExpectPeakWithin(fill(false), fill(true), c.ExtraKb, "the same numbers with =Ak");
    }
}

// One book, its archive held three ways: as our writer packs it (every
// entry handed on with its packed bytes), every entry stored unpacked, and
// as openpyxl writes it (inline strings and an absolute part name: the
// relations are written anew, the sheet's cells read here).
// Each opens to the same inputs and shown texts, Māori names composed and
// decomposed among them.
TEST(WorkbookLoadMemory, EveryWayTheArchiveHoldsTheSheetReadsTheSameCells) {
    TempDir dir;
    const std::string names[] = {"Whangārei", "O\u0304taki", "Ōtaki", "Ta\u0304maki Makaurau, a long way from Whangārei"};
    Workbook book;
    for (int32_t r = 0; r < 40; ++r) {
        const std::string k = std::to_string(r + 1);
        book.SetCellText(0, 0, r, platform::Utf8ToCp1252(names[r % 4]) + " " + k);
        book.SetCellNumber(0, 1, r, double((int64_t(r + 1) * 104729) % 997) / 8.0);
        book.SetCellText(0, 2, r, "=IF(B" + k + ">90,\"A\",IF(B" + k + ">80,\"B\",IF(B" + k + ">70,\"C\",\"D\")))");
        book.SetCellText(0, 3, r, "=A" + k + "&\" rohe\"");
        book.SetCellText(0, 4, r, "=COUNTIF(A:A,\"" + platform::Utf8ToCp1252("Ō") + "*\")");
    }
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(book, dir / "ours.xlsx", error)) << error;
    const std::string stored = R"PY(
import sys, zipfile
src, dst = sys.argv[1] + "/ours.xlsx", sys.argv[1] + "/stored.xlsx"
with zipfile.ZipFile(src) as i, zipfile.ZipFile(dst, "w", zipfile.ZIP_STORED) as o:
    for e in i.infolist(): o.writestr(e.filename, i.read(e.filename))
)PY";
    const std::string openpyxl = R"PY(
import sys, openpyxl
d = sys.argv[1]
src = openpyxl.load_workbook(d + "/ours.xlsx")
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet(src.worksheets[0].title)
for row in src.worksheets[0].iter_rows(values_only=True): ws.append(list(row))
wb.save(d + "/openpyxl.xlsx")
)PY";
    for (const auto& [name, script] : {std::pair{"stored", stored}, std::pair{"openpyxl", openpyxl}}) {
        std::ofstream(dir / (std::string("make-") + name + ".py")) << script;
        int rc = 0;
        const std::string out =
            RunCommand("/usr/bin/python3 '" + (dir / (std::string("make-") + name + ".py")) + "' '" + dir.Path() + "' 2>&1", &rc);
        ASSERT_EQ(rc, 0) << name << ": " << out;
    }
    for (const char* file : {"ours.xlsx", "stored.xlsx", "openpyxl.xlsx"}) {
        Workbook b;
        ASSERT_TRUE(ImportWorkbookFile(b, dir / file, error)) << file << ": " << error;
        for (int32_t r = 0; r < 40; ++r)
            for (int32_t c = 0; c < 5; ++c) {
                EXPECT_EQ(b.GetCellInput(0, c, r), book.GetCellInput(0, c, r)) << file << " row " << r + 1 << " col " << c;
                EXPECT_EQ(b.GetCellText(0, c, r), book.GetCellText(0, c, r)) << file << " row " << r + 1 << " col " << c;
            }
    }
}

} // namespace workbook_load_memory
