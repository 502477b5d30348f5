// Tables and data validations read from and written to the files: the
// models (WorkbookTables.h, WorkbookValidations.h) hold no file's text.
#include "platform/sheet/files/TableParts.h"
#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/WorkbookReferenceMoves.h"
#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/FormulaDialects.h"
#include "platform/sheet/files/OrcusImport.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/formula/FormulaStructuredRefs.h"

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>


namespace platform::sheet::files {

namespace {

// At most this many tables and validations a sheet: more is a hostile
// file's, not a book's.
constexpr size_t kMaxTables = 4096;
// Also bounds the .ods side: ReadOdsValidations keeps at most this many named validations for the
// whole book, and OdsValidationCells::Add at most four times as many runs of cells (65536 * 4 =
// 262144).
constexpr size_t kMaxValidations = 65536;

// The value of attribute `name` in a tag's text, entities still in; empty
// when absent.
std::string_view Attr(std::string_view tag, std::string_view name) {
    // A hit counts only as a whole attribute name, so the search goes on past false ones: for
    // "ref" the end of "sqref" is skipped because a letter stands before it, and for "error" the
    // start of "errorTitle" because no "=" follows. The view returned points into the tag's own
    // text, so it lives no longer than the part it was read from.
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const char before = at == 0 ? ' ' : tag[at - 1];
        if (before != ' ' && before != '\t' && before != '\r' && before != '\n') continue;
        size_t k = at + name.size();
        if (k + 1 >= tag.size() || tag[k] != '=' || (tag[k + 1] != '"' && tag[k + 1] != '\'')) continue;
        // The value ends at the same kind of quote that opened it, so an apostrophe inside double
        // quotes stays part of it. An unclosed value reads as absent.
        const size_t e = tag.find(tag[k + 1], k + 2);
        return e == std::string_view::npos ? std::string_view() : tag.substr(k + 2, e - k - 2);
    }
    return {};
}

// An absent attribute reads as false here. Where a format's default is true, the callers compare
// with "false" or "none" instead.
bool True(std::string_view v) { return v == "1" || v == "true"; }

// XML text with its entities written out (UTF-8 as the file has it).
std::string Unentity(std::string_view t) {
    std::string out;
    // One pass from left to right, so text that comes out of an entity is not decoded again:
    // "&amp;lt;" gives "&lt;", not "<".
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '&') {
            out += t[i];
            continue;
        }
        const size_t semi = t.find(';', i);
        const std::string_view e = semi == std::string_view::npos ? std::string_view() : t.substr(i + 1, semi - i - 1);
        uint32_t code = 0;
        if (e == "amp") code = '&';
        else if (e == "lt") code = '<';
        else if (e == "gt") code = '>';
        else if (e == "quot") code = '"';
        else if (e == "apos") code = '\'';
        else if (e.size() > 1 && e[0] == '#')
            code = uint32_t(std::strtoul(std::string(e.substr(e[1] == 'x' || e[1] == 'X' ? 2 : 1)).c_str(), nullptr,
                                         e[1] == 'x' || e[1] == 'X' ? 16 : 10));
        // An unknown entity, a missing semicolon, a surrogate or a number past Unicode's end
        // leaves the "&" as it stands. The loop then copies the characters after it as plain text,
        // so "&nbsp;" comes out unchanged and nothing is lost.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += '&';
            continue;
        }
        platform::AppendUtf8(out, char32_t(code));
        // Stops on the semicolon; the loop's own step moves past it.
        i = semi;
    }
    return out;
}

// An attribute's text in the book's code page.
std::string AttrText(std::string_view tag, std::string_view name) { return FromOoxml(Unentity(Attr(tag, name))); }

// A text in the book's code page as an attribute's or element's content.
std::string Escaped(std::string_view text) {
    std::string out;
    // The text is turned into UTF-8 first. The bytes of its longer characters are all above ASCII,
    // so none can be mistaken for one of the characters escaped here. Line breaks and tabs become
    // character references because an XML reader turns raw ones inside an attribute into spaces.
    for (char c : Cp1252ToUtf8(text)) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else if (c == '\n') out += "&#10;";
        else if (c == '\r') out += "&#13;";
        else if (c == '\t') out += "&#9;";
        else out += c;
    }
    return out;
}

// Calls tag(name, text, after) for each element from `from` to `to`.
template <typename F>
void EachPartTag(std::string_view xml, F&& tag, size_t from = 0, size_t to = std::string_view::npos) {
    // Callers pass the find result of a closing tag as `to`; when that tag is absent the value is
    // npos, and clamping makes the walk run to the end of the text. It also lets the loop's one
    // comparison stop on a failed find.
    to = std::min(to, xml.size());
    for (size_t lt = xml.find('<', from); lt < to; lt = xml.find('<', lt + 1)) {
        const size_t gt = xml.find('>', lt);
        if (gt == std::string_view::npos) return;
        const std::string_view t = xml.substr(lt + 1, gt - lt - 1);
        if (t.empty() || t[0] == '?' || t[0] == '!') continue;
        const std::string_view name = t.substr(0, t.find_first_of(" \t\r\n/"));
        // A closing tag is passed with its slash as its name ("/dataValidation"), since cutting at
        // the first slash leaves nothing. A self-closing tag has its plain name and a text that
        // ends in "/", which callers test with tag.back(). `after` counts from the start of the
        // whole xml, not from `from`.
        tag(name.empty() && t[0] == '/' ? t : name, t, gt + 1);
        lt = gt;
    }
}

// An element's text content from `after` (past its opening tag) to its
// closing tag, in the book's code page.
std::string Content(std::string_view xml, size_t after, std::string_view name) {
    // Looks for the first closing tag spelled exactly like this, prefix included, and gives an
    // empty text when there is none.
    const size_t end = xml.find("</" + std::string(name) + ">", after);
    if (end == std::string_view::npos) return {};
    return FromOoxml(Unentity(xml.substr(after, end - after)));
}

