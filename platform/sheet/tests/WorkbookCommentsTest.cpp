// Comments going with their cells through copy, cut and paste (replacing
// those in the way, as LibreOffice Calc's paste does), kept by clearing,
// dropped with deleted rows, and every step undone and redone exactly; the
// sizes of columns and rows as steps of the history; both kept in a .dlw.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"

#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>

using namespace platform::sheet;
using testsupport::TempDir;

namespace {

using CommentMap = std::map<std::pair<int32_t, int32_t>, std::string>;

// Keys are (row, column), the reverse of the (column, row) order the Workbook calls take: a
// comment set with SetCellComment(0, 3, 2, ...) is found here at {2, 3}. The map is returned by
// value, so a result kept before an edit still holds the old state to compare with after an undo.
CommentMap CommentsOf(const Workbook& b, int sheet) { return detail::Sheet(b, sheet).Comments; }

// Texts with macrons, composed and decomposed, in the book's code page.
const std::string kWhangarei = platform::Utf8ToCp1252("Whang\u0101rei wharf");
const std::string kOtaki = platform::Utf8ToCp1252("O\u0304taki survey");

} // namespace

// Every case starts from a new book with the same three comments, at B2, D3 and G1 of the first
// sheet, and makes one paste. The whole map of both sheets is compared, so a comment left behind
// or placed twice fails as surely as one lost.
TEST(WorkbookComments, CopyCutAndPasteCarryThemAndUndoRestoresThemExactly) {
    struct Case {
        const char* What;
        // Ranges are left, top, right, bottom, counted from 0: {1, 1, 3, 2} is B2:D3.
        CellRange Source;
        bool Cut;
        int ToSheet;
        // A single cell is the top left corner the block is laid from; a larger selection is
        // filled with repeats. The block B2:D3 is two rows high, so the four rows of {1, 10, 3,
        // 13} take it twice, at rows 10 and 12, and the comment of D3, one row down and two
        // columns right in the block, lands at (3, 11) and (3, 13).
        CellRange Target;
        // Where comments are after the paste: (sheet, col, row) -> text.
        std::map<std::tuple<int, int32_t, int32_t>, std::string> After;
    } cases[] = {
        {"a commented cell copied to an empty one", {1, 1, 1, 1}, false, 0, {5, 5, 5, 5},
         {{{0, 1, 1}, kWhangarei}, {{0, 3, 2}, kOtaki}, {{0, 5, 5}, kWhangarei}, {{0, 6, 0}, "far right"}}},
        {"a cell without one pasted over one loses it", {0, 0, 0, 0}, false, 0, {3, 2, 3, 2},
         {{{0, 1, 1}, kWhangarei}, {{0, 6, 0}, "far right"}}},
        {"a commented cell over another replaces it", {1, 1, 1, 1}, false, 0, {3, 2, 3, 2},
         {{{0, 1, 1}, kWhangarei}, {{0, 3, 2}, kWhangarei}, {{0, 6, 0}, "far right"}}},
        {"a block filling a selection twice over", {1, 1, 3, 2}, false, 0, {1, 10, 3, 13},
         {{{0, 1, 1}, kWhangarei},
          {{0, 3, 2}, kOtaki},
          {{0, 6, 0}, "far right"},
          {{0, 1, 10}, kWhangarei},
          {{0, 3, 11}, kOtaki},
          {{0, 1, 12}, kWhangarei},
          {{0, 3, 13}, kOtaki}}},
        {"a cut moves them", {1, 1, 3, 2}, true, 0, {2, 2, 2, 2},
         {{{0, 2, 2}, kWhangarei}, {{0, 4, 3}, kOtaki}, {{0, 6, 0}, "far right"}}},
        {"a cut to another sheet takes them along", {1, 1, 3, 2}, true, 1, {0, 0, 0, 0},
         {{{1, 0, 0}, kWhangarei}, {{1, 2, 1}, kOtaki}, {{0, 6, 0}, "far right"}}},
        {"the last cell of the sheet", {6, 0, 6, 0}, false, 0, {kSheetColumns - 1, kSheetRows - 1, kSheetColumns - 1, kSheetRows - 1},
         {{{0, 1, 1}, kWhangarei},
          {{0, 3, 2}, kOtaki},
          {{0, 6, 0}, "far right"},
          {{0, kSheetColumns - 1, kSheetRows - 1}, "far right"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Workbook b;
        b.AddSheet("Otaki");
        b.SetCellText(0, 1, 1, "Whangarei");
        b.SetCellComment(0, 1, 1, kWhangarei);
        b.SetCellComment(0, 3, 2, kOtaki);  // on an empty cell
        // Setting an empty text after the comment must not take the comment away: the cases expect
        // it at D3 still.
        b.SetCellText(0, 3, 2, "");
        b.SetCellComment(0, 6, 0, "far right");
        // Without this the steps that built the book could still be undone, and the check below
        // that the paste was a single step would fail.
        b.ClearHistory();
        // Both sheets are kept, since a cut to the other sheet changes the two of them and one
        // undo has to restore both.
        const CommentMap before0 = CommentsOf(b, 0), before1 = CommentsOf(b, 1);

        b.CopyCells(0, c.Source, c.Cut);
        std::string reason;
        ASSERT_TRUE(b.PasteCells(c.ToSheet, c.Target, &reason)) << reason;
        // Gathers both sheets into one map, turning each (row, column) key into the (sheet,
        // column, row) order of After.
        std::map<std::tuple<int, int32_t, int32_t>, std::string> after;
        for (int s : {0, 1})
            for (const auto& [at, text] : CommentsOf(b, s)) after[{s, at.second, at.first}] = text;
        EXPECT_EQ(after, c.After);
        // Both cuts start at B2, so its text has to arrive at the target's top left cell along
        // with the comment.
        if (c.Cut) EXPECT_EQ(b.GetCellText(c.ToSheet, c.Target.Left, c.Target.Top), "Whangarei");

        ASSERT_TRUE(b.Undo());
        EXPECT_EQ(CommentsOf(b, 0), before0);
        EXPECT_EQ(CommentsOf(b, 1), before1);
        EXPECT_FALSE(b.CanUndo()) << "one step";
        ASSERT_TRUE(b.Redo());
        // Built again from the book instead of reusing the map above, so that redo is held to the
        // same result as the paste itself.
        std::map<std::tuple<int, int32_t, int32_t>, std::string> redone;
        for (int s : {0, 1})
            for (const auto& [at, text] : CommentsOf(b, s)) redone[{s, at.second, at.first}] = text;
        EXPECT_EQ(redone, c.After);
    }
}

TEST(WorkbookComments, AWholeSheetPasteCarriesThemAndIsUndoneWhole) {
    // A paste of thousands of cells replaces the sheet in one record: its
    // comments are placed and taken back all the same.
    Workbook b;
    // Fills A1:A5000 with numbers, leaving column B empty but for the comment set below on B5000.
    for (int32_t r = 0; r < 5000; ++r) b.SetCellNumber(0, 0, r, r);
    b.SetCellComment(0, 0, 1, kOtaki);
    b.SetCellComment(0, 1, 4999, "in the way");
    b.ClearHistory();
    b.CopyCells(0, {0, 0, 0, 4999});
    ASSERT_TRUE(b.PasteCells(0, {1, 0, 1, 4999}));
    // A2's comment is now on B2 too. The one on B5000 is gone because the cell pasted over it,
    // A5000, has none.
    EXPECT_EQ(CommentsOf(b, 0), (CommentMap{{{1, 0}, kOtaki}, {{1, 1}, kOtaki}}));
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(CommentsOf(b, 0), (CommentMap{{{1, 0}, kOtaki}, {{4999, 1}, "in the way"}}));
    // The values go back with the comments: B2, which held the pasted 1, is empty again.
    EXPECT_EQ(b.GetCellText(0, 1, 1), "");
}

// Makes three steps, a clear, a row deletion and a column deletion, then undoes them last first,
// checking the comments after each.
TEST(WorkbookComments, ClearingKeepsThemDeletingRowsAndColumnsTakesThemAndUndoBringsThemBack) {
    Workbook b;
    b.SetCellText(0, 1, 1, "Whangarei");
    b.SetCellComment(0, 1, 1, kWhangarei);
    b.SetCellComment(0, 2, 4, kOtaki);
    b.ClearHistory();
    const CommentMap all = CommentsOf(b, 0);
    // A1:F6 covers both commented cells, so both comments are put to the test, including the one
    // on a cell with no text.
    b.ClearCells(0, {0, 0, 5, 5});
    EXPECT_EQ(b.GetCellText(0, 1, 1), "");
    EXPECT_EQ(CommentsOf(b, 0), all);
    // Deletes row 2 and the comment on B2 with it; the other moves up from row index 4 to 3, its
    // column unchanged.
    b.DeleteRows(0, 1, 1);
    EXPECT_EQ(CommentsOf(b, 0), (CommentMap{{{3, 2}, kOtaki}}));
    // Column C holds the one comment left, so the sheet has none after this.
    b.DeleteColumns(0, 2, 1);
    EXPECT_TRUE(CommentsOf(b, 0).empty());
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(CommentsOf(b, 0), (CommentMap{{{3, 2}, kOtaki}}));
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(CommentsOf(b, 0), all);
    // The third undo takes back the clearing, which never touched the comments: only the text
    // returns.
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.GetCellText(0, 1, 1), "Whangarei");
    EXPECT_EQ(CommentsOf(b, 0), all);
}

TEST(WorkbookComments, PastedCommentsAndSizesAreKeptInADlwAndAnXlsx) {
    Workbook b;
    b.SetCellText(0, 0, 0, "Whangarei");
    b.SetCellComment(0, 0, 0, kWhangarei);
    b.SetCellComment(0, 1, 0, kOtaki);
    // Copies A1:B1, two cells wide, so the paste at D7 also reaches E7: the comment of B1 is
    // looked for there after loading, at column 4, row 6.
    b.CopyCells(0, {0, 0, 1, 0});
    ASSERT_TRUE(b.PasteCells(0, {3, 6, 3, 6}));
    b.SetColumnWidth(0, 4, 140);
    b.SetRowHeight(0, 6, kMaxRowHeight);
    TempDir dir;
    for (const char* name : {"/pasted.dlw", "/pasted.xlsx"}) {
        SCOPED_TRACE(name);
        std::string error;
        ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + name, error)) << error;
        Workbook back;
        ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + name, error)) << error;
        EXPECT_EQ(CommentsOf(back, 0), CommentsOf(b, 0));
        EXPECT_EQ(back.GetCellComment(0, 4, 6), kOtaki);
        // An .xlsx holds column widths in characters, not pixels, so a width may come back a pixel
        // off; the row height has to match exactly.
        EXPECT_NEAR(back.ColumnWidth(0, 4), 140, 1);
        EXPECT_EQ(back.RowHeight(0, 6), kMaxRowHeight);
    }
}

