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
// The same for a cell of an array formula: the tree worked out as an array,
// and the cell shows element (ec, er) of it. A single value fills every
// cell, a row fills down and a column across; past the result's size the
// cell shows "#N/A".
Value EvaluateArrayElement(const Node& root, Context& cx, int32_t dc, int32_t dr, int32_t ec, int32_t er);
// Its two halves, for a result worked out once and shown by every cell:
// the whole result (an array, a reference or a single value), and the
// element (ec, er) of it as the cell shows it.
Value EvaluateArray(const Node& root, Context& cx, int32_t dc, int32_t dr);
Value ArrayElement(Context& cx, const Value& whole, int32_t ec, int32_t er);

} // namespace platform::sheet::formula
