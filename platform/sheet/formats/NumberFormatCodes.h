#pragma once
// Number format codes, as TEXT and the cells show numbers and texts
// through them ("#,##0.00", "0%", "d/mm/yyyy", "[Red]-0.0", "@").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet::formats {

namespace fformat {
struct Section;
}

// Shows a date section (its code as written) in the cells' own calendar.
using DateSectionText = bool (*)(double x, std::string_view section, std::string& out);

// A number shown through a number format code, as TEXT and the cells show
// it; `colour` is 0xFF000000 with the RGB the code paints it in, 0 none.
// `date` shows a date section (its code as written) in the cells' own
// calendar; nullptr in TEXT's. False for a code not read.
bool FormatCodeNumber(double x, std::string_view code, std::string& out, uint32_t& colour, DateSectionText date);
// A text through the code's text section ("@"); false when it has none
// (the text shows as it is).
bool FormatCodeText(const std::string& text, std::string_view code, std::string& out);

// What a code shows numbers as, by its first section: dates, times of
// day, both, elapsed times ([h]), percentages, amounts of money (a
// currency's symbol), or plain numbers (also a code not read). Formulas
// over such cells show their results by it.
enum class CodeKind : uint8_t { Number, Date, Time, DateTime, Duration, Percent, Currency };
CodeKind FormatCodeKind(std::string_view code);

// A code read once, for TEXT: a code it cannot read answers "#VALUE!"
// before the value is looked at.
class FormatCode {
public:
    FormatCode();
    ~FormatCode();
    FormatCode(const FormatCode&) = delete;
    FormatCode& operator=(const FormatCode&) = delete;
    // False for a code that is not one.
    bool Read(std::string_view code);
    bool ShowNumber(double x, std::string& out, uint32_t& colour, DateSectionText date) const;
    // Whether a text has a section to show it (the fourth, or a lone text
    // section); one without shows as it is.
    bool HasTextSection() const { return TextSection() != nullptr; }
    bool ShowText(const std::string& text, std::string& out) const;

private:
    const fformat::Section* TextSection() const;
    std::vector<fformat::Section> Sections_;
};

} // namespace platform::sheet::formats
