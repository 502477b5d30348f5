#include "display/layers/B8MapbookAccess.h"

#include <string>

#include "foundation/base/QSError.h"

namespace {
TB8MapbookAccess* gAccess = nullptr;
std::function<bool()>& LargeIconsSource()
{
    static std::function<bool()> source;
    return source;
}
} // namespace

TB8MapbookAccess::~TB8MapbookAccess()
{
    if (gAccess == this)
        gAccess = nullptr;
}

TB8MapbookAccess* TB8MapbookAccess::AccessInstance(int request, TFactory factory)
{
    switch (request) {
    case 0: return gAccess;
    case 1:
        if (!gAccess && factory)
            gAccess = factory();
        return gAccess;
    case 2: {
        TB8MapbookAccess* old = gAccess;
        gAccess = nullptr;
        delete old;
        return nullptr;
    }
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

bool GetLargeMapbookIcons()
{
    const std::function<bool()>& source = LargeIconsSource();
    return source ? source() : true;
}

void SetLargeMapbookIconsSource(std::function<bool()> source) { LargeIconsSource() = std::move(source); }
