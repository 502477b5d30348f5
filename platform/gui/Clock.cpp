/*
 * Answers the time from the replacement clock when one is set, otherwise from the system's local
 * time.
 */
#include "platform/gui/Clock.h"

#include <QDateTime>

namespace platform {

namespace {

std::function<TDateTime()>& Replacement() {
    static std::function<TDateTime()> clock;
    return clock;
}

} // namespace

TDateTime Now() {
    if (const auto& clock = Replacement()) return clock();
    const QDateTime now = QDateTime::currentDateTime();
    static const QDate kEpoch(1899, 12, 30);
    const double days = double(kEpoch.daysTo(now.date()));
    // Noon on 1 January 1900 gives 2 + 43200000 / 86400000 = 2.5.
    return days + now.time().msecsSinceStartOfDay() / kMSecsPerDay;
}

void SetClock(std::function<TDateTime()> clock) { Replacement() = std::move(clock); }

} // namespace platform
