#pragma once
// References and what they hold: ADDRESS, AREAS, HYPERLINK, SHEET, SHEETS,
// FORMULATEXT, ISFORMULA, ISREF.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_REFERENCE(X)                                                                        \
    X(Address) X(Areas) X(Hyperlink) X(SheetOf) X(Sheets) X(FormulaText) X(IsFormula) X(IsRef)

#define BRAKON_FORMULA_DECLARE_REFERENCE(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_REFERENCE(BRAKON_FORMULA_DECLARE_REFERENCE)
#undef BRAKON_FORMULA_DECLARE_REFERENCE

} // namespace platform::sheet::formula::fn