// "A1:D5" or "A1" (with "$" or not).
bool RangeOf(std::string_view text, CellRange& out) {
    formula::RefToken t;
    // References that name a sheet and whole columns or rows are refused, leaving `out` untouched:
    // a table, or the corner of an .ods range, needs plain cells.
    if (!formula::ReadReferenceText(text, true, 0, 0, t) || t.HasSheet || t.S == formula::RefToken::Shape::Columns ||
        t.S == formula::RefToken::Shape::Rows)
        return false;
    // The corners may come in either order: "D5:A1" gives the same range as "A1:D5". Later sizes
    // are taken as Right - Left and Bottom - Top and count on that.
    out = {std::min(t.Col1, t.Col2), std::min(t.Row1, t.Row2), std::max(t.Col1, t.Col2), std::max(t.Row1, t.Row2)};
    if (t.S == formula::RefToken::Shape::Cell) out.Right = out.Left, out.Bottom = out.Top;
    return true;
}

std::string RangeText(const CellRange& r) {
    // A range of one cell is written as "B2", not "B2:B2", and never with "$".
    std::string out = CellName(r.Left, r.Top);
    if (r.Right != r.Left || r.Bottom != r.Top) out += ":" + CellName(r.Right, r.Bottom);
    return out;
}

// The name must match exactly. The pointer goes into `entries` and is good as long as that list is
// left unchanged.
const std::string* PartOf(const std::vector<std::pair<std::string, std::string>>& entries, std::string_view name) {
    for (const auto& [n, d] : entries)
        if (n == name) return &d;
    return nullptr;
}

// "xl/worksheets/../tables/table1.xml" as "xl/tables/table1.xml".
std::string Resolved(const std::string& folder, const std::string& target) {
    // A target with a leading slash counts from the archive's root, where the entries' names have
    // no slash; other targets count from the sheet's folder.
    std::string path = target.rfind('/', 0) == 0 ? target.substr(1) : folder + target;
    // Each pass takes out one folder and the "/../" after it. In
    // "xl/worksheets/../tables/table1.xml" the match is at 13 and the slash before it at 2, so 14
    // characters from 3 go and "xl/tables/table1.xml" is left. With no folder left to drop, only
    // the "/../" itself goes. Every pass shortens the path, so the loop ends.
    for (size_t up; (up = path.find("/../")) != std::string::npos;) {
        const size_t before = up == 0 ? std::string::npos : path.rfind('/', up - 1);
        const size_t from = before == std::string::npos ? 0 : before + 1;
        path.erase(from, up + 4 - from);
    }
    return path;
}

bool ReadTable(std::string_view xml, SheetTable& t) {
    bool found = false;
    // The walk relies on the document's order: the table element sets the range, each tableColumn
    // opens a column, and a formula met later belongs to the last column opened.
    EachPartTag(xml, [&](std::string_view n, std::string_view tag, size_t after) {
        if (n == "table") {
            std::string name = AttrText(tag, "displayName");
            if (name.empty()) name = AttrText(tag, "name");
            t.Name = name;
            found = RangeOf(Attr(tag, "ref"), t.Range);
            const std::string_view header = Attr(tag, "headerRowCount"), totals = Attr(tag, "totalsRowCount");
            // An absent headerRowCount means one header row, an absent totalsRowCount none. Any
            // larger count is taken as 1, as the model's row sums expect 0 or 1.
            t.HeaderRows = header.empty() ? 1 : std::atoi(std::string(header).c_str()) > 0 ? 1 : 0;
            t.TotalsRows = totals.empty() ? 0 : std::atoi(std::string(totals).c_str()) > 0 ? 1 : 0;
            t.AutoFilter = false;
        } else if (n == "autoFilter") {
            t.AutoFilter = true;
        } else if (n == "tableColumn") {
            // No range can be wider than the sheet, so further columns are dropped before they
            // take memory.
            if (t.Columns.size() >= size_t(kSheetColumns)) return;
            TableColumn c;
            c.Name = AttrText(tag, "name");
            c.TotalsFunction = std::string(Attr(tag, "totalsRowFunction"));
            c.TotalsLabel = AttrText(tag, "totalsRowLabel");
            t.Columns.push_back(std::move(c));
        } else if (n == "calculatedColumnFormula" && !t.Columns.empty()) {
            t.Columns.back().Formula = FormulaAsTyped(Content(xml, after, n));
        } else if (n == "totalsRowFormula" && !t.Columns.empty()) {
            t.Columns.back().TotalsFormula = FormulaAsTyped(Content(xml, after, n));
        } else if (n == "tableStyleInfo") {
            t.StyleName = AttrText(tag, "name");
            t.RowStripes = True(Attr(tag, "showRowStripes"));
            t.ColumnStripes = True(Attr(tag, "showColumnStripes"));
            t.FirstColumn = True(Attr(tag, "showFirstColumn"));
            t.LastColumn = True(Attr(tag, "showLastColumn"));
        }
    });
    // A table's columns are those of its range, each once.
    // At least one row of data.
    if (!found || t.Name.empty() || t.Range.Bottom - t.Range.Top < t.HeaderRows + t.TotalsRows) return false;
    // The range decides how many columns there are, whatever the file lists: extra ones are cut
    // off and missing ones added empty, then named by position. For A1:D5 with three columns
    // listed, the fourth becomes "Column4".
    t.Columns.resize(size_t(t.Range.Right - t.Range.Left + 1));
    for (size_t i = 0; i < t.Columns.size(); ++i)
        if (t.Columns[i].Name.empty()) t.Columns[i].Name = "Column" + std::to_string(i + 1);
    return true;
}

} // namespace

