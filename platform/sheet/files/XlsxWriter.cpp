// The .xlsx writer: the book written through libxlsxwriter (values, formulas
// with their cached results, styles, merges), into a temporary file beside
// the workbook that replaces it once whole.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/WorkbookFormats.h"
#include "platform/sheet/files/FormulaDialects.h"
#include "platform/sheet/formula/FormulaFaults.h"
#include "platform/sheet/files/SheetLook.h"
#include "platform/sheet/files/TableParts.h"
#include "platform/sheet/files/XlsxResultKinds.h"
#include "platform/sheet/files/XlsxSheetView.h"

#include "platform/core/CodePage.h"
// The save's temporary file beside the workbook.
#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"

#include <xlsxwriter.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <strings.h>
#include <utility>
#include <vector>

namespace {
// Set while a book's archive is closed here (XlsxExport::Finish).
thread_local bool StoreSheets = false;
} // namespace

// The writer library packs each part through minizip, at zlib's usual
// level and on one thread: a sheet of 100,000 rows (27 MB of XML) took 0.3
// s of a 1 s save there. While a book's archive is closed here its sheets
// are stored instead (the library's call passed on with no packing) and
// packed afterwards on several threads with the parts changed after the
// writer (ArchiveEdit). Where this is not the function the library calls,
// the library packs them itself, as it did.
extern "C" __attribute__((visibility("default"))) int zipOpenNewFileInZip4_64(
    void* file, const char* filename, const void* info, const void* extraLocal, unsigned extraLocalSize,
    const void* extraGlobal, unsigned extraGlobalSize, const char* comment, int method, int level, int raw,
    int windowBits, int memLevel, int strategy, const char* password, unsigned long crcForCrypting,
    unsigned long versionMadeBy, unsigned long flagBase, int zip64) {
    using Open = int (*)(void*, const char*, const void*, const void*, unsigned, const void*, unsigned, const char*, int,
                         int, int, int, int, int, const char*, unsigned long, unsigned long, unsigned long, int);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    if (!next) return -102;  // minizip's "bad parameter"
    if (StoreSheets && !raw && filename && std::strncmp(filename, "xl/worksheets/sheet", 19) == 0) method = 0, level = 0;
    return next(file, filename, info, extraLocal, extraLocalSize, extraGlobal, extraGlobalSize, comment, method, level,
                raw, windowBits, memLevel, strategy, password, crcForCrypting, versionMadeBy, flagBase, zip64);
}

namespace platform::sheet {

namespace files {
namespace {

// A text as an XML element's content.
std::string XmlEscaped(const std::string& t) {
    std::string out;
    for (char ch : t) {
        if (ch == '&') out += "&amp;";
        else if (ch == '<') out += "&lt;";
        else if (ch == '>') out += "&gt;";
        else out += ch;
    }
    return out;
}

// A UTF-8 text as an .xlsx keeps it: the characters XML cannot hold (the
// controls but tab and line feed, a carriage return a reader would make a
// line feed, U+FFFE and U+FFFF) as "_xHHHH_", and the underscore of a text
// that looks like one such escape as "_x005F_", so that it reads back as
// itself.
std::string Ooxml(std::string_view s) {
    const auto hex4 = [](std::string_view t, size_t at) {
        for (size_t k = at; k < at + 4; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(t[k]))) return false;
        return true;
    };
    std::string out;
    out.reserve(s.size());
    char buf[8];
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 && c != '\t' && c != '\n') {
            std::snprintf(buf, sizeof buf, "_x%04X_", unsigned(c));
            out += buf;
        } else if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xBE || static_cast<unsigned char>(s[i + 2]) == 0xBF)) {
            out += static_cast<unsigned char>(s[i + 2]) == 0xBE ? "_xFFFE_" : "_xFFFF_";
            i += 2;
        } else if (c == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_' && hex4(s, i + 2)) {
            out += "_x005F_";
        } else {
            out += char(c);
        }
    }
    return out;
}

