#pragma once
// The user's number format: the decimal separator that number texts are
// written and read with. One process-wide setting, initialised from the
// user's locale (LC_NUMERIC / LANG) on first use; tests set it directly.
// Likewise the date separator of the user's short dates (LC_TIME).

namespace platform {

char DecimalSeparator();
void SetDecimalSeparator(char separator);

char DateSeparator();
void SetDateSeparator(char separator);

} // namespace platform
