// Conditional formats of a book LibreOffice Calc made (scripts/calc-look.py
// --make-conditions made calc-conditions.ods and .xlsx): kept through .ods,
// .xlsx and .dlw, their text, cell-value and formula rules shown in the
// grid, their formulas following rows put in and sheets renamed.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/WorkbookView.h"

#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace platform::sheet;
using testsupport::TempDir;

namespace {

// A sheet's conditional formats as the .xlsx writes them, their styles
// numbered in the sheet's own list.
void KeepConditions(SheetData& s, const std::string& xml) {
    s.Conditions.Formats.clear();
    ReadConditionsXml(xml, s.Conditions, [](long id) { return id; });
}

std::string ConditionsFixture(const char* ext) {
    return std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-conditions." + ext;
}

// The fill the book's conditional formats give the cell; -1 for none.
int32_t RuleFill(const Workbook& b, int32_t col, int32_t row, int sheet = 0) {
    CellStyle st = b.GetCellStyle(sheet, col, row);
    return b.ConditionalStyle(sheet, col, row, st) ? st.Fill : -1;
}

constexpr int32_t kGood = 0xCCFFCC, kBad = 0xFFCCCC, kRainy = 0x99CCFF, kAccent = 0xDDDDDD;

// What Calc shows of the fixture, rows 2..7: A the places (Whangārei green,
// composed or not), B the rain (over 70 pink), C rainy blue where B is over
// its average (41.67), D grey on even rows; E..G scales, H a date rule
// and I a rule on a text's start, no fill.
void ExpectCalcConditions(const Workbook& b, const std::string& what) {
    SCOPED_TRACE(what);
    const int32_t expected[6][4] = {
        {kGood, -1, -1, kAccent},     // Whangārei 10
        {-1, -1, kRainy, -1},         // Ōtaki 50
        {kGood, -1, -1, kAccent},     // Whanga + U+0304 + rei 20
        {-1, kBad, kRainy, -1},       // Nelson 80
        {kGood, -1, -1, kAccent},     // Whangārei 30
        {-1, -1, kRainy, -1},         // Gisborne 60
    };
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(RuleFill(b, c, r + 1), expected[r][c]) << "column " << c << " row " << r + 2;
    // The headers, the scales and the cells past the ranges have none.
    for (int32_t c = 0; c < 7; ++c) EXPECT_EQ(RuleFill(b, c, 0), -1) << c;
    // Those and the date and text-start rules (H, I) are kept, not shown.
    for (int32_t c = 4; c < 9; ++c) EXPECT_EQ(RuleFill(b, c, 3), -1) << c;
    EXPECT_EQ(RuleFill(b, 8, 1), -1);
    EXPECT_EQ(RuleFill(b, 2, 7), -1);
    // Font colour and weight come with the fill.
    CellStyle st = b.GetCellStyle(0, 2, 2);
    ASSERT_TRUE(b.ConditionalStyle(0, 2, 2, st));
    EXPECT_EQ(st.FontColour, 0x000080);
    st = b.GetCellStyle(0, 3, 1);
    ASSERT_TRUE(b.ConditionalStyle(0, 3, 1, st));
    EXPECT_TRUE(st.Bold);
    // The scales are kept to be written back.
    const std::string kept = ConditionsXml(detail::Sheet(b, 0).Conditions);
    for (const char* part : {"<conditionalFormatting sqref=\"E2:E7\"><cfRule type=\"colorScale\"", "FFF8696B", "FF63BE7B",
                             "<conditionalFormatting sqref=\"F2:F7\"><cfRule type=\"dataBar\"", "FF2A6099",
                             "<conditionalFormatting sqref=\"G2:G7\"><cfRule type=\"iconSet\"", "iconSet=\"3Arrows\"",
                             "<cfvo type=\"percent\" val=\"67\"", "$B2&gt;AVERAGE($B$2:$B$7)", "MOD(ROW(),2)=0",
                             "<conditionalFormatting sqref=\"H2:H7\"><cfRule type=\"timePeriod\"", "timePeriod=\"today\"",
                             "<conditionalFormatting sqref=\"I2:I7\"><cfRule type=\"beginsWith\"", "text=\"Whanga\""})
        EXPECT_NE(kept.find(part), std::string::npos) << part << " in " << kept;
}

QImage ConditionsShot(WorkbookView& v) {
    v.resize(900, 400);
    v.show();
    QApplication::processEvents();
    return v.viewport()->grab().toImage();
}

// How many pixels of the cell are `colour`.
int PixelsOf(WorkbookView& v, const QImage& img, int col, int row, QColor colour) {
    const QRect r(v.columnViewportPosition(col), v.rowViewportPosition(row), v.columnWidth(col), v.rowHeight(row));
    int n = 0;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        for (int x = r.left() + 1; x < r.right(); ++x) n += img.pixelColor(x, y) == colour;
    return n;
}

} // namespace