// The first letters of a UTF-8 text that fit `max` units of the format's
// count (Excel counts UTF-16 units: a letter beyond U+FFFF takes two); the
// text is cut only between letters.
std::string FitLetters(const std::string& s, size_t max) {
    size_t units = 0, i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const size_t u = n == 4 ? 2 : 1;
        if (units + u > max) break;
        units += u;
        i = std::min(s.size(), i + n);
    }
    return s.substr(0, i);
}

// A formula's UTF-8 text as the file's XML can hold it. Readers take a
// formula's text as it stands ("_x0041_" in it is those letters), so a
// control character in a text constant is written as the function that
// gives it: "a<FF>b" as ("a"&CHAR(12)&"b"), the same text in every reader.
// Inside an array constant, where no function may stand, it is escaped
// as a text's; one outside any text (never typed) is a space.
std::string FormulaForXml(std::string_view f) {
    const auto control = [](unsigned char c) { return c < 0x20 && c != '\t' && c != '\n'; };
    if (std::none_of(f.begin(), f.end(), [&](char c) { return control(static_cast<unsigned char>(c)); })) return std::string(f);
    std::string out;
    int braces = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '\'') {
            // A quoted sheet name, its quotes doubled inside.
            size_t e = i + 1;
            while (e < f.size() && !(f[e] == '\'' && (e + 1 >= f.size() || f[e + 1] != '\''))) e += f[e] == '\'' ? 2 : 1;
            for (size_t k = i; k <= e && k < f.size(); ++k) out += control(static_cast<unsigned char>(f[k])) ? ' ' : f[k];
            i = e;
            continue;
        }
        if (c != '"') {
            braces += c == '{' ? 1 : c == '}' && braces > 0 ? -1 : 0;
            out += control(static_cast<unsigned char>(c)) ? ' ' : c;
            continue;
        }
        size_t e = i + 1;
        while (e < f.size() && !(f[e] == '"' && (e + 1 >= f.size() || f[e + 1] != '"'))) e += f[e] == '"' ? 2 : 1;
        const std::string_view text = f.substr(i, std::min(e + 1, f.size()) - i);
        if (std::none_of(text.begin(), text.end(), [&](char t) { return control(static_cast<unsigned char>(t)); })) {
            out += text;
        } else if (braces > 0) {
            out += Ooxml(text);
        } else {
            out += '(';
            for (char t : text) {
                if (control(static_cast<unsigned char>(t)))
                    out += "\"&CHAR(" + std::to_string(int(static_cast<unsigned char>(t))) + ")&\"";
                else
                    out += t;
            }
            if (e >= f.size()) out += '"';
            out += ')';
        }
        i = e;
    }
    return out;
}

// FitLetters of a text escaped as Ooxml gives it, never cut inside an escape.
std::string FitEscaped(const std::string& s, size_t max) {
    std::string t = FitLetters(s, max);
    for (size_t k = t.size() > 6 ? t.size() - 6 : 0; k < t.size(); ++k)
        if (s.compare(k, 2, "_x") == 0 && k + 7 <= s.size() && s[k + 6] == '_' && k + 7 > t.size()) {
            t.resize(k);
            break;
        }
    return t;
}

// The name as the file keeps it: its escapes within the writer's 31 letters.
std::string SheetNameForXlsx(const std::string& name, std::vector<std::string>& used) {
    constexpr size_t kLimit = 31;
    std::string n;
    for (char c : Cp1252ToUtf8(name))
        n += std::strchr("[]:*?/\\", c) ? '_' : c;
    if (n.empty() || n.front() == '\'') n = "Sheet" + n;
    n = FitEscaped(Ooxml(n), kLimit);
    const std::string base = n;
    for (int k = 2;; ++k) {
        bool taken = false;
        for (const auto& u : used) taken |= strcasecmp(u.c_str(), n.c_str()) == 0;
        if (!taken) break;
        const std::string suffix = " (" + std::to_string(k) + ")";
        n = FitEscaped(base, kLimit - suffix.size()) + suffix;
    }
    used.push_back(n);
    return n;
}

