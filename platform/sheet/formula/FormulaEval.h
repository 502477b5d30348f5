#pragma once
// The evaluator's entry: a formula's tree worked out in a context that
// reads the cells, with the spreadsheet's conversions.
#include "platform/sheet/formula/FormulaParse.h"

#include <cstdint>

namespace platform::sheet::formula {

// The value a formula tree gives at a cell, as the cell shows it (a
// reference read through implicit intersection, a blank as 0, an array its
// first element). A tree read at another cell (dc, dr) away from the one
// computed reads its references moved by that offset.
Value EvaluateFormula(const Node& root, Context& cx, int32_t dc = 0, int32_t dr = 0);

} // namespace platform::sheet::formula