TEST(WorkbookConditions, CalcBookKeepsItsRulesThroughOdsXlsxAndDlw) {
    TempDir dir;
    for (const char* ext : {"ods", "xlsx"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, ConditionsFixture(ext), error)) << error;
        ExpectCalcConditions(b, std::string("read from .") + ext);
        // For Calc to judge what we write (calc-look.py --read-conditions).
        if (const char* out = std::getenv("BRAKON_CALC_LOOK_OUT"))
            ASSERT_TRUE(ExportWorkbookXlsx(b, std::string(out) + "/conditions-from-" + ext + ".xlsx", error)) << error;
        for (const char* saved : {"rain.xlsx", "rain.dlw"}) {
            const std::string path = dir.Path() + "/" + ext + "-" + saved;
            ASSERT_TRUE(ExportWorkbookXlsx(b, path, error)) << error;
            Workbook back;
            ASSERT_TRUE(ImportWorkbookFile(back, path, error)) << error;
            ExpectCalcConditions(back, std::string(".") + ext + " saved as " + saved);
        }
    }
}

TEST(WorkbookConditionsView, FormulaRulesColourTheGridAndFollowRowsPutIn) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, ConditionsFixture("ods"), error)) << error;
    WorkbookView v(b);
    const QColor rainy(0x99, 0xCC, 0xFF), good(0xCC, 0xFF, 0xCC), accent(0xDD, 0xDD, 0xDD);
    QImage img = ConditionsShot(v);
    // C3 (B3 50, over the average) blue, C2 (10) not; D2 grey, D3 not; A2 green.
    EXPECT_GT(PixelsOf(v, img, 2, 2, rainy), 100);
    EXPECT_EQ(PixelsOf(v, img, 2, 1, rainy), 0);
    EXPECT_GT(PixelsOf(v, img, 3, 1, accent), 100);
    EXPECT_EQ(PixelsOf(v, img, 3, 2, accent), 0);
    EXPECT_GT(PixelsOf(v, img, 0, 1, good), 100);
    EXPECT_EQ(PixelsOf(v, img, 0, 2, good), 0);
    // Two rows put in above the table: the rules move with their cells and
    // their formulas with the cells they read (the row rule reads the row
    // it is on: still the even ones).
    ASSERT_TRUE(b.InsertRows(0, 0, 2));
    const std::string kept = ConditionsXml(detail::Sheet(b, 0).Conditions);
    EXPECT_NE(kept.find("<conditionalFormatting sqref=\"C4:C9\"><cfRule type=\"expression\""), std::string::npos) << kept;
    EXPECT_NE(kept.find("<formula>$B4&gt;AVERAGE($B$4:$B$9)</formula>"), std::string::npos) << kept;
    img = ConditionsShot(v);
    EXPECT_GT(PixelsOf(v, img, 2, 4, rainy), 100);
    EXPECT_EQ(PixelsOf(v, img, 2, 3, rainy), 0);
    EXPECT_EQ(PixelsOf(v, img, 2, 2, rainy), 0);
    EXPECT_GT(PixelsOf(v, img, 3, 3, accent), 100);
    EXPECT_EQ(PixelsOf(v, img, 3, 4, accent), 0);
    // A value changed shows at once: B4 (10) over the average makes C4 blue.
    b.SetCellNumber(0, 1, 3, 500);
    img = ConditionsShot(v);
    EXPECT_GT(PixelsOf(v, img, 2, 3, rainy), 100);
    // Undone, both steps: the rules are where the file had them.
    b.Undo();
    b.Undo();
    EXPECT_NE(ConditionsXml(detail::Sheet(b, 0).Conditions).find("<formula>$B2&gt;AVERAGE($B$2:$B$7)</formula>"), std::string::npos);
    ExpectCalcConditions(b, "after undo");
}