uint8_t LxwBorder(uint8_t e) {
    switch (e) {
    case esThin: return LXW_BORDER_THIN;
    case esThick: return LXW_BORDER_THICK;
    case esDouble: return LXW_BORDER_DOUBLE;
    default: return LXW_BORDER_NONE;
    }
}

// The cells a save leaves out because they lie past the sheet's end, sheet
// by sheet, told to the user in one sentence.
struct PastTheEnd {
    struct Area {
        std::string Sheet;
        size_t Cells = 0;
        int32_t First = 0, FirstRow = 0, Last = 0, LastRow = 0;
    };
    std::vector<Area> Areas;
    size_t Total = 0;
    void Add(const std::string& sheet, int32_t col, int32_t row) {
        ++Total;
        if (Areas.empty() || Areas.back().Sheet != sheet) Areas.push_back({sheet, 0, col, row, col, row});
        Area& a = Areas.back();
        ++a.Cells;
        a.Last = col, a.LastRow = row;
    }
    std::string Text() const {
        if (Total == 0) return {};
        std::string out = std::to_string(Total) + (Total == 1 ? " cell lies" : " cells lie") +
                          " past the sheet's end (row " + std::to_string(kSheetRows) + ", column " +
                          ColumnName(kSheetColumns - 1) + ") and " + (Total == 1 ? "was" : "were") + " not saved:";
        for (size_t i = 0; i < Areas.size(); ++i) {
            const Area& a = Areas[i];
            out += (i ? "; " : " ") + std::to_string(a.Cells) + " on \"" + a.Sheet + "\" (" + CellName(a.First, a.FirstRow);
            if (a.Cells > 1) out += " to " + CellName(a.Last, a.LastRow);
            out += ")";
        }
        return out + ".";
    }
};
// The font a book's cells have by default, made the file's first: its digit
// measures the file's columns, and readers draw it alike (Arial and its
// metric twin), where the writer's own Calibri is drawn in whatever font
// stands in for it.
void UseDefaultFont(lxw_workbook* wb) {
    lxw_format* first = STAILQ_FIRST(wb->formats);
    if (!first) return;
    const CellStyle plain;
    format_set_font_name(first, plain.FontName.c_str());
    format_set_font_size(first, plain.FontSize);
}

// Row heights of the default font's rows, in points, as a spreadsheet gives
// Arial 10 (17 pixels).
constexpr double kDefaultRowPoints = 12.75;

// The sheet's own column widths and row heights; the file's first font's
// digit measures its columns. The writer
// keeps a width in sevenths of its digit (with five sevenths of padding
// from one digit on, in twelfths of a digit below) cut to 1/256: the width
// given is the one whose written form reads back nearest the pixels, within
// a pixel (a width read back is written the same again).
lxw_error WriteSheetSizes(lxw_worksheet* ws, const SheetData& s) {
    const CellStyle plain;
    const double digit = DigitPixels(plain.FontName, plain.FontSize);
    worksheet_set_default_row(ws, kDefaultRowPoints, LXW_FALSE);
    const auto cut = [](double w) { return std::floor(w * 256) / 256; };
    for (const auto& [c, px] : s.ColumnWidths) {
        if (c >= kSheetColumns) continue;
        const double want = ColumnCharacters(px, digit);
        double given = 0, best = -1;
        for (int n = 1; n < 12; ++n)  // below a digit: n/12 written as n/7
            if (const double err = std::abs(cut(n / 7.0) * digit - px); best < 0 || err < best) best = err, given = n / 12.0;
        const int near = std::max(0, int(std::lround(want * 7)) - 5);
        for (int n = std::max(7, near - 1); n <= near + 1; ++n)
            if (const double err = std::abs(cut((n + 5) / 7.0) * digit - px); err < best) best = err, given = (n + 0.25) / 7;
        const lxw_error rc = worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), given, nullptr);
        if (rc != LXW_NO_ERROR) return rc;
    }
    for (const auto& [r, px] : s.RowHeights) {
        if (r >= kSheetRows) continue;
        // The writer marks a height as the user's only when it differs from
        // the default and from its own usual 15 points; a reader takes one
        // equal to the sheet's default for the default.
        const double points = px * 0.75 == kDefaultRowPoints || px * 0.75 == 15 ? px * 0.75 + 0.01 : px * 0.75;
        const lxw_error rc = worksheet_set_row(ws, lxw_row_t(r), points, nullptr);
        if (rc != LXW_NO_ERROR) return rc;
    }
    return LXW_NO_ERROR;
}
} // namespace
} // namespace files

