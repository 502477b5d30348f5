#pragma once
// The user's number format: the decimal separator that number texts are
// written and read with. One process-wide setting, initialised from the
// user's locale (LC_NUMERIC / LANG) on first use; tests set it directly.
// Likewise the date separator of the user's short dates (LC_TIME).

#include <string_view>

namespace platform {

char DecimalSeparator();
void SetDecimalSeparator(char separator);

char DateSeparator();
void SetDateSeparator(char separator);

// The order of the fields of the user's short dates (LC_TIME). Without a
// chosen locale (C or POSIX) it is day, month, year, the program's own.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };
DateOrder ShortDateOrder();
// The order of a strftime date format ("%d/%m/%y", "%D", "%Y-%m-%d").
DateOrder DateOrderOfFormat(std::string_view format);
void SetShortDateOrder(DateOrder order);

} // namespace platform
