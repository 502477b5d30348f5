#pragma once
// The access function of a singleton: request 0 gives the instance or none,
// 1 creates it on first use (through create, else the class's own
// constructor) and gives it, 2 forgets it; any other request raises
// "Illegal request %d in AccessInstance". The class's destructor forgets the
// instance when it is the registered one.
#include "foundation/base/QSError.h"

template <class T>
T* AccessInstanceOf(T*& instance, int request, T* (*create)() = nullptr) {
    switch (request) {
    case 0: return instance;
    case 1:
        if (!instance) instance = create ? create() : new T();
        return instance;
    case 2: instance = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}