namespace {

// One book written as .xlsx, in its phases: a temporary file beside the
// target, each sheet (sizes, comments, merges, cells), the names, then the
// parts the writer library cannot write marked in the archive, and the
// temporary file put in the target's place.
class XlsxExport {
public:
    XlsxExport(const Workbook& book, std::string& error) : Book(book), Error(error), Implied(book) {}
    ~XlsxExport() {
        if (!Temp.empty()) DeleteFile(Temp);
    }

    // A temporary file of its own, made exclusively beside the workbook: a
    // file the user keeps there under any name is never written or deleted.
    bool Begin(const std::string& fileName) {
        Temp = CreateTempFileBeside(fileName);
        if (Temp.empty()) {
            Error = std::string("cannot create the file: ") + std::strerror(errno);
            return false;
        }
        Wb = workbook_new(NativePath(Temp).c_str());
        if (!Wb) {
            Error = "cannot create the file";
            return false;
        }
        files::UseDefaultFont(Wb);
        Kinds.resize(size_t(std::max(0, Book.SheetCount())));
        return true;
    }

    void WriteSheets() {
        for (int i = 0; i < Book.SheetCount() && Rc == LXW_NO_ERROR; ++i) WriteSheet(i);
    }

    // The book's names, after the sheets that scope them ("'Costs'!Rate" for
    // a sheet's own). A name the writer refuses is left out rather than the
    // book. Those the file marked hidden are marked again once it is written.
    void WriteNames() {
        for (const DefinedName& n : Book.Names()) {
            if (Rc != LXW_NO_ERROR) break;
            if (n.Sheet >= int(Used.size()) || n.Formula.empty()) continue;
            std::string name = Cp1252ToUtf8(n.Name);
            if (n.MarkedHidden) HiddenNames.emplace_back(name, n.Sheet);
            if (n.Sheet >= 0) {
                std::string quoted;
                for (char c : Used[size_t(n.Sheet)]) quoted += c == '\'' ? std::string("''") : std::string(1, c);
                name = "'" + quoted + "'!" + name;
            }
            const std::string formula = files::FormulaForXml(Cp1252ToUtf8(files::FormulaForXlsx("=" + n.Formula)));
            if (workbook_define_name(Wb, name.c_str(), formula.c_str()) == LXW_NO_ERROR) continue;
            // Refused (a name or formula too long for the writer): written
            // into the file by hand, never left out.
            files::WrittenName own{Cp1252ToUtf8(n.Name), n.Sheet,
                                   files::XmlEscaped(formula.empty() || formula[0] != '=' ? formula : formula.substr(1)),
                                   n.MarkedHidden};
            if (n.MarkedHidden) HiddenNames.pop_back();
            MoreNames.push_back(std::move(own));
        }
    }

