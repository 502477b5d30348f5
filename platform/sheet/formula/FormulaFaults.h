#pragma once
// What is wrong with a formula's text, in the user's words, as a
// spreadsheet says it when the formula is entered: a bracket closed that was
// never opened, an operator without its operand, a function given too few or
// too many arguments. Names the book may not define, or functions it does
// not know, are no fault here: they show "#NAME?".
#include <string>
#include <string_view>

namespace platform::sheet::formula {

enum class FormulaFaultKind { None, Syntax, ArgumentCount };

struct FormulaFault {
    FormulaFaultKind Kind = FormulaFaultKind::None;
    std::string Why;  // one sentence, Windows-1252
};

// The fault of a formula's text without its "=" ("SUM(D2:D4))").
FormulaFault FindFormulaFault(std::string_view text);

} // namespace platform::sheet::formula