TEST(WorkbookConditions, RuleFormulasFollowDeletedRowsColumnsAndRenamedSheets) {
    Workbook b;
    ASSERT_TRUE(b.RenameSheet(0, "Data"));
    b.AddSheet("Report");
    for (int32_t r = 0; r < 6; ++r) {
        b.SetCellNumber(0, 0, r, r * 10);  // Data!A1:A6 0..50
        b.SetCellNumber(1, 1, r, r);       // Report!B1:B6 0..5
    }
    // Report's B1:B6 blue where Data's column A is over 25 on its row.
    SheetData& report = detail::Sheet(b, 1);
    KeepConditions(report,
        "<conditionalFormatting sqref=\"B1:B6\"><cfRule type=\"expression\" priority=\"1\" dxfId=\"0\">"
        "<formula>Data!$A1&gt;25</formula></cfRule></conditionalFormatting>");
    report.Conditions.Styles = {"<dxf><fill><patternFill><bgColor rgb=\"FF99CCFF\"/></patternFill></fill></dxf>"};
    const auto blue = [&b](int32_t row) { return RuleFill(b, 1, row, 1) == kRainy; };
    EXPECT_FALSE(blue(2));
    EXPECT_TRUE(blue(3));
    EXPECT_TRUE(blue(5));
    // Its sheet renamed to a Māori place (decomposed macron): the rule names it so.
    const std::string otaki = platform::Utf8ToCp1252("O\u0304taki");
    ASSERT_TRUE(b.RenameSheet(0, otaki));
    const std::string renamed = ConditionsXml(detail::Sheet(b, 1).Conditions);
    EXPECT_NE(renamed.find("<formula>" + platform::Cp1252ToUtf8(b.SheetName(0)) + "!$A1&gt;25</formula>"), std::string::npos)
        << renamed;
    EXPECT_TRUE(blue(3));
    EXPECT_FALSE(blue(2));
    // Rows put in on the sheet it reads: it reads the same cells, now two
    // rows down; undone, it reads them where they were.
    ASSERT_TRUE(b.InsertRows(0, 0, 2));
    EXPECT_NE(ConditionsXml(detail::Sheet(b, 1).Conditions).find("!$A3&gt;25</formula>"), std::string::npos)
        << ConditionsXml(detail::Sheet(b, 1).Conditions);
    EXPECT_TRUE(blue(3));
    EXPECT_FALSE(blue(2));
    ASSERT_TRUE(b.Undo());
    EXPECT_NE(ConditionsXml(detail::Sheet(b, 1).Conditions).find("!$A1&gt;25</formula>"), std::string::npos);
    EXPECT_EQ(b.LastRow(0), 5);
    EXPECT_TRUE(blue(3));
    // Columns put in on the rule's own sheet before the ones it reads there.
    KeepConditions(detail::Sheet(b, 1),
        "<conditionalFormatting sqref=\"B1:B6\"><cfRule type=\"expression\" priority=\"1\" dxfId=\"0\">"
        "<formula>$B1&gt;=3</formula></cfRule></conditionalFormatting>");
    EXPECT_TRUE(blue(3));
    b.InsertColumns(1, 0, 1);
    EXPECT_NE(ConditionsXml(detail::Sheet(b, 1).Conditions).find("sqref=\"C1:C6\""), std::string::npos);
    EXPECT_NE(ConditionsXml(detail::Sheet(b, 1).Conditions).find("<formula>$C1&gt;=3</formula>"), std::string::npos)
        << ConditionsXml(detail::Sheet(b, 1).Conditions);
    EXPECT_TRUE(RuleFill(b, 2, 3, 1) == kRainy);
    EXPECT_FALSE(RuleFill(b, 2, 2, 1) == kRainy);
    // Rows deleted above: both ends of the range and the formula move up.
    b.DeleteRows(1, 0, 2);
    EXPECT_NE(ConditionsXml(detail::Sheet(b, 1).Conditions).find("sqref=\"C1:C4\""), std::string::npos);
    EXPECT_NE(ConditionsXml(detail::Sheet(b, 1).Conditions).find("<formula>$C1&gt;=3</formula>"), std::string::npos);
    EXPECT_TRUE(RuleFill(b, 2, 1, 1) == kRainy);   // 3
    EXPECT_FALSE(RuleFill(b, 2, 0, 1) == kRainy);  // 2
}