    // The file closed, what the writer cannot say marked in it, and put in
    // the target's place.
    bool Finish(const std::string& fileName, std::string* leftOut) {
        // The writer places each note box by its cells (the anchor readers
        // take) and also by its distance from the sheet's top, which it finds
        // walking every row above the note once any row has a height of its
        // own (the default's is): comments times rows. Told the heights are
        // the default's, it finds that distance at once (from the default
        // height); the anchor is still found from the rows' own heights. (The
        // columns' flag also decides whether their widths are written: it
        // stays.)
        for (lxw_worksheet* ws : SheetsWithComments) ws->row_size_changed = LXW_FALSE;
        StoreSheets = true;
        const lxw_error closed = workbook_close(Wb);
        StoreSheets = false;
        Wb = nullptr;
        if (Rc == LXW_NO_ERROR) Rc = closed;
        if (Rc != LXW_NO_ERROR) {
            Error = lxw_strerror(Rc);
            return false;
        }
        // What the writer cannot say, written into its archive in one pass:
        // each part unpacked once, changed by every step that has to, and
        // packed once; the parts left as they were keep the writer's bytes.
        files::ArchiveEdit archive;
        if (!archive.Open(Temp, Error)) return false;
        std::vector<const SheetData*> sheets;
        for (int i = 0; i < Book.SheetCount(); ++i) sheets.push_back(&detail::Sheet(Book, i));
        if (!files::MarkArchiveResultKinds(archive, Kinds, Error) ||
            !files::MarkArchiveHiddenNames(archive, HiddenNames, Error, MoreNames) ||
            !files::WriteConditionalFormats(archive, sheets, Error) || !files::WriteDefaultColumnWidths(archive, sheets, Error) ||
            !files::WriteTableParts(archive, sheets, Error) || !archive.Save(Error))
            return false;
        if (!RenameFile(Temp, fileName)) {
            Error = std::string("cannot replace the file: ") + std::strerror(errno);
            return false;
        }
        Temp.clear();
        if (leftOut) *leftOut = WorkbookXlsxLosses(Book);
        return true;
    }

private:
    // By the cell's style and, for a formula, the number format its result
    // shows in without one of its own (a date function's date).
    lxw_format* FormatFor(uint32_t style, const std::string& implied = {}) {
        if (style == 0 && implied.empty()) return nullptr;
        // Cells come in columns of one style and one implied format: the
        // last format is found without a search (or a copy of the code).
        if (Last && style == LastStyle && implied == LastImplied) return Last;
        LastStyle = style;
        LastImplied = implied;
        Last = Find(style, implied);
        return Last;
    }

    lxw_format* Find(uint32_t style, const std::string& implied) {
        auto key = std::make_pair(style, implied);
        auto it = Formats.find(key);
        if (it != Formats.end()) return it->second;
        const CellStyle& s = detail::StyleAt(Book, style);
        lxw_format* f = workbook_add_format(Wb);
        const std::string& code = s.NumberFormat.empty() ? implied : s.NumberFormat;
        if (!code.empty()) format_set_num_format(f, Cp1252ToUtf8(code).c_str());
        std::string font = Cp1252ToUtf8(s.FontName);
        format_set_font_name(f, font.c_str());
        format_set_font_size(f, s.FontSize);
        if (s.Bold) format_set_bold(f);
        if (s.Italic) format_set_italic(f);
        if (s.Underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
        // The writer takes 0 for "no colour": black has a value of its own
        // (for the fill below too).
        if (s.FontColour >= 0) format_set_font_color(f, s.FontColour == 0 ? LXW_COLOR_BLACK : lxw_color_t(s.FontColour));
        if (s.Wrap) format_set_text_wrap(f);
        switch (s.Align) {
        case HAlign::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
        case HAlign::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
        case HAlign::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
        case HAlign::Fill: format_set_align(f, LXW_ALIGN_FILL); break;
        case HAlign::Justify: format_set_align(f, LXW_ALIGN_JUSTIFY); break;
        default: break;
        }
        if (s.Fill >= 0) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, s.Fill == 0 ? LXW_COLOR_BLACK : lxw_color_t(s.Fill));
        }
        format_set_left(f, files::LxwBorder(s.Edges[edLeft]));
        format_set_top(f, files::LxwBorder(s.Edges[edTop]));
        format_set_right(f, files::LxwBorder(s.Edges[edRight]));
        format_set_bottom(f, files::LxwBorder(s.Edges[edBottom]));
        return Formats[key] = f;
    }

