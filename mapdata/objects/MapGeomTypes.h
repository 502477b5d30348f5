#pragma once
// Point and rectangle records of the map code: the platform's integer point
// and rectangle, and the base library's double point and empty values.
#include "foundation/base/QGeom.h"
#include "platform/core/Types.h"
