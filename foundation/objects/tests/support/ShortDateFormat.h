#pragma once
// Sets the user's short-date separator and field order for a test's
// lifetime, and puts back what was there.
#include "platform/core/Locale.h"

namespace testsupport {

class ShortDateFormat {
public:
    explicit ShortDateFormat(char separator = '/', platform::DateOrder order = platform::DateOrder::DayMonthYear)
        : separator_(platform::DateSeparator()), order_(platform::ShortDateOrder()) {
        Set(separator, order);
    }
    ~ShortDateFormat() { Set(separator_, order_); }
    ShortDateFormat(const ShortDateFormat&) = delete;
    ShortDateFormat& operator=(const ShortDateFormat&) = delete;

    static void Set(char separator, platform::DateOrder order) {
        platform::SetDateSeparator(separator);
        platform::SetShortDateOrder(order);
    }

private:
    char separator_;
    platform::DateOrder order_;
};

} // namespace testsupport