    void WriteSheet(int i) {
        const SheetData& s = detail::Sheet(Book, i);
        lxw_worksheet* ws = workbook_add_worksheet(Wb, files::SheetNameForXlsx(s.Name, Used).c_str());
        if (!ws) {
            Rc = LXW_ERROR_SHEETNAME_ALREADY_USED;
            return;
        }
        if (i == Book.ActiveSheet()) worksheet_activate(ws);
        Rc = files::WriteSheetSizes(ws, s);
        if (Rc == LXW_NO_ERROR) Rc = lxw_error(files::WriteSheetView(ws, s));
        // Comments, with the drawing a spreadsheet shows them through, and
        // their authors where known.
        for (auto c = s.Comments.begin(); c != s.Comments.end() && Rc == LXW_NO_ERROR; ++c) {
            const auto by = s.CommentAuthors.find(c->first);
            const std::string text = files::Ooxml(Cp1252ToUtf8(c->second));
            if (by == s.CommentAuthors.end()) {
                Rc = worksheet_write_comment(ws, lxw_row_t(c->first.first), lxw_col_t(c->first.second), text.c_str());
                continue;
            }
            std::string author = files::Ooxml(Cp1252ToUtf8(by->second));
            lxw_comment_options options{};
            options.author = author.data();
            Rc = worksheet_write_comment_opt(ws, lxw_row_t(c->first.first), lxw_col_t(c->first.second), text.c_str(),
                                             &options);
        }
        if (Rc != LXW_NO_ERROR) return;
        if (!s.Comments.empty()) SheetsWithComments.push_back(ws);
        for (const auto& m : s.Merges) {
            if (m.Right >= kSheetColumns || m.Bottom >= kSheetRows) continue;
            const CellData* d = s.Find(m.Left, m.Top);
            Rc = worksheet_merge_range(ws, lxw_row_t(m.Top), lxw_col_t(m.Left), lxw_row_t(m.Bottom),
                                       lxw_col_t(m.Right), "", FormatFor(d ? d->Style : 0));
            if (Rc != LXW_NO_ERROR) return;
        }
        WriteCells(ws, i, s);
    }

    // A cell made ready for the writer library: its text, or its formula's
    // text for the file, its result's text and the format its result
    // implies.
    struct Ready {
        int32_t Col = 0, Row = 0;
        const CellData* Cell = nullptr;
        std::string Text, Formula, Result, Implied;
        bool Implies = false;
    };

    // The sheet's cells in blocks of rows: the writer library takes cells
    // one at a time, on one thread, so a large sheet's next block is made
    // ready on a thread of its own while the library takes the one before.
    void WriteCells(lxw_worksheet* ws, int i, const SheetData& s) {
        constexpr size_t kBlock = 4096;  // cells
        const auto prepare = [&](auto& it, std::vector<Ready>& block) {
            for (; it != s.Rows.end() && block.size() < kBlock; ++it)
                for (const auto& [c, d] : it->second) {
                    // What the format cannot hold is told (WorkbookXlsxLosses),
                    // never written (the writer would refuse the whole book).
                    if (it->first >= kSheetRows || c >= kSheetColumns) continue;
                    block.push_back(Prepare(i, s, c, it->first, d));
                }
        };
        auto it = s.Rows.begin();
        std::vector<Ready> block;
        prepare(it, block);
        while (!block.empty() && Rc == LXW_NO_ERROR) {
            std::vector<Ready> next;
            // Made ready beside the writing (only there: the implied
            // formats and the forms' copies are kept per reader).
            std::future<void> ahead;
            if (it != s.Rows.end()) {
                try {
                    ahead = std::async(std::launch::async, [&] { prepare(it, next); });
                } catch (const std::system_error&) {
                    prepare(it, next);  // no thread to be had: in turn
                }
            }
            for (const Ready& x : block) {
                WriteCell(ws, i, s, x);
                if (Rc != LXW_NO_ERROR) break;
            }
            if (ahead.valid()) ahead.get();
            block.swap(next);
        }
    }

