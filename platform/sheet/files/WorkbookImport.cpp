// Opening a book's file: its format told (an Excel 97 file by its first
// bytes, the others as liborcus detects them or by the name's extension)
// and the file handed to its reader: liborcus's for .xlsx, .ods and .csv,
// through our import interfaces and with what it leaves to ours, libfreexl's
// for .xls. An archive goes through the checked walk once, for telling its
// format and for reading it.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/formats/TypedEntries.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/files/CsvReader.h"
#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/OdsCells.h"
#include "platform/sheet/files/OdsNumberStyles.h"
#include "platform/sheet/files/OrcusImport.h"
#include "platform/sheet/files/SheetLook.h"
#include "platform/sheet/files/XlsReader.h"
#include "platform/sheet/files/XlsxReader.h"
#include "platform/sheet/formula/FormulaParse.h"

#include "platform/core/Files.h"

#include <orcus/format_detection.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::sheet {

namespace files {
namespace {

bool ReadWhole(const std::string& fileName, std::string& bytes, std::string& error) {
    std::ifstream in(NativePath(fileName), std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    if (size < 0 || size_t(size) > kMaxFileBytes) {
        error = "the file is too large";
        return false;
    }
    in.seekg(0);
    bytes.resize(size_t(size));
    if (!in.read(bytes.data(), size)) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

// The archive as liborcus reads it: its entries, unpacked through the
// checked walk, written again uncompressed under one directory. liborcus
// 0.17 also loses a sheet whose part the workbook's relations name by an
// absolute path ("/xl/worksheets/sheet1.xml") and ignores inline strings;
// openpyxl writes both: such parts are given relative paths and the inline
// strings moved to the shared strings. With `cells`, the worksheets whose
// cells are read here (ReadTakenCells) are taken out first and need neither.
// `look`: the sheets' sizes and the wrapping formats, read while the
// sheets are still whole.
// liborcus 0.17 skips an .ods's covered cells (those a merge hides) as if
// they were not there, moving the cells after them left; as plain cells
// they hold their places and keep what they hold, as in Calc. Renamed where
// they stand, the same length: the spaces left are the tag's own.
bool UncoverOdsCells(std::string& content) {
    static constexpr std::string_view kOpen = "<table:covered-table-cell", kClose = "</table:covered-table-cell";
    static constexpr std::string_view kCell = "table:table-cell";
    bool any = false;
    for (size_t at = 0; (at = content.find("table:covered-table-cell", at)) != std::string::npos;) {
        const bool open = at >= 1 && std::string_view(content).substr(at - 1, kOpen.size()) == kOpen;
        const bool close = at >= 2 && std::string_view(content).substr(at - 2, kClose.size()) == kClose;
        const size_t end = at + kOpen.size() - 1;
        // Only the element's own name: one ending there.
        if (open && end < content.size() &&
            (content[end] == ' ' || content[end] == '/' || content[end] == '>' || content[end] == '\t' ||
             content[end] == '\n' || content[end] == '\r')) {
            content.replace(at, kCell.size(), kCell);
            std::fill(content.begin() + std::ptrdiff_t(at + kCell.size()), content.begin() + std::ptrdiff_t(end), ' ');
            any = true;
        } else if (close && end < content.size() && content[end] == '>') {
            // The end tag takes no spaces inside: they follow it, between the cells.
            content.replace(at, kCell.size(), kCell);
            content[at + kCell.size()] = '>';
            std::fill(content.begin() + std::ptrdiff_t(at + kCell.size() + 1), content.begin() + std::ptrdiff_t(end + 1), ' ');
            any = true;
        }
        at = end;
    }
    return any;
}

// What an .ods's table holds past the sheet's last column or row: left
// out as Calc leaves it out, and said once the file is read.
struct LeftOut {
    bool Columns = false, Rows = false;
};

// Repeat counts bounded to the sheet: liborcus walks every column a cell
// repeats and every row a row repeats, empty or covered ones too
// (2,147,483,647 of them on one cell of a 1 KB file). A count is cut to
// the columns (rows) left before the sheet's end, written in the same
// number of digits; cells past the last column, and rows past the last
// row, are taken out (those holding something noted in `left`).
bool BoundOdsRepeats(std::string& content, LeftOut& left) {
    // Without counts a row reaches past the sheet only in tags enough to fill it.
    if (content.find("-repeated=\"") == std::string::npos && content.size() < size_t(kMaxCols) * 19) return false;
    std::string out;
    out.reserve(content.size());
    size_t copied = 0;  // content before this is in `out`
    bool changed = false;
    int64_t row = 0, col = 0, columns = 0;
    // The count of `attr` in the tag [lt, gt) cut to `most` (at least 1):
    // its digits rewritten in place; answers the count as it stands.
    const auto bound = [&](size_t lt, size_t gt, std::string_view attr, int64_t most) -> int64_t {
        const std::string_view tag(content.data() + lt, gt - lt);
        const size_t a = tag.find(attr);
        if (a == std::string_view::npos) return 1;
        const size_t from = lt + a + attr.size(), to = content.find('"', from);
        if (to == std::string::npos || to > gt) return 1;
        int64_t count = 0;
        bool digits = to > from;
        for (size_t i = from; i < to && digits; ++i) {
            digits = std::isdigit(static_cast<unsigned char>(content[i])) != 0;
            count = std::min<int64_t>(count * 10 + (content[i] - '0'), int64_t(1) << 40);
        }
        most = std::max<int64_t>(most, 1);
        if (digits && count <= most) return std::max<int64_t>(count, 1);
        const int64_t kept = digits ? most : 1;
        const std::string text = std::to_string(kept);
        if (text.size() > to - from) return std::max<int64_t>(count, 1);  // "1e9": one digit
        std::fill(content.begin() + std::ptrdiff_t(from), content.begin() + std::ptrdiff_t(to), '0');
        content.replace(to - text.size(), text.size(), text);
        changed = true;
        return kept;
    };
    // The element opened by the tag [lt, gt] taken out; whether it held
    // anything (a value, a formula or a text); where the walk goes on.
    const auto takeOut = [&](size_t lt, size_t gt, std::string_view close, bool& held) -> size_t {
        const std::string_view tag(content.data() + lt, gt - lt);
        size_t end = gt + 1;
        if (tag.back() != '/') {
            const size_t c = content.find(close, gt);
            end = c == std::string::npos ? content.size() : c + close.size();
        }
        const std::string_view whole(content.data() + lt, end - lt);
        held = whole.find("office:value-type") != std::string_view::npos ||
               whole.find("table:formula") != std::string_view::npos || whole.find("<text:") != std::string_view::npos;
        out.append(content, copied, lt - copied);
        copied = end;
        changed = true;
        return end;
    };
    for (size_t lt = content.find('<'); lt != std::string::npos; lt = content.find('<', lt)) {
        const size_t gt = content.find('>', lt);
        if (gt == std::string::npos) break;
        const std::string_view t(content.data() + lt + 1, gt - lt - 1);
        const std::string_view name = t.substr(0, t.find_first_of(" \t\r\n/>"));
        size_t next = gt + 1;
        if (name == "table:table") {
            row = 0, columns = 0;
        } else if (name == "table:table-column") {
            columns += bound(lt, gt, "table:number-columns-repeated=\"", kMaxCols - columns);
        } else if (name == "table:table-row") {
            col = 0;
            if (row >= kMaxRows) {
                bool held = false;
                next = takeOut(lt, gt, "</table:table-row>", held);
                left.Rows = left.Rows || held;
            } else {
                row += bound(lt, gt, "table:number-rows-repeated=\"", kMaxRows - row);
            }
        } else if (name == "table:table-cell" || name == "table:covered-table-cell") {
            if (col >= kMaxCols) {
                bool held = false;
                next = takeOut(lt, gt, name == "table:table-cell" ? "</table:table-cell>" : "</table:covered-table-cell>", held);
                left.Columns = left.Columns || held;
            } else {
                col += bound(lt, gt, "table:number-columns-repeated=\"", kMaxCols - col);
            }
        }
        lt = next;
    }
    if (!changed) return false;
    if (copied) {
        out.append(content, copied, std::string::npos);
        content.swap(out);
    }
    return true;
}

// A row's last cell standing for the empty columns left to the sheet's
// edge, as Calc writes every row (<table:table-cell
// table:number-columns-repeated="16376"/> before </table:table-row>):
// liborcus 0.17 walks each of those columns, some thousands a row. Such a
// cell holds nothing, not even a style, and is taken out where it stands,
// the text after it moved up in place (no second copy of the sheet).
bool WithoutTrailingEmptyCells(std::string& content) {
    static constexpr std::string_view kEmpty = "<table:table-cell table:number-columns-repeated=\"";
    static constexpr std::string_view kRowEnd = "</table:table-row>";
    size_t write = 0, read = 0;
    bool any = false;
    for (size_t at; (at = content.find(kEmpty, read)) != std::string::npos;) {
        size_t end = at + kEmpty.size();
        while (end < content.size() && content[end] >= '0' && content[end] <= '9') ++end;
        const bool drop = end > at + kEmpty.size() && std::string_view(content).substr(end, 3) == "\"/>" &&
                          std::string_view(content).substr(end + 3, kRowEnd.size()) == kRowEnd;
        const size_t upto = drop ? at : end;
        if (write != read) std::memmove(content.data() + write, content.data() + read, upto - read);
        write += upto - read;
        read = drop ? end + 3 : end;
        any = any || drop;
    }
    if (!any) return false;
    std::memmove(content.data() + write, content.data() + read, content.size() - read);
    content.resize(write + content.size() - read);
    return true;
}

// The shown text of a cell whose value the reader takes from its attributes
// (a number, a percentage, an amount, a date, a time or a truth value, the
// value written beside it): liborcus queues every element of the content
// for the cells' side, which is slower than its parser, and a sheet of
// numbers and formulas holds one such paragraph a cell. Taken out where it
// stands, only a paragraph of plain text that is all the cell holds.
bool WithoutShownValues(std::string& content) {
    static constexpr std::string_view kOpen = "<text:p>", kClose = "</text:p></table:table-cell>";
    // The attribute each type keeps its value in.
    static constexpr std::pair<std::string_view, std::string_view> kValues[] = {
        {"float", " office:value=\""},          {"percentage", " office:value=\""},
        {"currency", " office:value=\""},       {"date", " office:date-value=\""},
        {"time", " office:time-value=\""},      {"boolean", " office:boolean-value=\""}};
    size_t write = 0, read = 0;
    bool any = false;
    for (size_t at; (at = content.find(kOpen, read)) != std::string::npos;) {
        size_t upto = at + kOpen.size(), next = upto;
        const size_t end = content.find('<', upto);
        // The tag before, looked for only in the text not yet moved (the
        // walk's own; a tag is never split by an earlier change).
        const size_t back = std::string_view(content.data() + read, at - read).rfind('<');
        bool drop = back != std::string_view::npos && content[at - 1] == '>' && end != std::string::npos &&
                    std::string_view(content).substr(end, kClose.size()) == kClose;
        if (drop) {
            const std::string_view tag(content.data() + read + back, at - read - back);
            // An error result's text is its value: kept.
            drop = tag.rfind("<table:table-cell ", 0) == 0 && tag.find("=\"error\"") == std::string_view::npos &&
                   tag.substr(tag.size() - 2) != "/>";
            if (drop) {
                static constexpr std::string_view kType = " office:value-type=\"";
                const size_t t = tag.find(kType);
                const size_t q = t == std::string_view::npos ? t : tag.find('"', t + kType.size());
                const std::string_view type = q == std::string_view::npos ? std::string_view() : tag.substr(t + kType.size(), q - t - kType.size());
                drop = false;
                for (const auto& [name, attr] : kValues)
                    if (type == name) drop = tag.find(attr) != std::string_view::npos;
            }
        }
        if (drop) upto = at, next = end + kClose.size() - std::string_view("</table:table-cell>").size();
        if (write != read) std::memmove(content.data() + write, content.data() + read, upto - read);
        write += upto - read;
        read = next;
        any = any || drop;
    }
    if (!any) return false;
    std::memmove(content.data() + write, content.data() + read, content.size() - read);
    content.resize(write + content.size() - read);
    return true;
}

// LibreOffice's own note of a cell's type beside the standard one
// (calcext:value-type="float" after office:value-type="float"), on every
// cell it writes: where the two say the same, it tells the reader nothing
// and is not queued for it. One that differs (an error result) stays.
bool WithoutRepeatedTypes(std::string& content) {
    static constexpr std::string_view kExt = " calcext:value-type=\"", kType = " office:value-type=\"";
    size_t write = 0, read = 0;
    bool any = false;
    // The cell tag the walk is in and its standard type ("" in another tag):
    // read once a tag, from the text not yet moved.
    std::string typeOfTag;
    for (size_t at; (at = content.find(kExt, read)) != std::string::npos;) {
        const size_t close = content.find('"', at + kExt.size());
        size_t upto = at + kExt.size(), next = upto;
        const size_t back = std::string_view(content.data() + read, at - read).rfind('<');
        if (back != std::string_view::npos) {
            const std::string_view tag(content.data() + read + back, at - read - back);
            const size_t t = tag.find(kType);
            const size_t q = t == std::string_view::npos ? t : tag.find('"', t + kType.size());
            typeOfTag.clear();
            if (tag.rfind("<table:table-cell ", 0) == 0 && q != std::string_view::npos)
                typeOfTag.assign(tag.substr(t + kType.size(), q - t - kType.size()));
        }
        if (close != std::string::npos && !typeOfTag.empty() &&
            std::string_view(content.data() + at + kExt.size(), close - at - kExt.size()) == typeOfTag)
            upto = at, next = close + 1;
        if (write != read) std::memmove(content.data() + write, content.data() + read, upto - read);
        write += upto - read;
        read = next;
        any = any || next != upto;
    }
    if (!any) return false;
    std::memmove(content.data() + write, content.data() + read, content.size() - read);
    content.resize(write + content.size() - read);
    return true;
}

// liborcus 0.17 garbles some character references in a text ("c&#13;r"
// comes out "ccr#13;r"), which LibreOffice writes for a carriage return:
// those of the control characters are given as the escapes our reader of
// the shared strings gives back ("_x000D_").
bool ControlReferencesAsEscapes(std::string& xml) {
    if (xml.find("&#") == std::string::npos) return false;
    std::string out;
    out.reserve(xml.size());
    size_t from = 0;
    for (size_t at; (at = xml.find("&#", from)) != std::string::npos;) {
        const bool hex = at + 2 < xml.size() && (xml[at + 2] == 'x' || xml[at + 2] == 'X');
        size_t k = at + 2 + hex;
        unsigned code = 0;
        while (k < xml.size() && k < at + 10 && std::isxdigit(static_cast<unsigned char>(xml[k])) &&
               (hex || std::isdigit(static_cast<unsigned char>(xml[k]))))
            code = code * (hex ? 16 : 10) + unsigned(std::isdigit(static_cast<unsigned char>(xml[k])) ? xml[k] - '0' : (xml[k] | 0x20) - 'a' + 10), ++k;
        if (k < xml.size() && xml[k] == ';' && k > at + 2 + hex && code < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "_x%04X_", code);
            out.append(xml, from, at - from);
            out += escape;
            from = k + 1;
        } else {
            out.append(xml, from, at + 2 - from);
            from = at + 2;
        }
    }
    out.append(xml, from, std::string::npos);
    xml.swap(out);
    return true;
}

// A numeric character reference that names no character ("&#-1;",
// "&#x110000;", "&#xZZ;", "&#x;", "&#99999999999;") makes a part no XML:
// liborcus stops the program on it, in an assertion of its decoding. The
// file is refused as Calc refuses it, saying where the reference stands.
void RefuseBadCharacterReferences(const std::string& part, const std::string& xml) {
    for (size_t at = xml.find("&#"); at != std::string::npos; at = xml.find("&#", at + 2)) {
        const bool hex = at + 2 < xml.size() && (xml[at + 2] == 'x' || xml[at + 2] == 'X');
        size_t k = at + 2 + hex;
        uint32_t code = 0;
        for (; k < xml.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(xml[k]);
            const int digit = std::isdigit(c) ? c - '0' : hex && std::isxdigit(c) ? (c | 0x20) - 'a' + 10 : -1;
            if (digit < 0) break;
            // Past the last character it stays past it, without overflow.
            code = std::min<uint32_t>(code * (hex ? 16 : 10) + uint32_t(digit), 0x110000);
        }
        const bool named = k > at + 2 + hex && k < xml.size() && xml[k] == ';' && code != 0 && code < 0x110000 &&
                           (code < 0xD800 || code > 0xDFFF);
        if (named) continue;
        size_t line = 1, lineStart = 0;
        for (size_t i = xml.find('\n'); i != std::string::npos && i < at; i = xml.find('\n', i + 1)) ++line, lineStart = i + 1;
        // The reference as far as it reads as one: its letters and digits,
        // and the semicolon ending it.
        std::string shown = "&#";
        for (size_t i = at + 2; i < xml.size() && i < at + 16; ++i) {
            const unsigned char c = static_cast<unsigned char>(xml[i]);
            if (c == ';') {
                shown += ';';
                break;
            }
            if (!std::isalnum(c) && c != '-' && c != '+') break;
            shown += char(c);
        }
        throw std::runtime_error("format error in " + part + " at line " + std::to_string(line) + ", column " +
                                 std::to_string(at - lineStart + 1) + ": the character reference \"" + shown +
                                 "\" names no character");
    }
}

// The columns' widths of a worksheet are ours to read (ReadXlsxLook):
// liborcus would walk every column each <col> claims, unclamped (a range
// to column 4,294,967,295, or 100,000 ranges over the sheet), for nothing.
bool WithoutColumns(std::string& sheet) {
    const size_t from = sheet.find("<cols");
    if (from == std::string::npos || from + 5 >= sheet.size() ||
        (sheet[from + 5] != '>' && sheet[from + 5] != '/' && sheet[from + 5] != ' '))
        return false;
    size_t to = sheet.find('>', from);
    if (to == std::string::npos) return false;
    if (sheet[to - 1] != '/') {
        to = sheet.find("</cols>", to);
        if (to == std::string::npos) return false;
        to += 6;
    }
    sheet.erase(from, to + 1 - from);
    return true;
}

// An array formula of a worksheet left to liborcus spanning more cells
// than an array may hold (ref="A1:XFD1048576"): the reader would make room
// for a result in every one of them first. Refused by its range.
void RefuseWholeSheetArrays(const std::vector<std::pair<std::string, std::string>>& entries,
                            const std::vector<bool>& taken) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [name, xml] = entries[i];
        if ((i < taken.size() && taken[i]) || name.rfind("xl/worksheets/", 0) != 0) continue;
        for (size_t at = xml.find("t=\"array\""); at != std::string::npos; at = xml.find("t=\"array\"", at + 1)) {
            const size_t open = xml.rfind('<', at), close = xml.find('>', at);
            if (open == std::string::npos || close == std::string::npos) break;
            const std::string_view tag(xml.data() + open, close - open);
            const size_t ref = tag.find(" ref=\"");
            if (ref == std::string_view::npos) continue;
            const size_t end = tag.find('"', ref + 6);
            if (end == std::string_view::npos) continue;
            const std::string_view range = tag.substr(ref + 6, end - ref - 6);
            formula::RefToken t;
            if (!formula::ReadReferenceText(range, true, 0, 0, t)) continue;
            const uint64_t cells = uint64_t(std::abs(int64_t(t.Col2) - t.Col1) + 1) *
                                   uint64_t(std::abs(int64_t(t.Row2) - t.Row1) + 1);
            if (cells > uint64_t(formula::kMaxArrayCells))
                throw std::runtime_error("an array formula over " + std::string(range) + " spans more cells than " +
                                         std::to_string(formula::kMaxArrayCells) + ", the most an array may hold");
        }
    }
}

// `odsContent`: an .ods's content, whose cells our reader makes
// (ReadOdsCells), given whole there and without its rows to liborcus, the
// style names of its cells in `odsStyles`.
std::string CheckedArchive(const std::string& bytes, std::vector<SheetCellsXml>* cells = nullptr,
                           XlsxLook* look = nullptr, LeftOut* left = nullptr, std::string* odsContent = nullptr,
                           OdsCellStyles* odsStyles = nullptr) {
    std::vector<PackedEntry> packed;
    std::vector<std::pair<std::string, std::string>> entries = UnpackZip(bytes, &packed);
    for (const auto& [name, xml] : entries)
        if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".xml") == 0 || name.compare(name.size() - 5, 5, ".rels") == 0))
            RefuseBadCharacterReferences(name, xml);
    if (look) *look = ReadXlsxLook(entries);
    // Sheets taken first: those need no repair for the reader.
    std::vector<bool> taken(entries.size(), false);
    if (cells) *cells = TakeSheetCells(entries, taken, bytes, packed);
    RefuseWholeSheetArrays(entries, taken);
    bool needed = false;
    for (const auto& [name, d] : entries)
        if ((name == "xl/_rels/workbook.xml.rels" && d.find("Target=\"/xl/") != std::string::npos) ||
            (name.rfind("xl/worksheets/", 0) == 0 && d.find("t=\"inlineStr\"") != std::string::npos))
            needed = true;
    std::vector<bool> changed;
    if (needed) RepairForOrcus(entries, changed);
    changed.resize(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first == "content.xml") {
            LeftOut none;
            bool shown = WithoutShownValues(entries[i].second);
            shown = WithoutRepeatedTypes(entries[i].second) || shown;
            const bool trimmed = WithoutTrailingEmptyCells(entries[i].second) || shown;
            const bool uncovered = UncoverOdsCells(entries[i].second);
            if (BoundOdsRepeats(entries[i].second, left ? *left : none) || uncovered || trimmed) changed[i] = true;
            if (odsContent && odsStyles && !OdsCellsThroughOrcus()) {
                odsStyles->Names.clear();
                std::string without = OdsContentWithoutCells(entries[i].second, *odsStyles);
                odsContent->swap(entries[i].second);
                entries[i].second.swap(without);
                odsStyles->Own = changed[i] = true;
            }
        } else if (
            (entries[i].first == "xl/sharedStrings.xml" && ControlReferencesAsEscapes(entries[i].second)) ||
            (look && entries[i].first.rfind("xl/worksheets/", 0) == 0 && WithoutColumns(entries[i].second)))
            changed[i] = true;
    for (size_t i = 0; i < taken.size(); ++i) changed[i] = changed[i] || taken[i];
    // An .ods's content, the whole book's cells, is packed again: the reader
    // unpacks its own copy, and a stored one would be held beside it.
    std::vector<bool> pack(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) pack[i] = entries[i].first == "content.xml";
    return PlainZip(entries, &bytes, &packed, &changed, &pack);
}