TEST(WorkbookConditions, TextRulesCompareAsFormulasDo) {
    // A cell-value rule against a text: any case, composed or not, and a
    // number never equals it; against a reference, read where it points.
    Workbook b;
    const struct {
        const char* Text;
        bool Green;
    } cases[] = {{"Whang\u0101rei", true}, {"WHANG\u0100REI", true}, {"Whanga\u0304rei", true},
                 {"Whangarei", false},     {"Whang\u0101rei ", false}, {"", false}};
    for (int32_t r = 0; r < int32_t(std::size(cases)); ++r)
        if (*cases[r].Text) b.SetCellText(0, 0, r, platform::Utf8ToCp1252(cases[r].Text));
    b.SetCellNumber(0, 0, 6, 7);
    b.SetCellText(0, 2, 0, platform::Utf8ToCp1252("\u014ctaki"));
    SheetData& s = detail::Sheet(b, 0);
    KeepConditions(s,
        "<conditionalFormatting sqref=\"A1:A7\"><cfRule type=\"cellIs\" priority=\"1\" operator=\"equal\" dxfId=\"0\">"
        "<formula>&quot;Whang\u0101rei&quot;</formula></cfRule></conditionalFormatting>"
        "<conditionalFormatting sqref=\"B1:B2\"><cfRule type=\"cellIs\" priority=\"2\" operator=\"equal\" dxfId=\"0\">"
        "<formula>$C$1</formula></cfRule></conditionalFormatting>");
    s.Conditions.Styles = {"<dxf><fill><patternFill><bgColor rgb=\"FFCCFFCC\"/></patternFill></fill></dxf>"};
    for (int32_t r = 0; r < int32_t(std::size(cases)); ++r) EXPECT_EQ(RuleFill(b, 0, r) == kGood, cases[r].Green) << cases[r].Text;
    EXPECT_EQ(RuleFill(b, 0, 6), -1);
    b.SetCellText(0, 1, 0, platform::Utf8ToCp1252("O\u0304TAKI"));
    b.SetCellText(0, 1, 1, "Otaki");
    EXPECT_EQ(RuleFill(b, 1, 0), kGood);
    EXPECT_EQ(RuleFill(b, 1, 1), -1);
}
TEST(WorkbookConditions, FormulaRulesReadRangesFixedOrMovingWithTheCell) {
    // A1:A6 1 5 2 8 3 9 (average 4.67): B over the whole column's average,
    // C over the average so far (its range grows with the cell), D over the
    // cell below; each rule written as seen from its range's top-left cell.
    Workbook b;
    const double values[] = {1, 5, 2, 8, 3, 9};
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 4; ++c) b.SetCellNumber(0, c, r, values[r]);
    SheetData& s = detail::Sheet(b, 0);
    KeepConditions(s,
        "<conditionalFormatting sqref=\"B1:B6\"><cfRule type=\"expression\" priority=\"1\" dxfId=\"0\">"
        "<formula>$A1&gt;AVERAGE($A$1:$A$6)</formula></cfRule></conditionalFormatting>"
        "<conditionalFormatting sqref=\"C1:C6\"><cfRule type=\"expression\" priority=\"2\" dxfId=\"0\">"
        "<formula>C1&gt;AVERAGE(C$1:C1)</formula></cfRule></conditionalFormatting>"
        "<conditionalFormatting sqref=\"D2:D6\"><cfRule type=\"expression\" priority=\"3\" dxfId=\"0\">"
        "<formula>SUM(D2,0)&gt;MAX(D3)</formula></cfRule></conditionalFormatting>");
    s.Conditions.Styles = {"<dxf><fill><patternFill><bgColor rgb=\"FF99CCFF\"/></patternFill></fill></dxf>"};
    const bool expected[6][3] = {{false, false, false}, {true, true, true},  {false, false, false},
                                 {true, true, true},    {false, false, false}, {true, true, true}};
    for (int32_t r = 0; r < 6; ++r)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(RuleFill(b, c + 1, r) == kRainy, expected[r][c]) << "column " << c + 1 << " row " << r + 1;
    // The whole column's average follows its values.
    b.SetCellNumber(0, 0, 0, 100);  // average 21.2: only A1 over it
    EXPECT_EQ(RuleFill(b, 1, 0), kRainy);
    EXPECT_EQ(RuleFill(b, 1, 5), -1);
}

