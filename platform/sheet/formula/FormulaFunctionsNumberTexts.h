#pragma once
// Numbers as texts and back: Roman numerals, digits of any base, money, and
// numbers written with a locale's separators.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

#define BRAKON_FORMULA_BODIES_NUMBER_TEXTS(X) X(Arabic) X(Base) X(Decimal) X(Dollar) X(NumberValue) X(Roman)

#define BRAKON_FORMULA_DECLARE_NUMBER_TEXTS(name) Value Fn##name(Context& cx, Args& args);
BRAKON_FORMULA_BODIES_NUMBER_TEXTS(BRAKON_FORMULA_DECLARE_NUMBER_TEXTS)
#undef BRAKON_FORMULA_DECLARE_NUMBER_TEXTS

} // namespace platform::sheet::formula::fn
