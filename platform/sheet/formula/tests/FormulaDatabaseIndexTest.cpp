// Database functions over a long database find their records through the
// index of a criterion's column, as the *IFS functions do: every answer is
// the walk's, bit for bit (a lone formula walks the records; in a book of
// many the index answers), with prefixes, exact texts in any case and with
// macrons composed or decomposed, wildcards, rows of criteria or-ed,
// numbers, blanks and errors; and the same on eight threads, without
// groups and after edits of records and criteria.
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"
#include "platform/sheet/formula/tests/support/TypedBook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace platform::sheet;

namespace formula_database_index {

using namespace typed_book;

constexpr int32_t kRecords = 300;

// Record k (from 1) of columns A (Place), B (Kind), C (Amount).
std::string Record(int col, int32_t k) {
    if (col == 0) {
        if (k == 150) return "=NA()";
        switch (k % 9) {
        case 0: return P("'Ōtaki");
        case 1: return P("'ŌTAKI 2");
        case 2: return P("'O\u0304taki");
        case 3: return P("'Whangārei");
        case 4: return "5";
        case 5: return "";
        case 6: return P("'ōtaki");
        case 7: return "'Wh*";
        default: return "7";
        }
    }
    if (col == 1) return k % 4 == 0 ? "" : k % 4 == 1 ? "'rates" : k % 4 == 2 ? "'Water" : "'x";
    if (k == 77) return "=1/0";
    return k % 7 == 0 ? "'n/a" : k % 11 == 0 ? "" : N(k * 37 % 101) + ".25";
}

// Blocks of criteria: the header row, then each row's cells (Place, Kind).
struct Block {
    std::vector<std::pair<std::string, std::string>> Rows;
    std::string Head2 = "'Kind";
};
const std::vector<Block>& Blocks() {
    static const std::vector<Block> blocks = {
        {{{P("'Ōtaki"), "'rates"}}},
        {{{P("'=ōtaki"), ""}}},
        {{{P("'O\u0304taki"), "'water"}}},
        {{{"'Wh*", "'=x"}}},
        {{{"'Wh~*", ""}}},
        {{{P("'Ōtaki"), ""}, {"", "'Water"}}},
        {{{P("'=Ōtaki"), "'rates"}, {"5", "'x"}}},
        {{{"'>=5", ""}}},
        {{{P("'<>Ōtaki"), "'rates"}}},
        {{{"'=", "'x"}}},
        {{{"", ""}}},
        {{{P("'Ōtaki"), "TRUE"}}, "'Nowhere"},
        {{{P("'Ōtaki"), "'zzz"}}},
        {{{"'#N/A", ""}}},
        // A row through the index beside rows of orders walked once.
        {{{P("'Ōtaki"), ""}, {"", "'>50"}, {"", "'>70.25"}}, "'Amount"},
        {{{"", "'<20.25"}, {"", "'<=30.25"}, {"", "'<10"}}, "'Amount"},
        {{{"'Wh*", "'>90"}, {"", "'>=40.25"}, {"", "'>=40"}}, "'Amount"},
    };
    return blocks;
}
const char* const kFunctions[] = {"DSUM(%,\"Amount\",#)",   "DCOUNT(%,\"Amount\",#)", "DCOUNT(%,,#)",
                                  "DCOUNTA(%,3,#)",         "DAVERAGE(%,\"amount\",#)", "DMAX(%,3,#)",
                                  "DMIN(%,\"Amount\",#)",   "DSTDEV(%,3,#)",          "DGET(%,\"Kind\",#)",
                                  "DPRODUCT(%,\"Place\",#)"};
constexpr int kFunctionCount = int(sizeof kFunctions / sizeof kFunctions[0]);

// Criteria blocks in F:G, four rows each; formulas in I.. (a block a row).
Sheets Book(const std::function<std::string(int col, int32_t k)>& data, int onlyBlock = -1, int onlyFn = -1) {
    Sheets sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    Put(s, 0, 0, "'Place");
    Put(s, 1, 0, "'Kind");
    Put(s, 2, 0, "'Amount");
    for (int32_t k = 1; k <= kRecords; ++k)
        for (int col = 0; col < 3; ++col) Put(s, col, k, data(col, k));
    const std::string db = "$A$1:$C$" + N(kRecords + 1);
    for (size_t b = 0; b < Blocks().size(); ++b) {
        const Block& block = Blocks()[b];
        const int32_t top = 4 * int32_t(b);
        Put(s, 5, top, "'Place");
        Put(s, 6, top, block.Head2);
        for (size_t r = 0; r < block.Rows.size(); ++r) {
            Put(s, 5, top + 1 + int32_t(r), block.Rows[r].first);
            Put(s, 6, top + 1 + int32_t(r), block.Rows[r].second);
        }
        const std::string crit = "$F$" + N(top + 1) + ":$G$" + N(top + 1 + int32_t(block.Rows.size()));
        for (int f = 0; f < kFunctionCount; ++f) {
            if ((onlyBlock >= 0 && int(b) != onlyBlock) || (onlyFn >= 0 && f != onlyFn)) continue;
            std::string text = kFunctions[f];
            text.replace(text.find('%'), 1, db);
            text.replace(text.find('#'), 1, crit);
            Put(s, 8 + f, int32_t(b), "=" + text);
        }
    }
    return sheets;
}

// What the formulas show: those of the book from column I on.
std::vector<std::tuple<int32_t, int32_t, Shown>> Formulas(const Sheets& s) { return typed_book::Formulas(s, 8); }

TEST(FormulaDatabaseIndex, EveryAnswerIsTheWalks) {
    Sheets all = Book(Record);
    Compute(all);
    int numbers = 0;
    for (size_t b = 0; b < Blocks().size(); ++b)
        for (int f = 0; f < kFunctionCount; ++f) {
            Sheets lone = Book(Record, int(b), f);
            Compute(lone);
            const Shown walked = At(lone, 8 + f, int32_t(b));
            numbers += std::get<0>(walked) == int(ResultKind::Number) && std::get<1>(walked) != 0;
            ASSERT_EQ(At(all, 8 + f, int32_t(b)), walked) << kFunctions[f] << " over block " << b;
        }
    // The blocks pick records, not nothing alike both ways.
    EXPECT_GE(numbers, 60);
}

TEST(FormulaDatabaseIndex, EveryWayToAValueGivesTheSameBits) {
    const typed_book::ComputedThreeWays ways = typed_book::ComputeThreeWays([] { return Book(Record); });
    EXPECT_EQ(Formulas(ways.Eight), Formulas(ways.One));
    EXPECT_EQ(Formulas(ways.Flat), Formulas(ways.One));

    Sheets edited = Book(Record);
    formula::Engine e(edited);
    ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
    std::function<std::string(int, int32_t)> now = Record;
    const std::vector<std::tuple<int, int32_t, std::string>> edits = {
        {0, 10, P("'ōtaki")}, {2, 9, "=NA()"}, {1, 18, "'RATES"}, {0, 150, P("'Ōtaki")}, {2, 9, "12.5"}, {0, 27, ""}};
    for (const auto& [col, k, input] : edits) {
        Put(*edited[0], col, k, input);
        e.CellChanged(0, col, k);
        ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
        const auto before = now;
        const int c = col;
        const int32_t at = k;
        const std::string value = input;
        now = [before, c, at, value](int cc, int32_t kk) { return cc == c && kk == at ? value : before(cc, kk); };
        Sheets fresh = Book(now);
        Compute(fresh);
        ASSERT_EQ(Formulas(edited), Formulas(fresh)) << "after " << input << " in column " << col << ", record " << k;
    }
}

// Many rows of criteria, each an order over Amount or a place asked
// through the index: the rows of one order hold for what their loosest
// holds for, and each kind is walked once, so that twice the records and
// twice the rows take about twice the work (each record met against each
// row took four times). The answers are those of the loosest rows alone.
TEST(FormulaDatabaseIndex, ManyRowsOfOrdersCostTheRecordsOnce) {
    const auto book = [](int32_t records, bool loosestOnly, uint64_t& work) {
        Sheets sheets{std::make_shared<SheetData>()};
        SheetData& s = *sheets[0];
        Put(s, 0, 0, "'Place");
        Put(s, 1, 0, "'Kind");
        Put(s, 2, 0, "'Amount");
        for (int32_t k = 1; k <= records; ++k)
            for (int col = 0; col < 3; ++col) Put(s, col, k, Record(col, k % kRecords + 1));
        Put(s, 5, 0, "'Place");
        Put(s, 6, 0, "'Amount");
        // Orders above (the least 50.25, a tie with records; 50.2500000000001
        // nearly equal to it), at least (the least 91), below (the greatest
        // 17) and at most (the greatest 5.25), each bound its row's own; and
        // exact places, composed and decomposed.
        std::vector<std::pair<std::string, std::string>> rows;
        for (int32_t k = 0; k < records; ++k) {
            switch (k % 5) {
            case 0: rows.push_back({"", "'>" + (k == 35 ? std::string("50.2500000000001") : "50.25" + N(k))}); break;
            case 1: rows.push_back({"", "'>=" + N(90 + k)}); break;
            case 2: rows.push_back({"", "'<" + N(19 - k)}); break;
            case 3: rows.push_back({"", "'<=" + N(8 - k) + ".25"}); break;
            default: rows.push_back({P(k % 2 ? "'=Ōtaki" : "'=O\u0304TAKI"), ""}); break;
            }
        }
        if (loosestOnly)
            rows = {{"", "'>50.25"}, {"", "'>50.2500000000001"}, {"", "'>=91"}, {"", "'<17"},
                    {"", "'<=5.25"}, {P("'=Ōtaki"), ""}, {P("'=O\u0304TAKI"), ""}};
        for (size_t r = 0; r < rows.size(); ++r) {
            Put(s, 5, 1 + int32_t(r), rows[r].first);
            Put(s, 6, 1 + int32_t(r), rows[r].second);
        }
        const std::string db = "$A$1:$C$" + N(records + 1), crit = "$F$1:$G$" + N(int64_t(rows.size()) + 1);
        Put(s, 8, 0, "=DCOUNT(" + db + ",\"Amount\"," + crit + ")");
        Put(s, 8, 1, "=DSUM(" + db + ",3," + crit + ")");
        Put(s, 8, 2, "=DCOUNTA(" + db + ",,$F$1:$G$" + N(std::min<int64_t>(int64_t(rows.size()), 3) + 1) + ")");
        formula::Engine e(sheets);
        EXPECT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
        work = e.WorkDone();
        return std::vector<Shown>{At(sheets, 8, 0), At(sheets, 8, 1), At(sheets, 8, 2)};
    };
    uint64_t work[2] = {}, unused = 0;
    for (int size = 0; size < 2; ++size) {
        const int32_t records = 5000 << size;
        const auto many = book(records, false, work[size]);
        const auto loosest = book(records, true, unused);
        EXPECT_EQ(many[0], loosest[0]) << records;
        EXPECT_EQ(many[1], loosest[1]) << records;
        // Records met: most, not all.
        EXPECT_GT(std::stod(std::get<2>(many[0])), records / 4.0) << records;
        EXPECT_LT(std::stod(std::get<2>(many[0])), records * 0.9) << records;
        EXPECT_EQ(std::get<0>(many[2]), int(ResultKind::Number)) << records;
    }
    EXPECT_LT(work[1], 5 * work[0] / 2) << work[0] << " then " << work[1];
}

} // namespace formula_database_index