TEST(WorkbookConditions, OdsRuleFormulasAreReadFromTheirBaseCell) {
    // calc-look.ods's rule on F1:F6 was made with its base cell A1, so its
    // "MOD([.F1];20)=0" reads the cell five columns right of each (K, empty):
    // Calc greys all six. Written as seen from F1, it reads K1.
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-look.ods", error))
        << error;
    const std::string kept = ConditionsXml(detail::Sheet(b, 0).Conditions);
    EXPECT_NE(kept.find("<conditionalFormatting sqref=\"F1:F6\"><cfRule type=\"expression\" priority=\"3\" dxfId=\"2\">"
                        "<formula>MOD(K1,20)=0</formula>"),
              std::string::npos)
        << kept;
    for (int32_t r = 0; r < 6; ++r) EXPECT_EQ(RuleFill(b, 5, r), kAccent) << r;
    // The cell-value rules of E (over 4 pink, 1 to 2 green) as in the .xlsx.
    const int32_t e[6] = {kGood, kGood, -1, -1, kBad, kBad};
    for (int32_t r = 0; r < 6; ++r) EXPECT_EQ(RuleFill(b, 4, r), e[r]) << r;
}

TEST(WorkbookConditions, ModelHoldsRangesAndRulesAndWritesTheTextItRead) {
    // Two formats: the first with ranges as files write them ("$", a whole
    // column the model cannot place), a rule that stops, one with two
    // formulas and a colour scale between them; the second a self-closing
    // rule and an extension after its rules.
    const std::string xml =
        "<conditionalFormatting sqref=\"$B$3:$C$4 K:K E7\"><cfRule type=\"expression\" priority=\"2\" dxfId=\"5\" "
        "stopIfTrue=\"1\"><formula>$B3&gt;&quot;\xC5\x8Ctaki&quot;</formula></cfRule>\n <cfRule type=\"colorScale\" "
        "priority=\"3\"><colorScale><cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FFF8696B\"/>"
        "<color rgb=\"FF63BE7B\"/></colorScale></cfRule><cfRule type=\"cellIs\" priority=\"1\" operator=\"between\" "
        "dxfId=\"9\"><formula>1</formula><formula>Sheet2!$A$1</formula></cfRule></conditionalFormatting>"
        "<conditionalFormatting sqref=\"A1:A3\"><cfRule type=\"duplicateValues\" priority=\"4\" dxfId=\"5\"/>"
        "<extLst><ext uri=\"{x}\"/></extLst></conditionalFormatting>";
    SheetConditions c;
    // The file's styles 5 and 9 are the sheet's 0 and 1; 7 it does not have.
    ReadConditionsXml(xml, c, [](long id) { return id == 5 ? 0L : id == 9 ? 1L : -1L; });
    ASSERT_EQ(c.Formats.size(), 2u);
    const ConditionalFormat& f = c.Formats[0];
    ASSERT_EQ(f.Ranges.size(), 2u);
    EXPECT_TRUE(f.Ranges[0] == (CellRange{1, 2, 2, 3}));
    EXPECT_TRUE(f.Ranges[1] == (CellRange{4, 6, 4, 6}));
    ASSERT_EQ(f.Rules.size(), 3u);
    EXPECT_EQ(f.Rules[0].Kind, "expression");
    EXPECT_EQ(f.Rules[0].Style, 0);
    EXPECT_EQ(f.Rules[0].Priority, 2);
    EXPECT_TRUE(f.Rules[0].StopIfTrue);
    ASSERT_EQ(f.Rules[0].Formulas.size(), 1u);
    EXPECT_EQ(f.Rules[0].Formulas[0], platform::Utf8ToCp1252("$B3>\"\u014Ctaki\""));
    EXPECT_EQ(f.Rules[1].Kind, "colorScale");
    EXPECT_EQ(f.Rules[1].Style, ConditionRule::kNoStyle);
    EXPECT_TRUE(f.Rules[1].Formulas.empty());
    EXPECT_EQ(f.Rules[2].Operator, "between");
    EXPECT_EQ(f.Rules[2].Style, 1);
    EXPECT_FALSE(f.Rules[2].StopIfTrue);
    EXPECT_EQ(f.Rules[2].Formulas, (std::vector<std::string>{"1", "Sheet2!$A$1"}));
    ASSERT_EQ(c.Formats[1].Rules.size(), 1u);
    EXPECT_EQ(c.Formats[1].Rules[0].Kind, "duplicateValues");
    // Written back as read, the styles numbered in the sheet's own list and
    // then from where the file's list has them.
    std::string local = xml;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"dxfId=\"5\"", "dxfId=\"0\""}, {"dxfId=\"9\"", "dxfId=\"1\""}})
        for (size_t at; (at = local.find(from)) != std::string::npos;) local.replace(at, from.size(), to);
    EXPECT_EQ(ConditionsXml(c), local);
    EXPECT_NE(ConditionsXml(c, 7).find("stopIfTrue=\"1\"><formula>"), std::string::npos);
    EXPECT_NE(ConditionsXml(c, 7).find("dxfId=\"8\"><formula>1</formula>"), std::string::npos);

    // Row 3 (the first range's top) deleted: both ranges move up, the whole
    // column left out, the formulas written from B3 again; the other format
    // loses its last row.
    MoveConditions(c, true, 2, -1);
    ASSERT_EQ(c.Formats.size(), 2u);
    EXPECT_TRUE(c.Formats[0].Ranges[0] == (CellRange{1, 2, 2, 2}));
    EXPECT_TRUE(c.Formats[0].Ranges[1] == (CellRange{4, 5, 4, 5}));
    EXPECT_TRUE(c.Formats[1].Ranges[0] == (CellRange{0, 0, 0, 1}));
    EXPECT_EQ(c.Formats[0].Rules[0].Formulas[0], platform::Utf8ToCp1252("$B4>\"\u014Ctaki\""));
    EXPECT_EQ(c.Formats[0].Rules[2].Formulas[1], "Sheet2!$A$1");
    EXPECT_EQ(ConditionsXml(c).find("<conditionalFormatting sqref=\"B3:C3 E6\"><cfRule type=\"expression\""), 0u);
    EXPECT_NE(ConditionsXml(c).find("<formula>$B4&gt;&quot;\xC5\x8Ctaki&quot;</formula>"), std::string::npos);
    // Columns put in before: both ends move right; at the last column a
    // range pushed past it is gone, and a format with none left is dropped.
    MoveConditions(c, false, 0, 2);
    EXPECT_TRUE(c.Formats[0].Ranges[0] == (CellRange{3, 2, 4, 2}));
    EXPECT_TRUE(c.Formats[1].Ranges[0] == (CellRange{2, 0, 2, 1}));
    MoveConditions(c, false, 3, kSheetColumns);
    ASSERT_EQ(c.Formats.size(), 1u);
    EXPECT_TRUE(c.Formats[0].Ranges[0] == (CellRange{2, 0, 2, 1}));
    // Rows 1 to 3 deleted: nothing is left.
    MoveConditions(c, true, 0, -3);
    EXPECT_TRUE(c.Empty());
}

