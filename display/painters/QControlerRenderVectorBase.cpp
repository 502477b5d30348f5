#include "display/painters/QControlerRenderVectorBase.h"

#include <memory>

#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"

namespace {
TQControlerRenderVectorBase*& TheInstance() {
    static TQControlerRenderVectorBase* instance = nullptr;
    return instance;
}
// Frees the instance at the end of the program.
struct Finalizer {
    ~Finalizer() { delete TheInstance(); }
} finalizer;
} // namespace

TQControlerRenderVectorBase* TQControlerRenderVectorBase::AccessInstance(int request, CreateFn create) {
    TQControlerRenderVectorBase*& instance = TheInstance();
    switch (request) {
    case 0: return instance;
    case 1:
        if (!instance) instance = create ? create() : New();
        return instance;
    case 2:
        delete instance; // the destructor forgets it
        instance = nullptr;
        return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

TQControlerRenderVectorBase::~TQControlerRenderVectorBase() {
    if (TheInstance() == this) TheInstance() = nullptr;
}
