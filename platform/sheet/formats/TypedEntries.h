#pragma once
// Texts as a user types them into a cell, read as a spreadsheet in New
// Zealand reads them: amounts ("$1,234.50", "(1,234)"), percentages,
// exponents, mixed fractions ("1 1/4"), amounts with a minus after them
// ("12-"), dates day first ("16/12/2026", "1/2", "16 Dec 2026",
// "Dec 16 2026", "Wed 16 Dec 2026", the ISO "2026-12-16"), times ("12:30",
// "1:05:30 PM", "25:00", "0:90") and a date with a time. The cell's
// editor, plain-text pastes, VALUE, DATEVALUE and TIMEVALUE share it, so
// that a text reads the same everywhere; beside the number formats the
// entries bring.
#include <string>
#include <string_view>

namespace platform::sheet::formats {

enum class EntryKind {
    Number,      // plain digits, grouped or not: no format of its own
    Percent,
    Currency,
    Scientific,
    Fraction,    // a whole number and a fraction: "1 1/4"
    Date,        // day first
    IsoDate,     // year first, as ISO 8601 writes it
    Time,        // a time of day
    FineTime,    // with fractions of a second
    MinuteTime,  // minutes and seconds with a fraction: "12:30.5"
    Duration,    // 24 hours or more, or below zero
    DateTime,
    IsoDateTime, // "2026-12-16 12:30"
    IsoDateTTime // "2026-12-16T12:30"
};

struct TypedEntry {
    double Value = 0;
    EntryKind Kind = EntryKind::Number;
    bool HasDate = false, HasTime = false;
};

// False when the text is none of these (it stays a text). `thisYear` is
// the year a date typed without one ("16/12", "16 Dec") falls in.
bool ReadTypedEntry(std::string_view text, int thisYear, TypedEntry& entry);

// The number format code the entry gives a cell that has none of its own;
// empty for a plain number.
std::string EntryFormat(EntryKind kind);

// The local calendar's year now.
int ThisYear();

} // namespace platform::sheet::formats
