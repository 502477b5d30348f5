/*
 * Keeps the shared controller of compiled files, which AccessInstance hands out and
 * ReleaseInstance deletes.
 */
#include "foundation/files/QCompiledFile.h"

#include "foundation/base/QAccess.h"

namespace {
TQCompiledFileControler* gQCompiledFileControler = nullptr;
} // namespace

TQCompiledFileControler* TQCompiledFileControler::AccessInstance(int request, CreateFn create) {
    return AccessInstanceOf(gQCompiledFileControler, request, create);
}

void TQCompiledFileControler::ReleaseInstance() { delete AccessInstance(0); }

TQCompiledFileControler::~TQCompiledFileControler() {
    // Destroying some other instance must leave the shared pointer alone.
    if (gQCompiledFileControler == this) gQCompiledFileControler = nullptr;
}
