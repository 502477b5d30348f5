/*
 * Keeps the one controller for compiled files, made on first request by the caller's create
 * function or, without one, as the base class.
 */
#include "foundation/QCompiledFile.h"

#include "foundation/QSError.h"

namespace {
TQCompiledFileControler* gInstance = nullptr;
TQCompiledFileControler* CreateBase() { return new TQCompiledFileControler(); }
} // namespace

TQCompiledFileControler* TQCompiledFileControler::AccessInstance(int request, CreateFn create) {
    switch (request) {
    case 0: return gInstance;
    case 1:
        if (!gInstance) gInstance = (create ? create : CreateBase)();
        return gInstance;
    // Only forgets the instance; deleting is left to ReleaseInstance, whose delete clears the
    // pointer through the destructor.
    case 2: gInstance = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

void TQCompiledFileControler::ReleaseInstance() { delete AccessInstance(0); }

TQCompiledFileControler::~TQCompiledFileControler() {
    if (gInstance == this) gInstance = nullptr;
}