// `packedSize`: the size of the archive as read when `bytes` is already the
// checked archive made of it; 0 when `bytes` is as read.
// `spent`, when given, holds what the caller reads no more (`bytes` or what
// they were made from): it is released with the reader's own buffers once
// the cells are in, before the book is calculated. `taken`: the sheets'
// cells CheckedArchive took out of `bytes` (when it is the checked archive).
bool ImportArchiveOrText(Workbook& book, const std::string& bytes, ImportFormat format, std::string& error,
                         size_t packedSize, std::string* spent = nullptr,
                         std::vector<SheetCellsXml>* taken = nullptr, bool keepStored = false,
                         XlsxLook* look = nullptr, const std::string& csvSheet = {}, LeftOut* left = nullptr,
                         std::string* leftOut = nullptr, std::string* odsContent = nullptr,
                         OdsCellStyles* odsStyles = nullptr) {
    LeftOut ownLeft;
    if (!left) left = &ownLeft;
    try {
        LoadScope load(book);
        if (keepStored) detail::LoadKeepingStored(book);
        {
            Factory f(book);
            f.Odf = format == ImportFormat::Ods;
            f.Ooxml = f.Strings.Ooxml = format == ImportFormat::Xlsx;
            std::string archive;
            switch (format) {
            case ImportFormat::Xlsx:
            case ImportFormat::Ods: {
                std::vector<SheetCellsXml> own;
                XlsxLook ownLook;
                std::string ownContent;
                OdsCellStyles ownStyles;
                if (!packedSize || !look) look = &ownLook;
                if (!packedSize || !odsContent || !odsStyles) odsContent = &ownContent, odsStyles = &ownStyles;
                if (!packedSize)
                    archive = CheckedArchive(bytes, format == ImportFormat::Xlsx ? &own : nullptr,
                                             format == ImportFormat::Xlsx ? look : nullptr, left,
                                             format == ImportFormat::Ods ? odsContent : nullptr, odsStyles);
                std::vector<SheetCellsXml>& cells = packedSize && taken ? *taken : own;
                f.MaxCells = PackedCellBudget(packedSize ? packedSize : bytes.size());
                if (format == ImportFormat::Xlsx) {
                    orcus::orcus_xlsx filter(&f);
                    f.Style.XfWrap = std::move(look->XfWrap);
                    f.HiddenNames.insert(look->HiddenNames.begin(), look->HiddenNames.end());
                    filter.read_stream(packedSize ? bytes : archive);
                    if (!cells.empty()) {
                        // The archive is read no more: gone before the cells are made.
                        std::string().swap(archive);
                        if (spent) std::string().swap(*spent);
                        if (f.Sheets.size() != cells.front().Of) throw std::runtime_error("the workbook's sheets are not those it lists");
                        ReadTakenSheets(f, cells);
                    }
                    ApplyXlsxLook(f, *look);
                } else {
                    const bool ownCells = odsStyles->Own;
                    {
                        orcus::orcus_ods filter(&f);
                        f.StyleProbe = ownCells ? odsStyles : nullptr;
                        filter.read_stream(packedSize ? bytes : archive);
                        f.StyleProbe = nullptr;
                    }
                    if (ownCells) ReadOdsCells(f, *odsContent, *odsStyles);
                    f.ApplyFormats();
#if defined(__GLIBC__)
                    // What the reader held besides its copy of the content
                    // (freed in small pieces) given back before the content
                    // is unpacked again.
                    malloc_trim(0);
#endif
                    // The parts ours read, each unpacked once (the reader's
                    // own copy of the content gone by now).
                    std::string unpacked, styles, settings;
                    bool hasContent = ownCells;
                    for (auto& [name, xml] : UnpackZip(packedSize ? bytes : archive)) {
                        if (name == "content.xml") {
                            if (!ownCells) unpacked.swap(xml), hasContent = true;
                        } else if (name == "styles.xml") styles.swap(xml);
                        else if (name == "settings.xml") settings.swap(xml);
                    }
                    const std::string& content = ownCells ? *odsContent : unpacked;
                    ReadOdsNumberFormats(f, styles, hasContent ? &content : nullptr);
                    ReadOdsLook(f, content, styles, settings);
                    // Read no more: gone before the book is calculated.
                    std::string().swap(*odsContent);
                }
                break;
            }
            case ImportFormat::Csv: {
                f.Csv = true;
                f.Year = formats::ThisYear();
                ReadCsv(f, bytes, csvSheet);
                break;
            }
            }
            f.ApplyFormats();
            std::string().swap(archive);
            if (spent) std::string().swap(*spent);
            f.ColumnsLeftOut = f.ColumnsLeftOut || left->Columns, f.RowsLeftOut = f.RowsLeftOut || left->Rows;
            // As Calc says it, once for each of the two.
            if (leftOut) {
                leftOut->clear();
                if (f.RowsLeftOut)
                    *leftOut += "The data could not be loaded completely because the maximum number of rows per sheet "
                                "was exceeded.";
                if (f.ColumnsLeftOut)
                    *leftOut += std::string(leftOut->empty() ? "" : "\n") +
                                "The data could not be loaded completely because the maximum number of columns per "
                                "sheet was exceeded.";
            }
        }
#if defined(__GLIBC__)
        // What the reader held (the unpacked sheets, its copy of every
        // formula) is freed in small pieces that the allocator would keep
        // resident under what the calculation builds next: given back first.
        malloc_trim(0);
#endif
        if (book.SheetCount() == 0) {
            error = "the file holds no sheet";
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        error = "the file asks for more memory than this computer can give it";
        return false;
    } catch (const std::exception& e) {
        error = e.what();
        if (error.empty()) error = "damaged file";
        return false;
    } catch (...) {
        error = "damaged file";
        return false;
    }
}

} // namespace
} // namespace files