TEST(WorkbookConditions, OdsRuleKindsBesideCellValuesAreWrittenAsCalcReadsThem) {
    // calc-condition-kinds.ods (calc-look.py --make-condition-kinds): a
    // column of each kind an .xlsx names otherwise than by a cell value or
    // a formula, and a rule outside two numbers beside one over 45. Calc
    // reads the .xlsx we write from it as it reads the .ods: the same
    // formats, kinds, ranks, texts and bounds (calc-look.py
    // --read-conditions on both), the styles each made a differential one.
    const std::string written =
        "<conditionalFormatting sqref=\"F2:F7\"><cfRule type=\"cellIs\" priority=\"1\" operator=\"greaterThan\" "
        "dxfId=\"0\"><formula>45</formula></cfRule></conditionalFormatting>"
        "<conditionalFormatting sqref=\"A2:A7\"><cfRule type=\"aboveAverage\" priority=\"2\" dxfId=\"1\"/>"
        "<cfRule type=\"aboveAverage\" priority=\"3\" aboveAverage=\"0\" equalAverage=\"1\" dxfId=\"0\"/>"
        "</conditionalFormatting>"
        "<conditionalFormatting sqref=\"B2:B7\"><cfRule type=\"top10\" priority=\"4\" rank=\"2\" dxfId=\"1\"/>"
        "<cfRule type=\"top10\" priority=\"5\" bottom=\"1\" percent=\"1\" rank=\"25\" dxfId=\"0\"/></conditionalFormatting>"
        "<conditionalFormatting sqref=\"C2:C7\"><cfRule type=\"duplicateValues\" priority=\"6\" dxfId=\"1\"/>"
        "<cfRule type=\"uniqueValues\" priority=\"7\" dxfId=\"0\"/></conditionalFormatting>"
        "<conditionalFormatting sqref=\"D2:D7\"><cfRule type=\"containsErrors\" priority=\"8\" dxfId=\"0\">"
        "<formula>ISERROR(D2)</formula></cfRule><cfRule type=\"notContainsErrors\" priority=\"9\" dxfId=\"1\">"
        "<formula>NOT(ISERROR(D2))</formula></cfRule></conditionalFormatting>"
        "<conditionalFormatting sqref=\"E2:E7\"><cfRule type=\"endsWith\" priority=\"10\" operator=\"endsWith\" "
        "text=\"rei\" dxfId=\"1\"><formula>RIGHT(E2,LEN(&quot;rei&quot;))=&quot;rei&quot;</formula></cfRule>"
        "<cfRule type=\"containsText\" priority=\"11\" operator=\"containsText\" text=\"\xC5\x8Ctaki\" dxfId=\"0\">"
        "<formula>NOT(ISERROR(SEARCH(&quot;\xC5\x8Ctaki&quot;,E2)))</formula></cfRule>"
        "<cfRule type=\"notContainsText\" priority=\"12\" operator=\"notContains\" text=\"x\" dxfId=\"2\">"
        "<formula>ISERROR(SEARCH(&quot;x&quot;,E2))</formula></cfRule></conditionalFormatting>"
        "<conditionalFormatting sqref=\"F2:F7\"><cfRule type=\"cellIs\" priority=\"13\" operator=\"notBetween\" "
        "dxfId=\"1\"><formula>20</formula><formula>40</formula></cfRule></conditionalFormatting>"
        "<conditionalFormatting sqref=\"G2:G7\"><cfRule type=\"timePeriod\" priority=\"14\" timePeriod=\"last7Days\" "
        "dxfId=\"1\"><formula>AND(TODAY()-FLOOR(G2,1)&lt;=6,FLOOR(G2,1)&lt;=TODAY())</formula></cfRule>"
        "<cfRule type=\"timePeriod\" priority=\"15\" timePeriod=\"thisMonth\" dxfId=\"0\"><formula>AND(MONTH(FLOOR(G2,1))"
        "=MONTH(TODAY()),YEAR(FLOOR(G2,1))=YEAR(TODAY()))</formula></cfRule></conditionalFormatting>";
    TempDir dir;
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-condition-kinds.ods",
                                   error))
        << error;
    // For Calc to judge what we write.
    if (const char* out = std::getenv("BRAKON_CALC_LOOK_OUT"))
        ASSERT_TRUE(ExportWorkbookXlsx(b, std::string(out) + "/condition-kinds-from-ods.xlsx", error)) << error;
    EXPECT_EQ(ConditionsXml(detail::Sheet(b, 0).Conditions), written);
    // Our .xlsx read back holds the same.
    const std::string path = dir.Path() + "/kinds.xlsx";
    ASSERT_TRUE(ExportWorkbookXlsx(b, path, error)) << error;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, path, error)) << error;
    EXPECT_EQ(ConditionsXml(detail::Sheet(back, 0).Conditions), written);
    // A row put in above: the ranges and the text and period rules'
    // formulas move down with their cells.
    ASSERT_TRUE(b.InsertRows(0, 0, 1));
    const std::string moved = ConditionsXml(detail::Sheet(b, 0).Conditions);
    for (const char* part : {"<conditionalFormatting sqref=\"E3:E8\"><cfRule type=\"endsWith\" priority=\"10\"",
                             "text=\"rei\" dxfId=\"1\"><formula>RIGHT(E3,LEN(&quot;rei&quot;))=&quot;rei&quot;</formula>",
                             "<formula>ISERROR(SEARCH(&quot;x&quot;,E3))</formula>", "AND(TODAY()-FLOOR(G3,1)&lt;=6",
                             "<formula>NOT(ISERROR(D3))</formula>",
                             "<conditionalFormatting sqref=\"B3:B8\"><cfRule type=\"top10\" priority=\"4\" rank=\"2\"",
                             "<conditionalFormatting sqref=\"F3:F8\"><cfRule type=\"cellIs\" priority=\"13\""})
        EXPECT_NE(moved.find(part), std::string::npos) << part << " in " << moved;
}
