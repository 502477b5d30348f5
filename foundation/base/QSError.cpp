/*
 * Throws an EQSError whose message quotes the refused request number.
 */
#include "foundation/base/QSError.h"

void RaiseIllegalAccessRequest(int request) {
    throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
}
