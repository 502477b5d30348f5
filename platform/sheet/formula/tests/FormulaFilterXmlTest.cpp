// FILTERXML: an XPath over a text of XML, answered as LibreOffice Calc
// answers it (its answers printed by scripts/calc-ets.py and checked in),
// where a path finds nothing "#VALUE!" as Excel documents (Calc "#N/A"),
// and several nodes a column (Calc's ROWS of it fails). A hostile text is
// refused, never followed: entities (Calc expands an inner one), outer
// DTDs, deep nesting, deep or runaway paths.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::sheet;

namespace formula_filter_xml {

struct Case {
    std::string Formula;  // UTF-8
    std::string Shown;    // UTF-8
};

void ExpectShown(const Case* cases, size_t n) {
    Workbook b;
    for (size_t i = 0; i < n; ++i) b.SetCellText(0, 0, int32_t(i), platform::Utf8ToCp1252(cases[i].Formula));
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(platform::Cp1252ToUtf8(b.GetCellText(0, 0, int32_t(i))), cases[i].Shown) << cases[i].Formula;
}

TEST(FormulaFilterXml, AnswersAsCalc) {
    const Case cases[] = {
        {"=FILTERXML(\"<a><b>1</b><b>x</b></a>\",\"//b[2]\")", "x"},
        {"=FILTERXML(\"<a><b>1</b><b>x</b></a>\",\"//b\")", "1"},  // several: the first in one cell
        {"=ROWS(FILTERXML(\"<a><b>1</b><b>x</b><b>y</b></a>\",\"//b\"))", "3"},
        {"=COLUMNS(FILTERXML(\"<a><b>1</b><b>x</b></a>\",\"//b\"))", "1"},
        {"=INDEX(FILTERXML(\"<a><b>1</b><b>x</b><b>y</b></a>\",\"//b\"),3)", "y"},
        {"=FILTERXML(\"<a x='5'/>\",\"//@x\")", "5"},
        {"=FILTERXML(\"<a x='5'/>\",\"count(//a)\")", "1"},
        {"=FILTERXML(\"<a>1</a>\",\"1+1\")", "2"},
        {"=FILTERXML(\"<a>1</a>\",\"'q'\")", "q"},
        {"=FILTERXML(\"<a>1</a>\",\"1=1\")", "TRUE"},
        {"=FILTERXML(\"<a>1</a>\",\"name(/a)\")", "a"},
        {"=FILTERXML(\"<a>  7 </a>\",\"//a\")", "  7 "},
        {"=ISNUMBER(FILTERXML(\"<a>12</a>\",\"//a\"))", "FALSE"},  // a node's text stays text
        {"=FILTERXML(\"<a><b/></a>\",\"//b\")", ""},
        {"=FILTERXML(\"<a><b>t<c>u</c>v</b></a>\",\"//b\")", "tuv"},
        {"=FILTERXML(\"<a>&amp;&#x101;</a>\",\"//a\")", "&ā"},
        {"=FILTERXML(\"<a><![CDATA[x<y]]></a>\",\"//a\")", "x<y"},
        {"=FILTERXML(\"<a><b>1</b><b>x</b></a>\",\"//c\")", "#VALUE!"},
        {"=FILTERXML(\"<a xmlns='urn:x'><b>1</b></a>\",\"//b\")", "#VALUE!"},
        {"=FILTERXML(\"<a><b>1</b>\",\"//b\")", "#VALUE!"},
        {"=FILTERXML(\"<a>1</a>\",\"//[\")", "#VALUE!"},
        {"=FILTERXML(\"\",\"/a\")", "#VALUE!"},
        {"=FILTERXML(12,\"//a\")", "#VALUE!"},
        // Māori names, composed and decomposed, come back byte for byte.
        {"=FILTERXML(\"<a><b>Whangārei</b><b>Ōtaki</b></a>\",\"//b[1]\")", "Whangārei"},
        {"=FILTERXML(\"<a><b>Whanga\u0304rei</b></a>\",\"//b\")", "Whanga\u0304rei"},
        {"=FILTERXML(\"<a><b n='Ōtaki'>1</b><b n='O\u0304taki'>2</b></a>\",\"//b[@n='O\u0304taki']\")", "2"},
        {"=FILTERXML(\"<a>Ōtaki</a>\",\"string-length(/a)\")", "5"},
    };
    ExpectShown(cases, std::size(cases));
}

// Nothing outside the text is read, no entity is expanded, and the parser
// and the path are held to limits: each such text answers "#VALUE!" at once.
TEST(FormulaFilterXml, RefusesHostileTexts) {
    const std::string laughs = "<!DOCTYPE a [<!ENTITY l0 'ha'><!ENTITY l1 '&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;'>"
                               "<!ENTITY l2 '&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;'>"
                               "<!ENTITY l3 '&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;'>"
                               "<!ENTITY l4 '&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;'>]><a>&l4;&l4;&l4;</a>";
    const Case cases[] = {
        {"=FILTERXML(\"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/hostname'>]><a>&e;</a>\",\"//a\")", "#VALUE!"},
        {"=FILTERXML(\"<!DOCTYPE a SYSTEM 'http://192.0.2.1/a.dtd'><a>1</a>\",\"//a\")", "#VALUE!"},
        {"=FILTERXML(\"<!DOCTYPE a [<!ENTITY e 'zz'>]><a>&e;</a>\",\"//a\")", "#VALUE!"},  // Calc: zz
        {"=FILTERXML(\"" + laughs + "\",\"string-length(//a)\")", "#VALUE!"},
        {"=FILTERXML(\"<?xml version='1.0'?><!DOCTYPE a><a>1</a>\",\"//a\")", "1"},
        // Nesting past the parser's depth is refused; ordinary depth is read.
        {"=FILTERXML(REPT(\"<a>\",300)&\"x\"&REPT(\"</a>\",300),\"count(//a)\")", "#VALUE!"},
        {"=FILTERXML(REPT(\"<a>\",200)&\"x\"&REPT(\"</a>\",200),\"count(//a)\")", "200"},
        {"=FILTERXML(\"<a>1</a>\",REPT(\"(\",65)&\"1\"&REPT(\")\",65))", "#VALUE!"},
        {"=FILTERXML(\"<a>1</a>\",REPT(\"(\",64)&\"1\"&REPT(\")\",64))", "1"},
        // A path over every node for every node for every node stops at its
        // step limit; the same over fewer nodes is answered.
        {"=FILTERXML(\"<a>\"&REPT(\"<b/>\",2000)&\"</a>\",\"count(//b[count(//b[count(//b)>0])>0])\")", "#VALUE!"},
        {"=FILTERXML(\"<a>\"&REPT(\"<b/>\",20)&\"</a>\",\"count(//b[count(//b[count(//b)>0])>0])\")", "20"},
    };
    ExpectShown(cases, std::size(cases));
}

// The path's steps are the calculation's work: a column of paths that each
// walk to the step limit (ten million steps) stops once the book's budget
// is spent, the rest "#CALC!" (200 of them took 17 s before), and the
// work counted holds the steps taken, four units each.
TEST(FormulaFilterXml, ThePathsStepsAreChargedToTheCalculation) {
    Workbook b;
    b.SetWorkBudget(90'000'000);
    b.BeginLoad();
    b.SetCellText(0, 0, 0, "=\"<a>\"&REPT(\"<b/>\",2000)&\"</a>\"");
    for (int32_t r = 0; r < 40; ++r)
        b.SetCellText(0, 1, r, "=FILTERXML($A$1,\"count(//b[count(//b[count(//b)>0])>0])\")");
    b.EndLoad();
    EXPECT_TRUE(b.CalculationStopped());
    int limited = 0, stopped = 0;
    for (int32_t r = 0; r < 40; ++r) {
        const std::string shown = b.GetCellText(0, 1, r);
        EXPECT_TRUE(shown == "#VALUE!" || shown == "#CALC!") << r << " " << shown;
        (shown == "#CALC!" ? stopped : limited)++;
    }
    // Two walks to the limit and a bit fit the budget (a step is four units;
    // a walk ends "#VALUE!" at the limit), and one more on each of the
    // calculation's threads whose walk began before the budget ran out;
    // the others are stopped.
    EXPECT_LE(limited, 3 + 8);
    EXPECT_GE(stopped, 40 - 3 - 8);
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    EXPECT_GE(done, uint64_t(limited) * 40'000'000);
}

} // namespace formula_filter_xml
