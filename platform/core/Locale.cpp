#include "platform/core/Locale.h"

#include <atomic>
#include <clocale>
#include <cstring>
#include <langinfo.h>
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

// The first character between the fields of the locale's short date
// format ("%d/%m/%y" gives '/'); '/' when there is none.
char DateSeparatorFromEnvironment() {
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return '/';
    const char* format = nl_langinfo_l(D_FMT, loc);
    char sep = '/';
    for (const char* p = format; p && *p; ++p) {
        if (*p == '%') {
            if (p[1]) ++p;
            continue;
        }
        sep = *p;
        break;
    }
    freelocale(loc);
    return sep;
}

std::atomic<char>& DateSep() {
    static std::atomic<char> sep{DateSeparatorFromEnvironment()};
    return sep;
}

} // namespace

char DateSeparator() { return DateSep().load(std::memory_order_relaxed); }

void SetDateSeparator(char separator) { DateSep().store(separator, std::memory_order_relaxed); }

char DecimalSeparator() { return Separator().load(std::memory_order_relaxed); }

void SetDecimalSeparator(char separator) {
    Separator().store(separator, std::memory_order_relaxed);
}

} // namespace platform
