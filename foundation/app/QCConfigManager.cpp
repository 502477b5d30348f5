/*
 * Stores the container value only when it differs from the one held.
 */
#include "foundation/app/QCConfigManager.h"

bool TQCConfigManager::SetContainerValue(int32_t value) {
    if (value == containerValue_) return false;
    containerValue_ = value;
    return true;
}
