#pragma once

// A sheet's data validations: the cells each applies to and what it lets
// into them (a drop-down list, whole or decimal numbers, dates, times, text
// lengths, a formula), with its prompt and error messages. Their ranges
// move with their cells, their formulas follow the cells they name.

#include "platform/sheet/WorkbookTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::sheet {

struct DataValidation {
    // The cells it applies to, each with Left <= Right, Top <= Bottom; the
    // first range's top-left is the cell its formulas are written as seen
    // from.
    std::vector<CellRange> Ranges;
    // As .xlsx names them: "list", "whole", "decimal", "date", "time",
    // "textLength", "custom"; empty for any value (a prompt alone).
    std::string Type;
    // "between" (the default), "notBetween", "equal", "notEqual",
    // "greaterThan", "lessThan", "greaterThanOrEqual", "lessThanOrEqual".
    std::string Operator;
    // Its formulas (a list's items as "\"a,b,c\"" or its cells), in the
    // book's code page, without "=".
    std::string Formula1, Formula2;
    bool AllowBlank = true;
    bool InCellDropDown = true;  // a list shows its arrow
    bool ShowPrompt = true, ShowError = true;
    std::string ErrorStyle;  // "stop" (the default), "warning", "information"
    std::string ErrorTitle, Error, PromptTitle, Prompt;
};

struct SheetValidations {
    std::vector<DataValidation> List;
    bool Empty() const { return List.empty(); }
};

// The ranges move with `count` rows (columns) put in at `first` (taken
// out when negative) and shrink with deleted ones; a validation left with
// no cells goes.
void MoveValidations(SheetValidations& validations, bool rows, int32_t first, int32_t count);

// Calls follow on each formula (as "=...") and keeps those it changed;
// whether any changed.
bool FollowValidationFormulas(SheetValidations& validations, const std::function<bool(std::string&)>& follow);

} // namespace platform::sheet
