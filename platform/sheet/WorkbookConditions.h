#pragma once

// A sheet's conditional formats: the ranges each applies to and its rules,
// with the differential styles the rules paint with. The book reads the
// rules it judges (cell comparisons and formulas) from the model; a rule
// read from an .xlsx also keeps its own XML, and so does one of a kind the
// model holds no fields for (colour scales, data bars, icon sets, text
// rules, extensions...), so that they are written back as read.

#include "platform/sheet/WorkbookTypes.h"
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet {

struct ConditionRule {
    std::string Kind;      // its type: "cellIs", "expression", "colorScale"...
    std::string Operator;  // "greaterThan", "between"...; empty when it has none
    // Its formulas in order, in the book's code page, without "=".
    std::vector<std::string> Formulas;
    // Its style's place in the sheet's Styles; kNoStyle when it names none,
    // kMissingStyle when it names one the file did not have.
    static constexpr long kNoStyle = -1;
    static constexpr long kMissingStyle = 0x7FFFFFFF;
    long Style = kNoStyle;
    long Priority = 0;
    bool StopIfTrue = false;
    // The rule as read (<cfRule ...>...</cfRule>) with what stood before it
    // in its format; written back with the formulas and style above. Empty
    // for a rule its fields describe whole: written from them.
    std::string Xml;
};

struct ConditionalFormat {
    // The cells it applies to, each range with Left <= Right, Top <= Bottom;
    // the first range's top-left is the cell its formulas are written as
    // seen from.
    std::vector<CellRange> Ranges;
    // The ranges' text as read (its sqref; an .ods's ranges as an .xlsx
    // names them), written back until they move.
    std::string Sqref;
    std::vector<ConditionRule> Rules;
    // Its opening tag as read and what follows its last rule; both empty
    // for a format read from elsewhere, whose tag is written from its ranges.
    std::string Open, Tail;
};

struct SheetConditions {
    std::vector<ConditionalFormat> Formats;
    // The differential styles (<dxf> elements) the rules name.
    std::vector<std::string> Styles;
    bool Empty() const { return Formats.empty(); }
};

// The <conditionalFormatting> elements of a sheet's XML added to `into`;
// `style` gives the place in into.Styles of the file's dxfId (or -1 when the
// file has no such style).
void ReadConditionsXml(std::string_view xml, SheetConditions& into, const std::function<long(long)>& style);
// The cells of a sqref ("A1:B3 $D$4"), each range with Left <= Right and
// Top <= Bottom; parts that name no cells are left out.
std::vector<CellRange> ConditionRanges(std::string_view sqref);
// The formats as <conditionalFormatting> elements, their styles numbered
// from `firstStyle`.
std::string ConditionsXml(const SheetConditions& conditions, size_t firstStyle = 0);

// The ranges move with `count` rows (columns) put in at `first` (taken out
// when negative), shrink with deleted ones, and a format left with none is
// dropped; a format whose first range's top-left was deleted has its
// formulas written as seen from the first cell left.
void MoveConditions(SheetConditions& conditions, bool rows, int32_t first, int32_t count);

// Calls follow on each rule formula (as "=...") and keeps those it changed;
// whether any changed.
bool FollowConditionFormulas(SheetConditions& conditions, const std::function<bool(std::string&)>& follow);

} // namespace platform::sheet
