/*
 * Keeps the one shared renderer in a function-local slot and passes each access request on to the
 * common access helper. The destructor empties the slot only when it holds the object being
 * destroyed, so deleting another renderer leaves it alone.
 */
#include "display/painters/QControlerRenderVectorBase.h"

#include <memory>

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"

namespace {
TQControlerRenderVectorBase*& QControlerRenderVectorBaseInstance() {
    static TQControlerRenderVectorBase* instance = nullptr;
    return instance;
}
} // namespace

TQControlerRenderVectorBase* TQControlerRenderVectorBase::AccessInstance(int request, CreateFn create) {
    return AccessInstanceWith(QControlerRenderVectorBaseInstance(), request, [create] { return create ? create() : New(); });
}

TQControlerRenderVectorBase::~TQControlerRenderVectorBase() {
    if (QControlerRenderVectorBaseInstance() == this) QControlerRenderVectorBaseInstance() = nullptr;
}
