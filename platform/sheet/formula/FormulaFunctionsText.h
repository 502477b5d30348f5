#pragma once
// What the text family shares with the other families: a value read as a
// text parameter reads it. Internal to the formula engine's function files.
#include "platform/sheet/formula/FormulaFunctions.h"

#include <string>

namespace platform::sheet::formula::fn::ftext {

// v as a text (numbers in their general form), its length charged as the
// reader of a text parameter charges it: for a body that must convert its
// texts in its own order (CONCATENATE stops at the first too long, TEXT
// answers its value's error before its format's).
bool TextOf(Context& cx, const Value& v, std::string& out, Value& fail);

} // namespace platform::sheet::formula::fn::ftext
