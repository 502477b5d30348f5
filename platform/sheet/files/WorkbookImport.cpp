// Opening a book's file: its format told (an Excel 97 file by its first
// bytes, the others as liborcus detects them or by the name's extension)
// and the file handed to its reader: liborcus's for .xlsx, .ods and .csv,
// through our import interfaces and with what it leaves to ours, libfreexl's
// for .xls. An archive goes through the checked walk once, for telling its
// format and for reading it.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/formats/TypedEntries.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/OdsNumberStyles.h"
#include "platform/sheet/files/OrcusImport.h"
#include "platform/sheet/files/SheetLook.h"
#include "platform/sheet/files/XlsReader.h"
#include "platform/sheet/files/XlsxReader.h"
#include "platform/sheet/formula/FormulaParse.h"

#include "platform/core/Files.h"

#include <orcus/format_detection.hpp>
#include <orcus/orcus_csv.hpp>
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

std::string CheckedArchive(const std::string& bytes, std::vector<SheetCellsXml>* cells = nullptr,
                           XlsxLook* look = nullptr) {
    std::vector<PackedEntry> packed;
    std::vector<std::pair<std::string, std::string>> entries = UnpackZip(bytes, &packed);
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
        if ((entries[i].first == "content.xml" && UncoverOdsCells(entries[i].second)) ||
            (entries[i].first == "xl/sharedStrings.xml" && ControlReferencesAsEscapes(entries[i].second)) ||
            (look && entries[i].first.rfind("xl/worksheets/", 0) == 0 && WithoutColumns(entries[i].second)))
            changed[i] = true;
    for (size_t i = 0; i < taken.size(); ++i) changed[i] = changed[i] || taken[i];
    return PlainZip(entries, &bytes, &packed, &changed);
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
                         XlsxLook* look = nullptr) {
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
                if (!packedSize || !look) look = &ownLook;
                if (!packedSize)
                    archive = CheckedArchive(bytes, format == ImportFormat::Xlsx ? &own : nullptr,
                                             format == ImportFormat::Xlsx ? look : nullptr);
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
                    orcus::orcus_ods filter(&f);
                    filter.read_stream(packedSize ? bytes : archive);
                    f.ApplyFormats();
                    ReadOdsNumberFormats(f, packedSize ? bytes : archive);
                    ReadOdsLook(f, packedSize ? bytes : archive);
                }
                break;
            }
            case ImportFormat::Csv: {
                f.Csv = true;
                f.Year = formats::ThisYear();
                orcus::orcus_csv filter(&f);
                filter.read_stream(bytes);
                break;
            }
            }
            f.ApplyFormats();
            std::string().swap(archive);
            if (spent) std::string().swap(*spent);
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

bool ImportWorkbookBytes(Workbook& book, const std::string& bytes, ImportFormat format, std::string& error) {
    const std::string before = detail::FilePath(book);
    detail::SetFilePath(book, "");  // read from no file
    if (files::ImportArchiveOrText(book, bytes, format, error, 0)) return true;
    detail::SetFilePath(book, before);
    return false;
}

namespace files {
namespace {

bool ImportFile(Workbook& book, const std::string& fileName, std::string& error) {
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
    try {
        if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K') archive = files::CheckedArchive(bytes, &cells, &look);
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
                                          xlsx ? &cells : nullptr, ext == "dlw", &look);
    }
    if (fmt == orcus::format_t::csv || ext == "csv" || ext == "txt")
        return files::ImportArchiveOrText(book, bytes, ImportFormat::Csv, error, 0, &bytes);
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
bool ImportWorkbookFile(Workbook& book, const std::string& fileName, std::string& error) {
    const std::string before = detail::FilePath(book);
    detail::SetFilePath(book, files::WholePath(fileName));
    if (files::ImportFile(book, fileName, error)) return true;
    detail::SetFilePath(book, before);
    return false;
}

} // namespace platform::sheet
