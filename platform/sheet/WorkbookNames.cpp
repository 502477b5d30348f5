// The workbook's plain values: style comparison and cell names. Compiled
// into the program as well as into the workbook, so that the window can
// name cells and compare styles without a call into the workbook module.
#include "platform/sheet/WorkbookTypes.h"

#include "platform/core/Letters.h"

#include <algorithm>
#include <iterator>

namespace platform::sheet {

bool CellStyle::operator==(const CellStyle& o) const {
    return FontName == o.FontName && FontSize == o.FontSize && Bold == o.Bold && Italic == o.Italic &&
           Underline == o.Underline && Align == o.Align && Fill == o.Fill &&
           std::equal(std::begin(Edges), std::end(Edges), std::begin(o.Edges)) && NumberFormat == o.NumberFormat &&
           FontColour == o.FontColour && Wrap == o.Wrap;
}

std::string ColumnName(int32_t col) {
    std::string s;
    for (int64_t c = int64_t(col) + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), char('A' + (c - 1) % 26));
    return s;
}

std::string CellName(int32_t col, int32_t row) { return ColumnName(col) + std::to_string(int64_t(row) + 1); }

namespace {

bool AsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool AsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the text reads as a cell in A1 form ("b12", "$A$1" is no name
// anyway) or R1C1 form ("R", "C", "R1C1", "RC3").
bool LooksLikeCell(const std::string& n) {
    size_t letters = 0;
    int64_t col = 0;
    while (letters < n.size() && AsciiLetter(n[letters])) {
        if (letters < 4) col = col * 26 + ((n[letters] & ~0x20) - 'A' + 1);
        ++letters;
    }
    size_t digits = 0;
    int64_t row = 0;
    while (letters + digits < n.size() && AsciiDigit(n[letters + digits])) {
        if (digits < 9) row = row * 10 + (n[letters + digits] - '0');
        ++digits;
    }
    const bool whole = letters + digits == n.size();
    if (whole && letters >= 1 && letters <= 3 && digits > 0 && col <= kSheetColumns && row >= 1 && row <= kSheetRows)
        return true;
    // R1C1: "R" digits? "C" digits?, in any case.
    size_t i = 0;
    const auto part = [&](char letter) {
        if (i < n.size() && (n[i] & ~0x20) == letter) {
            ++i;
            while (i < n.size() && AsciiDigit(n[i])) ++i;
            return true;
        }
        return false;
    };
    const bool r = part('R');
    const bool c = part('C');
    return (r || c) && i == n.size();
}

} // namespace

bool ValidDefinedName(const std::string& name) {
    if (name.empty() || platform::LetterCount(name) > 255) return false;
    for (size_t i = 0; i < name.size();) {
        size_t size = 1;
        const char32_t cp = platform::LetterAt(name, i, &size);
        const bool letter = AsciiLetter(name[i]) || cp == U'_' || (cp >= 0xC0 && cp != 0xD7 && cp != 0xF7);
        if (i == 0 ? !letter || cp == 0x304 : !(letter || AsciiDigit(name[i]) || cp == U'.' || cp == 0x304))
            return false;
        i += size;
    }
    if (name.size() <= 5) {
        std::string upper;
        for (char c : name) upper += char(c & ~0x20);
        if (upper == "TRUE" || upper == "FALSE") return false;
    }
    return !LooksLikeCell(name);
}

} // namespace platform::sheet
