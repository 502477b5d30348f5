#pragma once
// Serial dates: a date as the number a cell holds in the 1900 system (days
// from 1899-12-30, with that system's 29 February 1900), and back, through
// the proleptic Gregorian calendar.
#include <cstdint>

namespace platform::sheet::formats {

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t z, int& y, int& m, int& d);
// The serial of a date (1900 system with its 29 February 1900); months and
// days out of range carry over. False past the years 0..9999.
bool DateSerial(double year, double month, double day, double& serial);
// The date of a serial's whole days (0 is 1900-01-00, 60 1900-02-29);
// false outside 0..9999-12-31.
bool SerialDate(double serial, int& year, int& month, int& day);

} // namespace platform::sheet::formats
