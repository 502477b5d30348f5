#pragma once
// The workbook's plain values: the sheet's size, cell styles, kinds and
// ranges, and cell names. The book, its storage and the formula engine all
// speak in them; none of them needs the book itself. Columns and rows count
// from 0. The names and the style comparison are in WorkbookNames.cpp.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::sheet {

// The sheet's size: the rows and columns a spreadsheet file can name. No
// text, number, style or merge is written past them, and nothing moves past
// them (inserts that would push cells off are refused). kMaxCellsRead is
// the most cells one read or paste may bring (more than a data-link
// workbook can sensibly hold).
inline constexpr int32_t kSheetRows = 1048576;
inline constexpr int32_t kSheetColumns = 16384;
inline constexpr size_t kMaxCellsRead = 5'000'000;
// The most memory one paste may take: its cells, their formulas and its
// step of the history, as the book reckons them before writing anything.
inline constexpr uint64_t kMaxPasteBytes = uint64_t(2) << 30;
// The widest column and the tallest row, in pixels at 96 dpi (a
// spreadsheet's 255 digits of its usual fonts and 409 points).
inline constexpr int32_t kMaxColumnWidth = 1890;
inline constexpr int32_t kMaxRowHeight = 545;

// Edge line styles, numbered as the data-link window's border presets name
// them.
enum EdgeStyle : uint8_t { esNone = 0, esThin = 1, esThick = 5, esDouble = 6 };
enum Edge : int { edLeft = 0, edTop = 1, edRight = 2, edBottom = 3 };
enum class HAlign : uint8_t { General, Left, Center, Right, Fill, Justify };

struct CellStyle {
    std::string FontName = "Arial";
    double FontSize = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    HAlign Align = HAlign::General;
    // 0xRRGGBB, or -1 for no fill.
    int32_t Fill = -1;
    uint8_t Edges[4] = {esNone, esNone, esNone, esNone};
    // A spreadsheet number format code ("dd/mm/yyyy", "0.00", "hh:mm:ss");
    // empty for general. How numbers (and numeric results) are shown.
    std::string NumberFormat;
    // The text's own colour, 0xRRGGBB, or -1 for the grid's.
    int32_t FontColour = -1;
    // Long texts wrap onto more lines inside the cell (in a row tall enough).
    bool Wrap = false;
    bool operator==(const CellStyle&) const;
};

// A truth value (TRUE or FALSE) is a kind of its own: shown as its word,
// read by formulas as a truth value, skipped by sums over ranges.
enum class CellKind : uint8_t { Empty, Text, Number, Formula, Boolean };

// Inclusive on all four sides.
struct CellRange {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Contains(int32_t col, int32_t row) const {
        return col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
    bool operator==(const CellRange&) const = default;
};

// A name the book gives to cells, a range or a formula ("Budget" for
// "Costs!$B$2:$B$5", "GST" for "0.15"), for the whole book (Sheet -1) or
// for one sheet, where it hides the book's name of the same letters.
struct DefinedName {
    std::string Name;
    int Sheet = -1;
    std::string Formula;  // what it stands for, as a formula without "="
    // Kept and saved but not listed: a name its file marks hidden, or one
    // the file keeps for itself (print areas, filters), which formulas do
    // not read either.
    bool Hidden = false;
    // The file's own mark (.xlsx hidden="1"), written back with the name;
    // such a name still works in formulas.
    bool MarkedHidden = false;
};
// Whether a text may be a defined name, as a spreadsheet allows: a letter
// (any alphabet's, "Tāwhiti"), "_" or "\" first, then letters, digits, "_"
// and "."; at most 255 letters; never a cell ("A1", "XFD1048576"), an R1C1
// cell ("R1C1", "R", "C"), or a truth value.
bool ValidDefinedName(const std::string& name);

// "A1" style name of a cell; column letters "A".."Z","AA"...
std::string ColumnName(int32_t col);
std::string CellName(int32_t col, int32_t row);

} // namespace platform::sheet