// Sets two sizes on one column or row, then walks back through both steps and forward again.
TEST(WorkbookSizes, EachSizeSetIsAStepUndoneAndRedone) {
    // Both ends of the range, the default (0) and the clamp above it.
    struct Case {
        bool Column;
        // Kept is what the size reads after Second is set. It differs from Second only where that
        // is over the limit: kMaxColumnWidth + 50 reads back as kMaxColumnWidth.
        int32_t Index, First, Second, Kept;
    } cases[] = {
        {true, 0, 1, kMaxColumnWidth + 50, kMaxColumnWidth},
        {true, kSheetColumns - 1, 120, 0, 0},
        {false, 0, 45, 1, 1},
        {false, kSheetRows - 1, kMaxRowHeight, 17, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Column) + " " + std::to_string(c.Index));
        Workbook b;
        // Lets one test body serve columns and rows alike, together with the reader below.
        const auto set = [&](int32_t px) {
            if (c.Column)
                b.SetColumnWidth(0, c.Index, px);
            else
                b.SetRowHeight(0, c.Index, px);
        };
        const auto size = [&] { return c.Column ? b.ColumnWidth(0, c.Index) : b.RowHeight(0, c.Index); };
        set(c.First);
        set(c.Second);
        EXPECT_EQ(size(), c.Kept);
        EXPECT_TRUE(b.IsModified());
        ASSERT_TRUE(b.Undo());
        // The two settings are separate steps, so one undo gives First and not the default.
        EXPECT_EQ(size(), c.First);
        ASSERT_TRUE(b.Undo());
        // 0 is what a column or row never given a size reads.
        EXPECT_EQ(size(), 0);
        EXPECT_FALSE(b.CanUndo());
        ASSERT_TRUE(b.Redo());
        ASSERT_TRUE(b.Redo());
        EXPECT_EQ(size(), c.Kept);
        // The same size again is no step.
        set(c.Kept);
        // Had the repeated size been recorded, this undo would only take that back and the size
        // would still read Kept. Reading First shows that it undid the second setting.
        ASSERT_TRUE(b.Undo());
        EXPECT_EQ(size(), c.First);
    }
}

