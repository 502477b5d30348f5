#include "platform/core/Locale.h"

#include <atomic>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace platform {
namespace {

char FromEnvironment() {
    // Ask the user's locale without changing the process's C locale, which
    // the number parsers rely on.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return '.';
    locale_t old = uselocale(loc);
    const lconv* lc = localeconv();
    char sep = (lc && lc->decimal_point && std::strlen(lc->decimal_point) == 1)
                   ? lc->decimal_point[0]
                   : '.';
    uselocale(old);
    freelocale(loc);
    return sep;
}

std::atomic<char>& Separator() {
    static std::atomic<char> sep{FromEnvironment()};
    return sep;
}

} // namespace

char DecimalSeparator() { return Separator().load(std::memory_order_relaxed); }

void SetDecimalSeparator(char separator) {
    Separator().store(separator, std::memory_order_relaxed);
}

} // namespace platform
