#pragma once
// The access function of a singleton: request 0 gives the instance or none,
// 1 creates it on first use (through create, else the class's own
// constructor) and gives it, 2 forgets it; any other request raises
// "Illegal request %d in AccessInstance". The class's destructor forgets the
// instance when it is the registered one.
#include "foundation/base/QSError.h"

//
// Every singleton of the program goes through these, so that "forget" means
// the same everywhere: it never frees. Freeing is the owner's act, through
// ReleaseInstanceOf (the class's ReleaseInstance), in the order the
// application controller releases them.
template <class T, class Make>
T* AccessInstanceWith(T*& instance, int request, Make&& make) {
    switch (request) {
    case 0: return instance;
    case 1:
        if (!instance) instance = make();
        return instance;
    case 2: instance = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

template <class T>
T* AccessInstanceOf(T*& instance, int request, T* (*create)() = nullptr) {
    return AccessInstanceWith(instance, request, [create]() -> T* { return create ? create() : new T(); });
}

// Frees the registered instance, if any; the slot is cleared first so that
// the destructor (and anything it calls) finds no instance.
template <class T>
void ReleaseInstanceOf(T*& instance) {
    T* object = instance;
    instance = nullptr;
    delete object;
}