bool ImportWorkbookBytes(Workbook& book, const std::string& bytes, ImportFormat format, std::string& error,
                         std::string* leftOut) {
    const std::string before = detail::FilePath(book);
    detail::SetFilePath(book, "");  // read from no file
    if (files::ImportArchiveOrText(book, bytes, format, error, 0, nullptr, nullptr, false, nullptr, {}, nullptr, leftOut))
        return true;
    detail::SetFilePath(book, before);
    return false;
}

namespace files {
namespace {

bool ImportFile(Workbook& book, const std::string& fileName, std::string& error, std::string* leftOut) {
    std::string bytes;
    if (!files::ReadWhole(fileName, bytes, error)) return false;
    static const char kOle[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kOle, 8) == 0) return files::ImportXls(book, fileName, error);
    orcus::format_t fmt = orcus::format_t::unknown;
    // Telling the format unpacks parts of an archive: it reads the checked
    // archive, as the import then does.
    std::string archive;
    std::vector<files::SheetCellsXml> cells;
    files::XlsxLook look;
    files::LeftOut left;
    std::string odsContent;
    files::OdsCellStyles odsStyles;
    try {
        if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K')
            archive = files::CheckedArchive(bytes, &cells, &look, &left, &odsContent, &odsStyles);
    } catch (const std::bad_alloc&) {
        error = "the file asks for more memory than this computer can give it";
        return false;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    const size_t packed = archive.empty() ? 0 : bytes.size();
    std::string& read = archive.empty() ? bytes : archive;
    try {
        fmt = orcus::detect(reinterpret_cast<const unsigned char*>(read.data()), read.size());
    } catch (...) {
    }
    std::string ext;
    if (auto dot = fileName.rfind('.'); dot != std::string::npos)
        for (char c : fileName.substr(dot + 1)) ext += char(std::tolower(static_cast<unsigned char>(c)));
    const bool xlsx = fmt == orcus::format_t::xlsx || (fmt == orcus::format_t::unknown && ext == "xlsx");
    if (xlsx || fmt == orcus::format_t::ods || (fmt == orcus::format_t::unknown && ext == "ods")) {
        // The packed file is read no more once the checked archive is made of it.
        if (!archive.empty()) std::string().swap(bytes);
        // The program's own book (by its name) stored each formula's result
        // as computed here: opened, it shows them and computes only what
        // must change.
        return files::ImportArchiveOrText(book, read, xlsx ? ImportFormat::Xlsx : ImportFormat::Ods, error, packed, &read,
                                          xlsx ? &cells : nullptr, ext == "dlw", &look, {}, &left, leftOut,
                                          &odsContent, &odsStyles);
    }
    if (fmt == orcus::format_t::csv || ext == "csv" || ext == "txt")
        return files::ImportArchiveOrText(book, bytes, ImportFormat::Csv, error, 0, &bytes, nullptr, false, nullptr,
                                          files::CsvSheetName(fileName), nullptr, leftOut);
    error = "Unknown file format";
    return false;
}

} // namespace

// The file's whole path, as the book names its file (a program path, as
// the file name given).
std::string WholePath(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(NativePath(fileName), ec);
    return ec ? fileName : FromNativePath(whole.lexically_normal().string());
}

} // namespace files

// The book names its file while the load computes its formulas; a load
// that fails leaves the book, and the file it names, as they were.
bool ImportWorkbookFile(Workbook& book, const std::string& fileName, std::string& error, std::string* leftOut) {
    if (leftOut) leftOut->clear();
    const std::string before = detail::FilePath(book);
    detail::SetFilePath(book, files::WholePath(fileName));
    // No reader's exception leaves the import: the caller hears an error.
    try {
        if (files::ImportFile(book, fileName, error, leftOut)) return true;
    } catch (const std::bad_alloc&) {
        error = "the file asks for more memory than this computer can give it";
    } catch (const std::exception& e) {
        error = *e.what() ? e.what() : "damaged file";
    } catch (...) {
        error = "damaged file";
    }
    detail::SetFilePath(book, before);
    return false;
}

} // namespace platform::sheet