    // Made ready without the writer library: what a cell's writing takes
    // from the book.
    Ready Prepare(int i, const SheetData& s, int32_t c, int32_t r, const CellData& d) {
        Ready x;
        x.Col = c, x.Row = r, x.Cell = &d;
        if (d.Kind == CellKind::Text) x.Text = files::Ooxml(Cp1252ToUtf8(d.OwnInput()));
        if (d.Kind != CellKind::Formula) return x;
        x.Implies = d.ResultIsNumber && d.ResultType == ResultKind::Number && detail::StyleAt(Book, d.Style).NumberFormat.empty();
        if (x.Implies) x.Implied = Implied.At(i, c, int32_t(r));
        const CellRange* array = ArrayAt(s, c, r);
        const std::string input = !array || (array->Left == c && array->Top == r) ? d.InputAt(c, r) : std::string();
        x.Formula = files::FormulaForXml(Cp1252ToUtf8(files::FormulaForXlsx(input)));
        // A formula that cannot be read (one read so from a file, or entered
        // before entries were checked) is kept as its text: a file holding it
        // as a formula is refused by the spreadsheets that read it.
        if (d.ResultType == ResultKind::Error && d.Result() == std::string_view("#NAME?")) {
            const std::string own = input.empty() ? d.InputAt(c, r) : input;
            if (own.size() > 1 && own[0] == '=' &&
                formula::FindFormulaFault(std::string_view(own).substr(1)).Kind == formula::FormulaFaultKind::Syntax) {
                x.Text = files::Ooxml(Cp1252ToUtf8(own));
                x.Formula.clear();
                return x;
            }
        }
        if (!d.ResultIsNumber) x.Result = files::Ooxml(Cp1252ToUtf8(d.Result()));
        return x;
    }

    static const CellRange* ArrayAt(const SheetData& s, int32_t c, int32_t r) {
        const CellRange* array = nullptr;
        for (const CellRange& a : s.Arrays)
            if (a.Contains(c, r)) array = &a;
        return array;
    }

    void WriteCell(lxw_worksheet* ws, int i, const SheetData& s, const Ready& x) {
        const CellData& d = *x.Cell;
        const int32_t c = x.Col, r = x.Row;
        lxw_format* f = FormatFor(d.Style);
        const auto row = lxw_row_t(r);
        const auto col = lxw_col_t(c);
        switch (d.Kind) {
        case CellKind::Empty: Rc = worksheet_write_blank(ws, row, col, f); return;
        case CellKind::Number: Rc = worksheet_write_number(ws, row, col, d.Value(), f); return;
        case CellKind::Text: Rc = worksheet_write_string(ws, row, col, x.Text.c_str(), f); return;
        case CellKind::Boolean: Rc = worksheet_write_boolean(ws, row, col, d.Value() != 0, f); return;
        case CellKind::Formula: break;
        }
        // A formula kept as its text (Prepare).
        if (x.Formula.empty() && !x.Text.empty()) {
            Rc = worksheet_write_string(ws, row, col, x.Text.c_str(), f);
            return;
        }
        // An array formula is written at its top-left cell over its range;
        // its other cells keep their elements as values.
        const CellRange* array = ArrayAt(s, c, r);
        auto& kinds = Kinds[size_t(i)];
        if (array) {
            const bool anchor = array->Left == c && array->Top == r;
            const std::string name = CellName(c, int32_t(r));
            if (d.ResultType == ResultKind::Boolean)
                kinds[name] = {"b", d.Value() != 0 ? "1" : "0"};
            else if (d.ResultType == ResultKind::Error)
                kinds[name] = {"e", files::XlsxErrorText(d.Result())};
            else if (!d.ResultIsNumber)
                kinds[name] = {"str", files::XmlEscaped(x.Result)};
            if (x.Implies) f = FormatFor(d.Style, x.Implied);
            const double value = d.ResultIsNumber ? d.Value() : 0;
            if (anchor) {
                const std::string formula =
                    "{" + std::string(x.Formula.empty() || x.Formula[0] != '=' ? "=" : "") + x.Formula + "}";
                Rc = worksheet_write_array_formula_num(ws, lxw_row_t(array->Top), lxw_col_t(array->Left),
                                                       lxw_row_t(array->Bottom), lxw_col_t(array->Right),
                                                       formula.c_str(), f, value);
            } else {
                Rc = worksheet_write_number(ws, row, col, value, f);
            }
            return;
        }
        if (x.Implies) f = FormatFor(d.Style, x.Implied);
        // Not computed (never, or stopped): no result is kept.
        const bool unset = d.ResultType == ResultKind::Number && !d.ResultIsNumber;
        if (d.ResultType == ResultKind::Boolean)
            kinds[CellName(c, int32_t(r))] = {"b", d.Value() != 0 ? "1" : "0"};
        else if (unset || (d.ResultType == ResultKind::Error && d.Result() == std::string_view("#CALC!")))
            kinds[CellName(c, int32_t(r))] = {"", ""};
        else if (d.ResultType == ResultKind::Error)
            kinds[CellName(c, int32_t(r))] = {"e", files::XlsxErrorText(d.Result())};
        if (d.ResultIsNumber)
            Rc = worksheet_write_formula_num(ws, row, col, x.Formula.c_str(), f, d.Value());
        else
            Rc = worksheet_write_formula_str(ws, row, col, x.Formula.c_str(), f, x.Result.c_str());
    }

