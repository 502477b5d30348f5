/*
 * Reads the decimal separator, the date separator and the date field order from the user's locale,
 * each on its first use, and keeps them in process-wide atomics. A setter replaces the value for
 * later readers. Each query opens a locale object of its own and frees it, so the process's C
 * locale stays as it was.
 */
#include "platform/core/Locale.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <langinfo.h>
#include <locale.h>

namespace platform {
namespace {

char FromEnvironment() {
    // Ask the user's locale without changing the process's C locale, which
    // the number parsers rely on.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return '.';
    // uselocale switches this thread only. The text from localeconv belongs to the locale in use,
    // so its character is copied before the old locale returns and loc is freed. A separator of
    // several bytes does not fit a char and becomes '.'.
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
        // A conversion is skipped together with its letter: in "%d.%m.%Y" the first two characters
        // are passed over and '.' is the answer.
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

bool NoLocaleChosen() {
    const char* name = nullptr;
    // The order is the C library's own precedence: the first variable that is not empty decides,
    // whatever the later ones say.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(variable);
        if (v && *v) {
            name = v;
            break;
        }
    }
    return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

DateOrder DateOrderFromEnvironment() {
    if (NoLocaleChosen()) return DateOrder::DayMonthYear;
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return DateOrder::DayMonthYear;
    const char* format = nl_langinfo_l(D_FMT, loc);
    const DateOrder order = DateOrderOfFormat(format ? format : "");
    freelocale(loc);
    return order;
}

std::atomic<DateOrder>& Order() {
    static std::atomic<DateOrder> order{DateOrderFromEnvironment()};
    return order;
}

std::atomic<char>& DateSep() {
    static std::atomic<char> sep{DateSeparatorFromEnvironment()};
    return sep;
}

} // namespace

// Relaxed order is enough here and below, as each setting stands alone and publishes no other
// data.
char DateSeparator() { return DateSep().load(std::memory_order_relaxed); }

void SetDateSeparator(char separator) { DateSep().store(separator, std::memory_order_relaxed); }

// Notes day, month and year in the order met, then decides by the leading one. "%e %b %Y" gives
// "dmy", "%D" gives "mdy" and "%Y-%m-%d" gives "ymd"; a format with none of them counts as day
// first.
DateOrder DateOrderOfFormat(std::string_view format) {
    std::string fields;  // 'd', 'm' and 'y' in the order met
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        while (i < format.size() && std::strchr("EO-_0^#", format[i])) ++i;
        if (i >= format.size()) break;
        char field = 0;
        switch (format[i]) {
        case 'd': case 'e': field = 'd'; break;
        case 'm': case 'b': case 'B': case 'h': field = 'm'; break;
        case 'y': case 'Y': case 'C': case 'G': case 'g': field = 'y'; break;
        case 'D': fields += "mdy"; break;
        case 'F': fields += "ymd"; break;
        default: break;
        }
        if (field && fields.find(field) == std::string::npos) fields += field;
    }
    if (fields.rfind("md", 0) == 0 || fields.rfind("m", 0) == 0) return DateOrder::MonthDayYear;
    if (fields.rfind("y", 0) == 0) return DateOrder::YearMonthDay;
    return DateOrder::DayMonthYear;
}

DateOrder ShortDateOrder() { return Order().load(std::memory_order_relaxed); }

void SetShortDateOrder(DateOrder order) { Order().store(order, std::memory_order_relaxed); }

char DecimalSeparator() { return Separator().load(std::memory_order_relaxed); }

void SetDecimalSeparator(char separator) {
    Separator().store(separator, std::memory_order_relaxed);
}

} // namespace platform