void ReadXlsxTables(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& sheetPart,
                    SheetTables& into) {
    // For "xl/worksheets/sheet1.xml" the folder is "xl/worksheets/" and the relations are looked
    // for in "xl/worksheets/_rels/sheet1.xml.rels". Without a slash, npos + 1 is 0, which gives an
    // empty folder and the whole name. A sheet without relations has no tables.
    const size_t slash = sheetPart.rfind('/');
    const std::string folder = sheetPart.substr(0, slash + 1);
    const std::string* rels = PartOf(entries, folder + "_rels/" + sheetPart.substr(slash + 1) + ".rels");
    if (!rels) return;
    EachPartTag(*rels, [&](std::string_view n, std::string_view tag, size_t) {
        const std::string_view type = Attr(tag, "Type");
        // Only the end of the relation's type is compared, so the namespace in front of it may
        // differ between kinds of .xlsx. The length is tested first because the subtraction would
        // wrap round on a shorter text.
        if (n != "Relationship" || type.size() < 6 || type.substr(type.size() - 6) != "/table") return;
        const std::string* xml = PartOf(entries, Resolved(folder, std::string(Attr(tag, "Target"))));
        SheetTable t;
        // A relation whose part is missing or whose table ReadTable refuses is passed over, and
        // the sheet's other tables are still read.
        if (xml && into.List.size() < kMaxTables && ReadTable(*xml, t)) into.List.push_back(std::move(t));
    });
}

void ReadXlsxValidations(std::string_view xml, SheetValidations& into) {
    const size_t from = xml.find("<dataValidations");
    if (from == std::string_view::npos) return;
    const size_t to = xml.find("</dataValidations>", from);
    // The validation whose formulas are being read, or null between validations. It points into
    // into.List, whose elements may move when the list grows, so it is set anew after every push.
    DataValidation* v = nullptr;
    EachPartTag(xml, [&](std::string_view n, std::string_view tag, size_t after) {
        if (n == "dataValidation") {
            if (into.List.size() >= kMaxValidations) return;
            DataValidation d;
            d.Ranges = ConditionRanges(Attr(tag, "sqref"));
            d.Type = std::string(Attr(tag, "type"));
            // The type "none" and an absent type are one in the model: empty. ValidationsXml then
            // writes no type, and ReadOdsValidations uses the same empty type for a rule it can't
            // read.
            if (d.Type == "none") d.Type.clear();
            d.Operator = std::string(Attr(tag, "operator"));
            d.AllowBlank = True(Attr(tag, "allowBlank"));
            // The file's flag hides the arrow.
            d.InCellDropDown = !True(Attr(tag, "showDropDown"));
            d.ShowPrompt = True(Attr(tag, "showInputMessage"));
            d.ShowError = True(Attr(tag, "showErrorMessage"));
            d.ErrorStyle = std::string(Attr(tag, "errorStyle"));
            d.ErrorTitle = AttrText(tag, "errorTitle");
            d.Error = AttrText(tag, "error");
            d.PromptTitle = AttrText(tag, "promptTitle");
            d.Prompt = AttrText(tag, "prompt");
            into.List.push_back(std::move(d));
            // A self-closing element has no formulas to wait for, and one without ranges covers no
            // cell and is taken out again on the next line. In both cases `v` has to be null, or a
            // later formula would be written into the wrong validation or into a removed one.
            v = tag.back() == '/' || into.List.back().Ranges.empty() ? nullptr : &into.List.back();
            if (into.List.back().Ranges.empty()) into.List.pop_back();
        } else if ((n == "formula1" || n == "formula2") && v) {
            std::string f = FormulaAsTyped(Content(xml, after, n));
            // The model keeps a validation's formulas without "="; FormulaXml puts it back before
            // converting them for the file.
            if (!f.empty() && f[0] == '=') f.erase(0, 1);
            (n == "formula1" ? v->Formula1 : v->Formula2) = std::move(f);
        } else if (n == "/dataValidation") {
            // A second formula counts only for a range of values (Calc
            // writes "0" beside the others).
            if (v && ((!v->Operator.empty() && v->Operator != "between" && v->Operator != "notBetween") ||
                      v->Type == "list" || v->Type == "custom"))
                v->Formula2.clear();
            v = nullptr;
        }
    }, from, to);
}

