#include "foundation/files/QCompiledFile.h"

#include "foundation/base/QAccess.h"

namespace {
TQCompiledFileControler* gInstance = nullptr;
} // namespace

TQCompiledFileControler* TQCompiledFileControler::AccessInstance(int request, CreateFn create) {
    return AccessInstanceOf(gInstance, request, create);
}

void TQCompiledFileControler::ReleaseInstance() { delete AccessInstance(0); }

TQCompiledFileControler::~TQCompiledFileControler() {
    if (gInstance == this) gInstance = nullptr;
}