    const Workbook& Book;
    std::string& Error;
    // Each formula's implied format, a form filled down read once.
    detail::ImpliedFormats Implied;
    std::string Temp;
    lxw_workbook* Wb = nullptr;
    lxw_error Rc = LXW_NO_ERROR;
    std::map<std::pair<uint32_t, std::string>, lxw_format*> Formats;
    lxw_format* Last = nullptr;
    uint32_t LastStyle = 0;
    std::string LastImplied;
    std::vector<std::string> Used;
    std::vector<lxw_worksheet*> SheetsWithComments;
    std::vector<files::ResultKindMarks> Kinds;
    std::vector<std::pair<std::string, int>> HiddenNames;
    std::vector<files::WrittenName> MoreNames;
};

} // namespace

std::string WorkbookXlsxLosses(const Workbook& book) {
    std::vector<std::string> lines;
    files::PastTheEnd past;
    std::vector<std::string> used;
    std::vector<const SheetData*> sheets;
    for (int i = 0; i < book.SheetCount(); ++i) {
        const SheetData& s = detail::Sheet(book, i);
        sheets.push_back(&s);
        if (book.LastRow(i) >= kSheetRows || book.LastColumn(i) >= kSheetColumns)
            for (auto it = s.Rows.begin(); it != s.Rows.end(); ++it)
                for (const auto& [c, d] : it->second)
                    if ((it->first >= kSheetRows || c >= kSheetColumns) && d.Kind != CellKind::Empty)
                        past.Add(s.Name, c, it->first);
    }
    if (past.Total) lines.push_back(past.Text());
    // A name the file cannot hold as it stands is written otherwise: the
    // formulas that name the sheet then name none.
    for (const SheetData* s : sheets) {
        const std::string written = files::SheetNameForXlsx(s->Name, used);
        if (written != files::Ooxml(Cp1252ToUtf8(s->Name)))
            lines.push_back("The sheet \"" + s->Name + "\" is saved as \"" + Utf8ToCp1252(written) +
                            "\": formulas that name it will not find it.");
    }
    for (std::string& t : files::TablesLeftOut(sheets)) lines.push_back(std::move(t));
    if (book.CaseSensitive())
        lines.push_back("This workbook compares texts with their case (as the file it was read from says); an .xlsx "
                        "cannot say so, and formulas comparing texts compare them without case once it is opened again.");
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

bool ExportWorkbookXlsx(const Workbook& book, const std::string& fileName, std::string& error, std::string* leftOut) {
    if (leftOut) leftOut->clear();
    XlsxExport out(book, error);
    if (!out.Begin(fileName)) return false;
    out.WriteSheets();
    out.WriteNames();
    if (!out.Finish(fileName, leftOut)) return false;
    detail::SetFilePath(book, files::WholePath(fileName));
    return true;
}

} // namespace platform::sheet