namespace {

// "Sheet1.A1:Sheet1.D5", "'Ōtaki Data'.$A$1:.$D$5", "$Sheet1.$A$1:$Sheet1.$D$5": its sheet's
// name (quotes undone) and its cells.
bool OdsRange(std::string_view text, std::string& sheet, CellRange& out) {
    // Reads one corner as sheet name, dot and cell. Only the first corner's sheet name is handed
    // out; the second's is read over and may be empty, as in ".$D$5". On failure `sheet` and `out`
    // may already be partly filled, so callers must use them only after true.
    const auto corner = [&](std::string_view part, bool first, int32_t& col, int32_t& row) {
        if (!part.empty() && part[0] == '$') part.remove_prefix(1);
        std::string name;
        size_t i = 0;
        if (!part.empty() && part[0] == '\'') {
            for (i = 1; i < part.size(); ++i) {
                if (part[i] == '\'') {
                    // A doubled apostrophe inside a quoted name stands for one, so 'Bob''s' gives
                    // Bob's. A single one ends the name, and the dot has to follow it directly.
                    if (i + 1 < part.size() && part[i + 1] == '\'') {
                        name += '\'', ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += part[i];
            }
        } else {
            while (i < part.size() && part[i] != '.') name += part[i++];
        }
        // The dot is required even where the name is empty; a bare "A1" is refused.
        if (i >= part.size() || part[i] != '.') return false;
        if (first) sheet = FromFile(name);
        CellRange r;
        if (!RangeOf(part.substr(i + 1), r)) return false;
        col = r.Left, row = r.Top;
        return true;
    };
    const size_t colon = text.find(':');
    if (!corner(text.substr(0, colon), true, out.Left, out.Top)) return false;
    if (colon == std::string_view::npos) {
        out.Right = out.Left, out.Bottom = out.Top;
        return true;
    }
    if (!corner(text.substr(colon + 1), false, out.Right, out.Bottom)) return false;
    // The two corners are read apart, so RangeOf could not put them in order; "S.D5:S.A1" is
    // turned round here.
    if (out.Left > out.Right) std::swap(out.Left, out.Right);
    if (out.Top > out.Bottom) std::swap(out.Top, out.Bottom);
    return true;
}

// A cell's shown text as a column's name.
std::string HeaderText(const SheetData& s, int32_t col, int32_t row) {
    // A missing cell, or one of a kind not handled below, gives an empty name, which callers
    // replace with one of their own. A formula counts by its stored result, and numbers go through
    // NumberText without the cell's format.
    const CellData* d = s.Find(col, row);
    if (!d) return {};
    if (d->Kind == CellKind::Text) return std::string(std::string_view(d->OwnInput()));
    if (d->Kind == CellKind::Number) return NumberText(d->Value());
    if (d->Kind == CellKind::Formula && !d->ResultIsNumber) return std::string(std::string_view(d->Result()));
    if (d->Kind == CellKind::Formula) return NumberText(d->Value());
    return {};
}

} // namespace

void ReadOdsTables(Factory& f, std::string_view content) {
    const size_t from = content.find("<table:database-ranges");
    if (from == std::string_view::npos) return;
    // Without the closing tag this is npos, and EachPartTag reads to the end of the content.
    const size_t to = content.find("</table:database-ranges>", from);
    size_t count = 0;
    EachPartTag(content, [&](std::string_view n, std::string_view tag, size_t) {
        // The file lists these ranges for the whole book, so the limit here is for all sheets
        // together, and ranges refused further down count towards it too. The sheets' cells have
        // to be in `f` already, because the columns take their names from them.
        if (n != "table:database-range" || ++count > kMaxTables) return;
        SheetTable t;
        t.Name = AttrText(tag, "table:name");
        // Calc's own ranges for a sheet's filter are no tables.
        if (t.Name.empty() || t.Name.rfind("__Anonymous", 0) == 0 || !ValidTableName(t.Name)) return;
        std::string sheetName;
        if (!OdsRange(Attr(tag, "table:target-range-address"), sheetName, t.Range)) return;
        // An absent attribute means a header row but no totals row.
        t.HeaderRows = Attr(tag, "table:contains-header") == "false" ? 0 : 1;
        t.TotalsRows = True(Attr(tag, "table:contains-footer")) ? 1 : 0;
        t.AutoFilter = True(Attr(tag, "table:display-filter-buttons"));
        // Needs the header and totals rows plus one row of data: with both present, a range of two
        // rows is refused and one of three is taken.
        if (t.Range.Bottom - t.Range.Top + 1 < t.HeaderRows + t.TotalsRows + 1) return;
        for (size_t k = 0; k < f.Sheets.size(); ++k) {
            SheetData& s = detail::Sheet(f.Book, f.Sheets[k]->Index);
            // Sheets are matched by their comparison keys, not letter by letter. A range whose
            // sheet is not found is dropped.
            if (formula::SheetNameKey(s.Name) != formula::SheetNameKey(sheetName)) continue;
            for (int32_t c = t.Range.Left; c <= t.Range.Right; ++c) {
                TableColumn col;
                col.Name = t.HeaderRows ? HeaderText(s, c, t.Range.Top) : std::string();
                // Columns added so far are searched, so a repeated or empty header falls back to
                // its position: "Qty", "Qty" gives "Qty", "Column2".
                if (col.Name.empty() || TableColumnIndex(t, col.Name) >= 0)
                    col.Name = "Column" + std::to_string(c - t.Range.Left + 1);
                t.Columns.push_back(std::move(col));
            }
            s.Tables.List.push_back(std::move(t));
            // The table has just been moved from, so the search must end here; another match would
            // add an emptied one.
            return;
        }
    }, from, to);
}

void OdsValidationCells::Add(int sheet, int64_t row, int64_t col, int64_t rows, int64_t cols, std::string_view name) {
    // A start past the sheet's end is dropped whole, while a run that only reaches past it is cut
    // at the last row or column. The counts are 64 bits wide because repeats in a file can be far
    // larger than the sheet, and they are cut before being narrowed.
    if (sheet < 0 || row >= kSheetRows || col >= kSheetColumns || Runs.size() >= kMaxValidations * 4) return;
    const CellRange r{int32_t(col), int32_t(row), int32_t(std::min<int64_t>(col + cols, kSheetColumns) - 1),
                      int32_t(std::min<int64_t>(row + rows, kSheetRows) - 1)};
    // A run under the last one of the same columns widens it down.
    size_t looked = 0;
    // Cells are expected row by row, sheet by sheet. With B2 noted for a name, the same name at B3
    // turns that run into B2:B3. The search back ends at another sheet or after 64 runs, which
    // bounds its cost; a match further back is merely kept as a run of its own and covers the same
    // cells.
    for (auto it = Runs.rbegin(); it != Runs.rend() && it->Sheet == sheet && ++looked <= 64; ++it)
        if (it->Name == name && it->Cells.Left == r.Left && it->Cells.Right == r.Right && it->Cells.Bottom == row - 1) {
            it->Cells.Bottom = r.Bottom;
            return;
        }
    Runs.push_back({sheet, r, std::string(name)});
}

namespace {

// Arguments of "(1,2)" or "(\"a\";\"b\")": split at commas and semicolons
// outside brackets, parentheses and quotes.
std::vector<std::string> OdsArgs(std::string_view v) {
    // Takes the text between the parentheses, without them: "1,5" gives "1" and "5". Spaces stay
    // in the parts, and an empty text gives one empty part, so the result is never empty.
    std::vector<std::string> out;
    int depth = 0;
    bool quoted = false;
    size_t from = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        // A doubled quote inside a string flips the state twice and so leaves it as it was;
        // separators in the string remain hidden.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(' || c == '[') ++depth;
        if (c == ')' || c == ']') --depth;
        if ((c == ',' || c == ';') && depth == 0) {
            out.emplace_back(v.substr(from, i - from));
            from = i + 1;
        }
    }
    out.emplace_back(v.substr(from));
    return out;
}

// What follows `prefix` up to its closing parenthesis, `rest` after it.
bool Call(std::string_view text, std::string_view prefix, std::string_view& inside, std::string_view& rest) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    // The prefix ends with the opening parenthesis, so one is open from the start.
    // "is-true-formula(SUM([.A1])>0)" gives "SUM([.A1])>0" inside and nothing after it. When no
    // closing one is found the result is false and both outputs stay as they were.
    int depth = 1;
    bool quoted = false;
    for (size_t i = prefix.size(); i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) {
            inside = text.substr(prefix.size(), i - prefix.size());
            rest = text.substr(i + 1);
            return true;
        }
    }
    return false;
}