TEST(WorkbookSizes, SizesSetTogetherAreOneStepAndInsertsUndoneBringThemBack) {
    Workbook b;
    // What is set between BeginUpdate and EndUpdate becomes one step. Column 1 is set twice inside
    // it, and just the last width, 130, is seen afterwards.
    b.BeginUpdate();
    b.SetColumnWidth(0, 1, 100);
    b.SetColumnWidth(0, 1, 130);
    b.SetRowHeight(0, 2, 40);
    b.EndUpdate();
    ASSERT_TRUE(b.InsertColumns(0, 0, 2));
    ASSERT_TRUE(b.InsertRows(0, 1, 3));
    // Sizes are held by index for the sized columns and rows alone. Two columns put in at 0 move
    // the width from 1 to 3, and three rows put in at 1 move the height from 2 to 5.
    EXPECT_EQ(b.ColumnWidths(0), (SectionSizes{{3, 130}}));
    EXPECT_EQ(b.RowHeights(0), (SectionSizes{{5, 40}}));
    // Deletes the very column that has the width, so its entry goes instead of passing to the
    // column that takes its place.
    b.DeleteColumns(0, 3, 1);
    EXPECT_TRUE(b.ColumnWidths(0).empty());
    // Three undos take back the deletion, the rows put in and the columns put in, which returns
    // the width to index 1 and the height to index 2.
    ASSERT_TRUE(b.Undo());
    ASSERT_TRUE(b.Undo());
    ASSERT_TRUE(b.Undo());
    EXPECT_EQ(b.ColumnWidths(0), (SectionSizes{{1, 130}}));
    EXPECT_EQ(b.RowHeights(0), (SectionSizes{{2, 40}}));
    // The fourth undo removes the width and the height together, and nothing is left to undo.
    ASSERT_TRUE(b.Undo());
    EXPECT_TRUE(b.ColumnWidths(0).empty());
    EXPECT_TRUE(b.RowHeights(0).empty());
    EXPECT_FALSE(b.CanUndo());
    ASSERT_TRUE(b.Redo());
    EXPECT_EQ(b.ColumnWidths(0), (SectionSizes{{1, 130}}));
    EXPECT_EQ(b.RowHeights(0), (SectionSizes{{2, 40}}));
}

