#pragma once
// How the engineering functions (bases, units, Bessel functions, complex
// numbers) read their arguments, shared by their two files. Internal to the
// formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

#include <string>

namespace platform::sheet::formula::fn::feng {

// A number, a text of digits, a unit's name or a complex number: handed to
// the body as written, which reads it (a truth value is none of them).
inline constexpr Param kEng = arg::Any();
// The places of BIN2HEX and kin: the same, an empty argument left out.
inline constexpr Param kPlaces = arg::Any().EmptyLeftOut();

// A number as the engineering functions read one: a truth value is no
// number here ("#VALUE!"), a number's text is; left out or empty, 0.
bool EngNumber(const Value& v, double& out, Value& fail);
// A text argument, its length charged as a text walked.
bool EngText(Context& cx, const Value& v, std::string& out, Value& fail);

} // namespace platform::sheet::formula::fn::feng