// The operator and value of "cell-content()>=0" after its call.
bool Comparison(std::string_view rest, DataValidation& v, const std::function<std::string(std::string_view)>& formula) {
    // The signs of two characters have to come first: tried the other way round, "<=5" would match
    // "<" and leave "=5" as the value.
    static const std::pair<const char*, const char*> kOps[] = {{"<=", "lessThanOrEqual"}, {">=", "greaterThanOrEqual"},
                                                               {"!=", "notEqual"},        {"<>", "notEqual"},
                                                               {"<", "lessThan"},         {">", "greaterThan"},
                                                               {"=", "equal"}};
    for (const auto& [op, name] : kOps)
        if (rest.substr(0, std::char_traits<char>::length(op)) == op) {
            v.Operator = name;
            v.Formula1 = formula(rest.substr(std::char_traits<char>::length(op)));
            return true;
        }
    return false;
}

bool Between(std::string_view text, std::string_view prefix, DataValidation& v,
             const std::function<std::string(std::string_view)>& formula) {
    std::string_view inside, rest;
    // `prefix` says what is measured, the cell's value or its text's length. The two spellings
    // differ right after it, so at most one can match. A matching call without exactly two
    // arguments is refused.
    for (const bool negated : {false, true}) {
        const std::string call = std::string(prefix) + (negated ? "-is-not-between(" : "-is-between(");
        if (!Call(text, call, inside, rest)) continue;
        const auto args = OdsArgs(inside);
        if (args.size() != 2) return false;
        v.Operator = negated ? "notBetween" : "between";
        v.Formula1 = formula(args[0]);
        v.Formula2 = formula(args[1]);
        return true;
    }
    return false;
}

// A condition of Calc's ("of:cell-content-is-whole-number() and
// cell-content-is-between(1,5)") as the model's kind, operator and formulas.
bool OdsCondition(std::string_view cond, DataValidation& v, const std::function<std::string(std::string_view)>& formula) {
    // The namespace in front names the formula language; the tests below compare from the start of
    // the condition and need it gone.
    for (const char* ns : {"of:", "oooc:", "ooow:"})
        if (cond.substr(0, std::char_traits<char>::length(ns)) == ns) cond.remove_prefix(std::char_traits<char>::length(ns));
    std::string_view inside, rest;
    if (Call(cond, "cell-content-is-in-list(", inside, rest)) {
        v.Type = "list";
        const auto items = OdsArgs(inside);
        bool texts = true;
        // The list is taken as fixed texts only when every item is a quoted string. A single item
        // that is not, such as a range of cells, makes the whole argument a formula.
        for (const std::string& i : items) texts = texts && i.size() >= 2 && i.front() == '"' && i.back() == '"';
        if (!texts) {
            v.Formula1 = formula(inside);
            return true;
        }
        std::string list;
        for (const std::string& i : items) {
            if (!list.empty()) list += ',';
            // Copies the item without its outer quotes, joining the items by commas into one
            // quoted text as an .xlsx has it: "a";"b" becomes "a,b".
            for (size_t k = 1; k + 1 < i.size(); ++k) {
                list += i[k];
                if (i[k] == '"') ++k;  // a doubled quote is one
            }
        }
        v.Formula1 = "\"" + FromFile(list) + "\"";
        return true;
    }
    if (Call(cond, "is-true-formula(", inside, rest)) {
        v.Type = "custom";
        v.Formula1 = formula(inside);
        return true;
    }
    static const std::pair<const char*, const char*> kKinds[] = {{"cell-content-is-whole-number()", "whole"},
                                                                 {"cell-content-is-decimal-number()", "decimal"},
                                                                 {"cell-content-is-date()", "date"},
                                                                 {"cell-content-is-time()", "time"}};
    for (const auto& [call, kind] : kKinds) {
        const size_t n = std::char_traits<char>::length(call);
        if (cond.substr(0, n) != call) continue;
        v.Type = kind;
        std::string_view more = cond.substr(n);
        while (!more.empty() && more.front() == ' ') more.remove_prefix(1);
        // A kind needs a comparison after it. Returning false leaves `v` half filled, so the
        // caller has to replace it.
        if (more.substr(0, 4) != "and ") return false;
        more.remove_prefix(4);
        while (!more.empty() && more.front() == ' ') more.remove_prefix(1);
        if (Between(more, "cell-content", v, formula)) return true;
        return more.substr(0, 14) == "cell-content()" && Comparison(more.substr(14), v, formula);
    }
    // What is left can only be a test of the text's length. The type is set before the condition
    // is checked, so here too `v` is of no use after false.
    v.Type = "textLength";
    if (Between(cond, "cell-content-text-length", v, formula)) return true;
    return cond.substr(0, 26) == "cell-content-text-length()" && Comparison(cond.substr(26), v, formula);
}

// The paragraphs of an element's text from `from` to `to`, one a line.
std::string Paragraphs(std::string_view xml, size_t from, size_t to) {
    std::string out;
    bool first = true;
    for (size_t at = xml.find("<text:p", from); at < to; at = xml.find("<text:p", at + 1)) {
        const size_t gt = xml.find('>', at);
        if (gt == std::string_view::npos || gt > to) break;
        // The flag, and not an empty `out`, tells the first paragraph: an empty one at the start
        // still makes a line, so an empty paragraph followed by "b" gives a line break and "b".
        if (!first) out += '\n';
        first = false;
        if (xml[gt - 1] == '/') continue;
        const size_t end = std::min(xml.find("</text:p>", gt), to);
        // The runs inside, their tags left out.
        std::string text;
        bool inTag = false;
        for (size_t i = gt + 1; i < end; ++i) {
            // The opening bracket is noted before the copy and the closing one after it, so
            // neither gets into the text.
            if (xml[i] == '<') inTag = true;
            if (!inTag) text += xml[i];
            if (xml[i] == '>') inTag = false;
        }
        // Entities are written out only after the tags are gone; otherwise a "<" the user typed
        // would be taken for the start of a tag.
        out += Unentity(text);
    }
    return FromFile(out);
}

} // namespace