// Loading sets a width and a comment in the new book, yet neither may count as a step or as a
// change.
TEST(WorkbookSizes, ALoadedBookStartsWithNoStepAndUnchanged) {
    Workbook b;
    b.SetColumnWidth(0, 2, 150);
    b.SetCellComment(0, 0, 0, kOtaki);
    TempDir dir;
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + "/sized.dlw", error)) << error;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + "/sized.dlw", error)) << error;
    EXPECT_NEAR(back.ColumnWidth(0, 2), 150, 1);
    EXPECT_FALSE(back.CanUndo());
    EXPECT_FALSE(back.IsModified());
}

// Comment authors as Excel writes them (a list, each comment naming its
// author by place) are kept with their comments through rows put in and
// taken out and through the book's own file.
TEST(WorkbookComments, AuthorsAreKeptWithTheirComments) {
    TempDir dir;
    const std::string script = R"PY(
import sys, zipfile
d = sys.argv[1]
main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
parts = {
 "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/comments1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook ' + main + '><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>',
 "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8"?><worksheet ' + main + '><sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="3"><c r="B3"><v>2</v></c></row></sheetData></worksheet>',
 "xl/worksheets/_rels/sheet1.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="../comments1.xml"/></Relationships>',
 "xl/comments1.xml": '<?xml version="1.0" encoding="UTF-8"?><comments ' + main + '><authors><author>Council</author><author>\u014ctaki Ward &amp; Co</author></authors><commentList>'
   '<comment ref="A1" authorId="0"><text><r><t>Checked</t></r></text></comment><comment ref="B3" authorId="1"><text><r><t>Whanga\u0304rei</t></r></text></comment>'
   '<comment ref="C5" authorId="7"><text><r><t>nobody</t></r></text></comment></commentList></comments>',
}
with zipfile.ZipFile(d + "/authors.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    for k, v in parts.items(): z.writestr(k, v.encode("utf-8"))
)PY";
    // The stream is a temporary, closed at the end of this statement, so the script is fully
    // written before Python runs it.
    std::ofstream(dir / "make.py") << script;
    int rc = 0;
    // Python's errors are joined to its output, so a failed run shows them in the message below.
    const std::string out = testsupport::RunCommand("/usr/bin/python3 '" + (dir / "make.py") + "' '" + dir.Path() + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, dir / "authors.xlsx", error)) << error;
    // C5 has no entry here, as its author number points past the list; its comment text is still
    // read, as the next check shows.
    const CommentMap expected = {{{0, 0}, "Council"}, {{2, 1}, platform::Utf8ToCp1252("\u014ctaki Ward & Co")}};
    EXPECT_EQ(detail::Sheet(b, 0).CommentAuthors, expected);
    EXPECT_EQ(b.GetCellComment(0, 2, 4), "nobody");
    // A row put in above moves them with their comments.
    ASSERT_TRUE(b.InsertRows(0, 1, 2));
    // Two rows put in at index 1 leave A1 alone and move B3 to B5, key {4, 1}. The comment without
    // an author moves from C5 to C7, where a later step copies it from.
    const CommentMap moved = {{{0, 0}, "Council"}, {{4, 1}, platform::Utf8ToCp1252("\u014ctaki Ward & Co")}};
    EXPECT_EQ(detail::Sheet(b, 0).CommentAuthors, moved);
    for (const char* name : {"saved.xlsx", "saved.dlw"}) {
        ASSERT_TRUE(ExportWorkbookXlsx(b, dir / name, error)) << error;
        // Kept for Calc to judge (scripts/calc-books.py --check).
        if (const char* keep = std::getenv("BRAKON_CALC_BOOKS_SAVED"))
            std::filesystem::copy_file(dir / name, std::string(keep) + "/authors-" + name,
                                       std::filesystem::copy_options::overwrite_existing);
        Workbook back;
        ASSERT_TRUE(ImportWorkbookFile(back, dir / name, error)) << name << error;
        EXPECT_EQ(detail::Sheet(back, 0).CommentAuthors, moved) << name;
        EXPECT_EQ(CommentsOf(back, 0), CommentsOf(b, 0)) << name;
    }
    // Copied, cut and pasted, a comment keeps its author; one pasted
    // without an author leaves the cell none; undo and redo bring each back.
    const std::string ward = platform::Utf8ToCp1252("\u014ctaki Ward & Co");
    const auto Move = [&](const CellRange& from, bool cut, const CellRange& to) {
        b.CopyCells(0, from, cut);
        std::string why;
        EXPECT_TRUE(b.PasteCells(0, to, &why)) << why;
    };
    // The steps run in order on the same book, and each Authors is the whole map expected at that
    // point, so none can be moved or left out without changing those after it.
    const struct {
        const char* Step;
        std::function<void()> Do;
        CommentMap Authors;
    } steps[] = {
        {"copy A1 to D1", [&] { Move({0, 0, 0, 0}, false, {3, 0, 3, 0}); },
         {{{0, 0}, "Council"}, {{0, 3}, "Council"}, {{4, 1}, ward}}},
        {"cut B5 to E8", [&] { Move({1, 4, 1, 4}, true, {4, 7, 4, 7}); },
         {{{0, 0}, "Council"}, {{0, 3}, "Council"}, {{7, 4}, ward}}},
        {"copy C7, by nobody known, over D1", [&] { Move({2, 6, 2, 6}, false, {3, 0, 3, 0}); },
         {{{0, 0}, "Council"}, {{7, 4}, ward}}},
        {"undo", [&] { b.Undo(); }, {{{0, 0}, "Council"}, {{0, 3}, "Council"}, {{7, 4}, ward}}},
        {"undo again", [&] { b.Undo(); }, {{{0, 0}, "Council"}, {{0, 3}, "Council"}, {{4, 1}, ward}}},
        {"redo", [&] { b.Redo(); }, {{{0, 0}, "Council"}, {{0, 3}, "Council"}, {{7, 4}, ward}}},
    };
    // The cut takes the ward's entry from {4, 1} to {7, 4}, and copying C7 over D1 drops {0, 3}.
    // The first undo brings {0, 3} back, the second returns the ward to {4, 1}, and the redo makes
    // the cut again.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        step.Do();
        EXPECT_EQ(detail::Sheet(b, 0).CommentAuthors, step.Authors);
    }
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir / "pasted.xlsx", error)) << error;
    Workbook pasted;
    ASSERT_TRUE(ImportWorkbookFile(pasted, dir / "pasted.xlsx", error)) << error;
    // The book was saved after the last step, so the file has to hold that step's authors.
    EXPECT_EQ(detail::Sheet(pasted, 0).CommentAuthors, steps[std::size(steps) - 1].Authors);
    EXPECT_EQ(CommentsOf(pasted, 0), CommentsOf(b, 0));
    // A comment taken away takes its author along.
    b.SetCellComment(0, 0, 0, "");
    EXPECT_EQ(detail::Sheet(b, 0).CommentAuthors.count({0, 0}), 0u);
}