void ReadOdsValidations(Factory& f, std::string_view content, const OdsValidationCells& cells) {
    // Works in two steps: the definitions are read by name with their base cells, then each run of
    // cells picks its definition. Without runs no definition would be used.
    if (cells.Runs.empty()) return;
    const size_t from = content.find("<table:content-validations");
    if (from == std::string_view::npos) return;
    const size_t to = content.find("</table:content-validations>", from);
    if (to == std::string_view::npos) return;
    std::map<std::string, std::pair<DataValidation, std::pair<int32_t, int32_t>>> byName;
    // Kept between tags: the help and error messages are children of the validation last opened
    // and are added to it by this name. It is stored as the file spells it, entities still in, and
    // a run has to carry the same spelling to be matched.
    std::string name;
    EachPartTag(content, [&](std::string_view n, std::string_view tag, size_t after) {
        if (n == "table:content-validation") {
            if (byName.size() >= kMaxValidations) return;
            name = std::string(Attr(tag, "table:name"));
            DataValidation v;
            // Its formulas as seen from its base cell, moved later to its
            // first cell's view.
            int32_t baseCol = 0, baseRow = 0;
            std::string sheet;
            CellRange base;
            if (OdsRange(Attr(tag, "table:base-cell-address"), sheet, base)) baseCol = base.Left, baseRow = base.Top;
            // The condition holds bare expressions, so each is made a whole formula with its
            // language prefix before it is converted.
            const auto formula = [](std::string_view odf) { return FromFile(OdfToA1("of:=" + std::string(odf))); };
            // A condition that can't be read is reset to no rule, which also clears what
            // OdsCondition had filled in. The validation is kept all the same, since its help
            // message may still be of use.
            if (!OdsCondition(Unentity(Attr(tag, "table:condition")), v, formula)) v = {};
            v.AllowBlank = Attr(tag, "table:allow-empty-cell") != "false";
            v.InCellDropDown = Attr(tag, "table:display-list") != "none";
            // Both start off and are turned on only by a message element whose display is "true".
            v.ShowPrompt = v.ShowError = false;
            byName[name] = {std::move(v), {baseCol, baseRow}};
        } else if ((n == "table:help-message" || n == "table:error-message") && byName.count(name)) {
            DataValidation& v = byName[name].first;
            const size_t end = content.find(n == "table:help-message" ? "</table:help-message>" : "</table:error-message>", after);
            // A self-closing message has no text. A closing tag beyond the section, or none at all
            // (npos is greater than any `to`), gives an empty one too, while the title is still
            // read.
            const std::string text = tag.back() == '/' || end > to ? std::string() : Paragraphs(content, after, end);
            const bool shown = Attr(tag, "table:display") == "true";
            if (n == "table:help-message") {
                v.ShowPrompt = shown, v.PromptTitle = AttrText(tag, "table:title"), v.Prompt = text;
            } else {
                v.ShowError = shown, v.ErrorTitle = AttrText(tag, "table:title"), v.Error = text;
                const std::string_view kind = Attr(tag, "table:message-type");
                // The kind that stops the input is stored as an empty style, for which
                // ValidationsXml writes no attribute.
                v.ErrorStyle = kind == "warning" ? "warning" : kind == "information" ? "information" : "";
            }
        }
    }, from, to);
    // Each validation over the cells that name it, sheet by sheet.
    std::map<std::pair<int, std::string>, DataValidation> placed;
    // The map sorts by sheet and name; this list keeps the order in which the runs first met each
    // validation, so the sheets get them in that order.
    std::vector<std::pair<int, std::string>> order;
    for (const OdsValidationCells::Run& r : cells.Runs) {
        const auto it = byName.find(r.Name);
        if (it == byName.end() || size_t(r.Sheet) >= f.Sheets.size()) continue;
        // One validation for each sheet and name, copied from the definition at the first run.
        // Later runs of the pair only add their ranges, so the formulas are moved once.
        auto [at, added] = placed.try_emplace({r.Sheet, r.Name}, it->second.first);
        if (added) {
            order.emplace_back(r.Sheet, r.Name);
            // Written as seen from its first cell.
            const int32_t dc = r.Cells.Left - it->second.second.first, dr = r.Cells.Top - it->second.second.second;
            for (std::string* x : {&at->second.Formula1, &at->second.Formula2})
                if (!x->empty() && (dc || dr)) *x = formula::FormulaCopiedBy(*x, dc, dr);
        }
        at->second.Ranges.push_back(r.Cells);
    }
    for (const auto& key : order) {
        DataValidation& v = placed[key];
        if (v.Type.empty() && !v.ShowPrompt) continue;  // no rule and nothing said
        detail::Sheet(f.Book, f.Sheets[size_t(key.first)]->Index).Validations.List.push_back(std::move(v));
    }
}

namespace {

// The formula kept in a file's element, "=" left out, newer functions with
// their prefixes.
std::string FormulaXml(const std::string& f) {
    // The converter takes a formula with its "=", which the model leaves out and the file's
    // elements must not have.
    std::string x = FormulaForXlsx("=" + f);
    return Escaped(std::string_view(x).substr(x.empty() || x[0] != '=' ? 0 : 1));
}

} // namespace

namespace {

// `names` are the columns' final names as WriteTableParts settled them, one for each column of the
// range, and t.Columns must be at least as long, since both are read by the same index. The id has
// to be unique in the whole book.
std::string TablePartXml(const SheetTable& t, size_t id, const std::vector<std::string>& names) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"" +
                    std::to_string(id) + "\" name=\"" + Escaped(t.Name) + "\" displayName=\"" + Escaped(t.Name) +
                    "\" ref=\"" + RangeText(t.Range) + "\"";
    if (t.HeaderRows == 0) x += " headerRowCount=\"0\"";
    x += t.TotalsRows ? " totalsRowCount=\"1\"" : " totalsRowShown=\"0\"";
    x += ">";
    // The filter's buttons sit in the header row, so none is written without one. The totals row
    // stays outside the filter: A1:D10 with totals gives A1:D9.
    if (t.AutoFilter && t.HeaderRows) {
        CellRange f = t.Range;
        f.Bottom -= t.TotalsRows;
        x += "<autoFilter ref=\"" + RangeText(f) + "\"/>";
    }
    x += "<tableColumns count=\"" + std::to_string(names.size()) + "\">";
    for (size_t i = 0; i < names.size(); ++i) {
        const TableColumn& c = t.Columns[i];
        x += "<tableColumn id=\"" + std::to_string(i + 1) + "\" name=\"" + Escaped(names[i]) + "\"";
        // A custom total means nothing without its formula, so the function is then left out
        // together with it. Functions and labels are also left out when the table shows no totals
        // row, even if the model still holds them.
        const bool custom = c.TotalsFunction == "custom" && !c.TotalsFormula.empty();
        if (t.TotalsRows && !c.TotalsFunction.empty() && c.TotalsFunction != "none" &&
            (c.TotalsFunction != "custom" || custom))
            x += " totalsRowFunction=\"" + Escaped(c.TotalsFunction) + "\"";
        if (t.TotalsRows && !c.TotalsLabel.empty()) x += " totalsRowLabel=\"" + Escaped(c.TotalsLabel) + "\"";
        std::string inner;
        // The order is the file format's: a column's own formula comes before its total's.
        if (!c.Formula.empty()) inner += "<calculatedColumnFormula>" + FormulaXml(c.Formula) + "</calculatedColumnFormula>";
        if (t.TotalsRows && custom) inner += "<totalsRowFormula>" + FormulaXml(c.TotalsFormula) + "</totalsRowFormula>";
        x += inner.empty() ? "/>" : ">" + inner + "</tableColumn>";
    }
    x += "</tableColumns>";
    if (!t.StyleName.empty()) {
        const auto flag = [](bool b) { return b ? "1" : "0"; };
        x += "<tableStyleInfo name=\"" + Escaped(t.StyleName) + "\" showFirstColumn=\"" + flag(t.FirstColumn) +
             "\" showLastColumn=\"" + flag(t.LastColumn) + "\" showRowStripes=\"" + flag(t.RowStripes) +
             "\" showColumnStripes=\"" + flag(t.ColumnStripes) + "\"/>";
    }
    return x + "</table>";
}

std::string ValidationsXml(const SheetValidations& list) {
    std::string x = "<dataValidations count=\"" + std::to_string(list.List.size()) + "\">";
    for (const DataValidation& v : list.List) {
        std::string sqref;
        // All ranges go into one attribute, separated by spaces: "A1:A5 C1".
        for (const CellRange& r : v.Ranges) sqref += (sqref.empty() ? "" : " ") + RangeText(r);
        x += "<dataValidation";
        // Attributes are left out where the value is the format's default: no type, the style
        // "stop", the operator "between", and flags that are off.
        if (!v.Type.empty()) x += " type=\"" + Escaped(v.Type) + "\"";
        if (!v.ErrorStyle.empty() && v.ErrorStyle != "stop") x += " errorStyle=\"" + Escaped(v.ErrorStyle) + "\"";
        if (!v.Operator.empty() && v.Operator != "between") x += " operator=\"" + Escaped(v.Operator) + "\"";
        if (v.AllowBlank) x += " allowBlank=\"1\"";
        // The file's flag is the reverse of the model's: it is written when the arrow is hidden,
        // as ReadXlsxValidations reads it.
        if (!v.InCellDropDown) x += " showDropDown=\"1\"";
        if (v.ShowPrompt) x += " showInputMessage=\"1\"";
        if (v.ShowError) x += " showErrorMessage=\"1\"";
        if (!v.ErrorTitle.empty()) x += " errorTitle=\"" + Escaped(v.ErrorTitle) + "\"";
        if (!v.Error.empty()) x += " error=\"" + Escaped(v.Error) + "\"";
        if (!v.PromptTitle.empty()) x += " promptTitle=\"" + Escaped(v.PromptTitle) + "\"";
        if (!v.Prompt.empty()) x += " prompt=\"" + Escaped(v.Prompt) + "\"";
        x += " sqref=\"" + sqref + "\">";
        if (!v.Formula1.empty()) x += "<formula1>" + FormulaXml(v.Formula1) + "</formula1>";
        if (!v.Formula2.empty()) x += "<formula2>" + FormulaXml(v.Formula2) + "</formula2>";
        x += "</dataValidation>";
    }
    return x + "</dataValidations>";
}

size_t FirstOf(const std::string& xml, std::initializer_list<const char*> tags) {
    size_t at = std::string::npos;
    // A tag not found gives npos, the largest value there is, so it loses to any tag that is
    // present. Only when none is found is the result npos.
    for (const char* t : tags) at = std::min(at, xml.find(t));
    return at;
}

} // namespace

std::string TableLeftOutReason(const SheetTable& t, std::set<std::string>& taken) {
    if (!ValidTableName(t.Name)) return "its name is not one a table can have in an .xlsx";
    // Asking has an effect: the name is noted in `taken`, so a table must be asked about once for
    // each set. Names are unique in the whole book, so one set has to serve all sheets. The name
    // is taken before the range is tested, so a table refused for its range still blocks a later
    // one of the same name.
    if (!taken.insert(formula::SheetNameKey(t.Name)).second) return "another table has its name";
    if (t.Range.Right >= kSheetColumns || t.Range.Bottom >= kSheetRows) return "it reaches past the sheet's end";
    return {};
}

std::vector<std::string> TablesLeftOut(const std::vector<const SheetData*>& sheets) {
    std::vector<std::string> lines;
    // Starts from an empty set and walks the sheets and tables in the same order as
    // WriteTableParts, so both refuse the same tables for the same list of sheets.
    std::set<std::string> taken;
    for (const SheetData* s : sheets)
        for (const SheetTable& t : s->Tables.List)
            if (const std::string why = TableLeftOutReason(t, taken); !why.empty())
                lines.push_back("The table \"" + t.Name + "\" on sheet \"" + s->Name + "\" is saved as plain cells: " + why + ".");
    return lines;
}

bool WriteTableParts(ArchiveEdit& archive, const std::vector<const SheetData*>& sheets, std::string& error) {
    bool any = false;
    // A book without tables or validations leaves the archive untouched and can't fail here.
    for (const SheetData* s : sheets) any = any || !s->Tables.Empty() || !s->Validations.Empty();
    if (!any) return true;
    const auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    // This pointer is used again at the end, after parts have been added, so adding parts must
    // leave those already there in place. A failure further down leaves the changes made so far in
    // the archive, which is then not fit to be kept.
    std::string* types = archive.Part("[Content_Types].xml");
    if (!types) return fail("cannot read back the written content types");
    std::string overrides;
    size_t tableId = 0;
    std::set<std::string> taken;  // the tables' names, as names compare
    for (size_t i = 0; i < sheets.size(); ++i) {
        const SheetData& s = *sheets[i];
        if (s.Tables.Empty() && s.Validations.Empty()) continue;
        // The part is found by the sheet's place in the list, counted from 1, so `sheets` must be
        // in the order in which the book was written.
        const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        std::string* part = archive.Part(name);
        if (!part) return fail("cannot read back the written sheet " + name);
        std::string& xml = *part;
        if (!s.Validations.Empty()) {
            // The format fixes the order of a sheet's elements. These are elements that come after
            // the validations, and the text goes before the first of them that is present; the
            // closing tag serves when there are none.
            const size_t at = FirstOf(xml, {"<hyperlinks", "<printOptions", "<pageMargins", "<pageSetup", "<headerFooter",
                                            "<rowBreaks", "<colBreaks", "<drawing", "<legacyDrawing", "<tableParts",
                                            "<extLst", "</worksheet>"});
            if (at == std::string::npos) return fail("the written sheet " + name + " has no end");
            xml.insert(at, ValidationsXml(s.Validations));
        }
        std::string relations, tableParts;
        size_t written = 0;
        for (const SheetTable& t : s.Tables.List) {
            if (!TableLeftOutReason(t, taken).empty()) continue;
            // The columns as the header cells name them (a reader takes the
            // cells' texts), each once; the model's names where a cell is empty.
            std::vector<std::string> names;
            std::set<std::string> seen;
            for (int32_t c = t.Range.Left; c <= t.Range.Right; ++c) {
                const size_t k = size_t(c - t.Range.Left);
                // The header cell comes first, then the model's name, then the position. The
                // model's name may be out of date once the cell has been edited.
                std::string n = t.HeaderRows ? HeaderText(s, c, t.Range.Top) : std::string();
                if (n.empty() && k < t.Columns.size()) n = t.Columns[k].Name;
                if (n.empty()) n = "Column" + std::to_string(k + 1);
                const std::string base = n;
                // The test itself notes the name, so the one that passes is already taken for the
                // columns after it. Numbers are put on the unchanged base: three columns "Qty"
                // become "Qty", "Qty2" and "Qty3", not "Qty23".
                for (int more = 2; !seen.insert(formula::SheetNameKey(n)).second; ++more) n = base + std::to_string(more);
                names.push_back(std::move(n));
            }
            SheetTable shown = t;
            // The model may hold fewer columns than the range is wide; TablePartXml reads one for
            // each name.
            shown.Columns.resize(names.size());
            // The first numbers the tables through the whole book, for part names and ids; the
            // second starts again on each sheet, whose relations have ids of their own.
            ++tableId, ++written;
            const std::string part = "tables/table" + std::to_string(tableId) + ".xml";
            archive.Add("xl/" + part, TablePartXml(shown, tableId, names));
            const std::string rid = "rIdTable" + std::to_string(written);
            // The target counts from the sheet's folder, "xl/worksheets/", hence the step up; the
            // content type names the same part from the root with a leading slash.
            relations += "<Relationship Id=\"" + rid +
                         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/table\" "
                         "Target=\"../" + part + "\"/>";
            tableParts += "<tablePart r:id=\"" + rid + "\"/>";
            overrides += "<Override PartName=\"/xl/" + part +
                         "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml\"/>";
        }
        if (written) {
            // The list of tables comes near the end of a sheet, with only the extensions after it.
            // Inserting it after the validations keeps the two in the format's order.
            const size_t at = FirstOf(xml, {"<extLst", "</worksheet>"});
            if (at == std::string::npos) return fail("the written sheet " + name + " has no end");
            xml.insert(at, "<tableParts count=\"" + std::to_string(written) + "\">" + tableParts + "</tableParts>");
            // The list just inserted uses the prefix "r:", and without its declaration the sheet
            // would not be well-formed for a reader that knows namespaces.
            if (xml.find("xmlns:r=") == std::string::npos) return fail("the written sheet " + name + " names no relations");
            const std::string relsName = "xl/worksheets/_rels/sheet" + std::to_string(i + 1) + ".xml.rels";
            // The sheet may already have relations, whose entries must stay, so the new ones are
            // put before the closing tag. Otherwise the part is made new.
            if (std::string* rels = archive.Part(relsName)) {
                const size_t end = rels->rfind("</Relationships>");
                if (end == std::string::npos) return fail("the written relations " + relsName + " have no end");
                rels->insert(end, relations);
            } else {
                archive.Add(relsName, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                                          relations + "</Relationships>");
            }
        }
    }
    // Empty when only validations were written or every table was refused. Each new table part
    // needs its content type, or readers would not know it as a table.
    if (!overrides.empty()) {
        const size_t end = types->rfind("</Types>");
        if (end == std::string::npos) return fail("the written content types have no end");
        types->insert(end, overrides);
    }
    return true;
}

} // namespace platform::sheet::files
