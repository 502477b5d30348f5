// The .xlsx reader: what of an .xlsx is read here rather than by liborcus
// (the sheets' cells, in one pass of our own) and what is repaired in the
// archive before liborcus reads the rest (parts named by absolute paths,
// inline strings).
#include "platform/sheet/files/XlsxReader.h"
#include "platform/core/CodePage.h"
#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/OrcusImport.h"
#include "platform/sheet/formula/FormulaThreadCount.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform::sheet::files {

namespace {

// Inline strings (t="inlineStr") become shared strings numbered from
// `next`; their texts (still escaped) are appended to `shared`. One pass
// over the text: the end of a cell is looked for only for an inline string,
// and the one found serves every tag before it.
std::string InlineToShared(const std::string& xml, size_t& next, std::string& shared) {
    std::string out;
    out.reserve(xml.size());
    size_t pos = 0, close = 0;
    bool closeFound = false;
    for (size_t c; (c = xml.find("<c ", pos)) != std::string::npos;) {
        size_t tagEnd = xml.find('>', c);
        if (tagEnd == std::string::npos) break;
        std::string tag = xml.substr(c, tagEnd - c + 1);
        size_t t = tag.find("t=\"inlineStr\"");
        if (t != std::string::npos && tag[tag.size() - 2] != '/' && (!closeFound || close < tagEnd)) {
            close = xml.find("</c>", tagEnd);
            closeFound = true;
        }
        if (t == std::string::npos || tag[tag.size() - 2] == '/' || close == std::string::npos) {
            out.append(xml, pos, tagEnd + 1 - pos);
            pos = tagEnd + 1;
            continue;
        }
        std::string inner = xml.substr(tagEnd + 1, close - tagEnd - 1);
        std::string text;
        for (size_t k = 0; (k = inner.find("<t", k)) != std::string::npos;) {
            if (k + 2 < inner.size() && inner[k + 2] != '>' && inner[k + 2] != ' ') {
                k += 2;
                continue;
            }
            size_t b = inner.find('>', k);
            size_t e = b == std::string::npos ? b : inner.find("</t>", b);
            if (e == std::string::npos) break;
            text.append(inner, b + 1, e - b - 1);
            k = e + 4;
        }
        out.append(xml, pos, c - pos);
        if (text.empty()) {
            // An empty text is an empty cell (as our own pass reads it). The
            // library keeps the letters of the text before for a shared
            // string with no letters, so none is written: the cell keeps its
            // style alone.
            tag.erase(t, 13);
            out += tag + "</c>";
            pos = close + 4;
            continue;
        }
        tag.replace(t, 13, "t=\"s\"");
        out += tag + "<v>" + std::to_string(next++) + "</v></c>";
        shared += "<si><t xml:space=\"preserve\">" + text + "</t></si>";
        pos = close + 4;
    }
    out.append(xml, pos, std::string::npos);
    return out;
}

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
    return n;
}

} // namespace

// `changed`: whether each entry was written anew (one more for an entry added).
void RepairForOrcus(std::vector<std::pair<std::string, std::string>>& entries, std::vector<bool>& changed) {
    std::string* sst = nullptr;
    std::string* rels = nullptr;
    std::string* types = nullptr;
    changed.assign(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].first;
        std::string& data = entries[i].second;
        if (name == "xl/sharedStrings.xml") sst = &data, changed[i] = true;
        if (name == "xl/_rels/workbook.xml.rels") rels = &data, changed[i] = true;
        if (name == "[Content_Types].xml") types = &data, changed[i] = true;
    }
    size_t next = sst ? CountOf(*sst, "<si>") + CountOf(*sst, "<si ") : 0;
    std::string added;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto& [name, data] = entries[i];
        if (name.rfind("xl/worksheets/", 0) == 0 && name.find("_rels") == std::string::npos &&
            data.find("t=\"inlineStr\"") != std::string::npos) {
            data = InlineToShared(data, next, added);
            changed[i] = true;
        }
    }
    if (rels) {
        std::string relative;
        size_t from = 0;
        for (size_t p; (p = rels->find("Target=\"/xl/", from)) != std::string::npos; from = p + 12)
            relative.append(*rels, from, p - from).append("Target=\"");
        relative.append(*rels, from, std::string::npos);
        *rels = std::move(relative);
    }
    if (!added.empty()) {
        if (sst) {
            size_t end = sst->rfind("</sst>");
            if (end != std::string::npos) sst->insert(end, added);
        } else if (rels) {
            changed.push_back(true);
            entries.emplace_back("xl/sharedStrings.xml",
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                                 "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                     added + "</sst>");
            for (auto& [name, data] : entries) {
                if (name == "xl/_rels/workbook.xml.rels") rels = &data;
                if (name == "[Content_Types].xml") types = &data;
            }
            size_t end = rels->rfind("</Relationships>");
            if (end != std::string::npos)
                rels->insert(end, "<Relationship Id=\"rIdBrakonSst\" Type=\"http://schemas.openxmlformats.org/"
                                  "officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
            if (types && (end = types->rfind("</Types>")) != std::string::npos)
                types->insert(end, "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                                   "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
        }
    }
}

namespace {

// The value of attribute `name` in the tag text (no entities: addresses,
// numbers and names of types); empty when absent.
std::string_view XmlAttr(std::string_view tag, std::string_view name) {
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const char before = at == 0 ? ' ' : tag[at - 1];
        if (before != ' ' && before != '\t' && before != '\r' && before != '\n') continue;
        size_t k = at + name.size();
        while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\t' || tag[k] == '\r' || tag[k] == '\n')) ++k;
        if (k >= tag.size() || tag[k] != '=') continue;
        ++k;
        while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\t' || tag[k] == '\r' || tag[k] == '\n')) ++k;
        if (k >= tag.size() || (tag[k] != '"' && tag[k] != '\'')) return {};
        const size_t e = tag.find(tag[k], k + 1);
        return e == std::string_view::npos ? std::string_view() : tag.substr(k + 1, e - k - 1);
    }
    return {};
}

// Whether a sheetData content holds only what SheetCellsReader reads: rows,
// cells, their formulas (no array formula or data table, which liborcus
// reads with the cells they cover), values and inline strings of plain
// text, without prefixes, comments or CDATA.
bool PlainSheetData(std::string_view d) {
    const auto delimits = [](char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    for (size_t lt = d.find('<'); lt != std::string_view::npos; lt = d.find('<', lt + 1)) {
        const bool closing = lt + 1 < d.size() && d[lt + 1] == '/';
        const size_t from = lt + 1 + (closing ? 1 : 0);
        size_t end = from;
        while (end < d.size() && d[end] >= 'a' && d[end] <= 'z') ++end;
        if (end >= d.size() || !delimits(d[end])) return false;
        const std::string_view n = d.substr(from, end - from);
        if (n != "row" && n != "c" && n != "f" && n != "v" && n != "is" && n != "t") return false;
        if (n == "f" && !closing) {
            const size_t gt = d.find('>', lt);
            if (gt == std::string_view::npos) return false;
            const std::string_view t = XmlAttr(d.substr(lt, gt - lt), "t");
            if (!t.empty() && t != "shared" && t != "normal") return false;
        }
    }
    return true;
}

// Where `what` is in `text` from `from` on (npos if nowhere): memmem walks
// a sheet's megabytes far faster than a search stopping at every '<'.
size_t FindIn(const std::string& text, std::string_view what, size_t from) {
    if (from > text.size()) return std::string::npos;
    const void* at = memmem(text.data() + from, text.size() - from, what.data(), what.size());
    return at ? size_t(static_cast<const char*>(at) - text.data()) : std::string::npos;
}

} // namespace

// Takes the cells out of every worksheet the workbook names, where the
// workbook, its relations and the sheet are of the plain form: the part
// handed on keeps all else (merges, columns) with an empty sheetData.
// None is taken unless every sheet of the workbook is a worksheet found in
// the archive, so that the places of the sheets the reader makes are those
// of the workbook's list.
std::vector<SheetCellsXml> TakeSheetCells(std::vector<std::pair<std::string, std::string>>& entries,
                                          std::vector<bool>& changed, const std::string& file,
                                          const std::vector<PackedEntry>& packed) {
    const std::string* workbook = nullptr;
    const std::string* rels = nullptr;
    std::unordered_map<std::string, size_t> byName;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first == "xl/workbook.xml") workbook = &entries[i].second;
        if (entries[i].first == "xl/_rels/workbook.xml.rels") rels = &entries[i].second;
        byName.emplace(entries[i].first, i);
    }
    if (!workbook || !rels) return {};
    // Relation id -> (type, target).
    std::unordered_map<std::string, std::pair<std::string, std::string>> targets;
    for (size_t at = rels->find("<Relationship "); at != std::string::npos; at = rels->find("<Relationship ", at + 1)) {
        const size_t gt = rels->find('>', at);
        if (gt == std::string::npos) return {};
        const std::string_view tag(rels->data() + at, gt - at);
        targets[std::string(XmlAttr(tag, "Id"))] = {std::string(XmlAttr(tag, "Type")), std::string(XmlAttr(tag, "Target"))};
    }
    std::vector<size_t> sheetEntries;
    const size_t list = workbook->find("<sheets");
    const size_t listEnd = list == std::string::npos ? list : workbook->find("</sheets>", list);
    if (listEnd == std::string::npos) return {};
    for (size_t at = workbook->find('<', list + 1); at < listEnd; at = workbook->find('<', at + 1)) {
        const size_t gt = workbook->find('>', at);
        const std::string_view tag(workbook->data() + at, gt - at);
        if (tag.substr(0, 7) != "<sheet " && tag.substr(0, 7) != "<sheet\t") return {};
        // The relation id's attribute is named by whatever prefix the file
        // gives its namespace.
        std::string_view id;
        for (size_t colon = tag.find(":id"); colon != std::string_view::npos && id.empty(); colon = tag.find(":id", colon + 1)) {
            size_t p = colon;
            while (p > 0 && tag[p - 1] != ' ' && tag[p - 1] != '\t' && tag[p - 1] != '\r' && tag[p - 1] != '\n') --p;
            id = XmlAttr(tag, tag.substr(p, colon + 3 - p));
        }
        auto rel = targets.find(std::string(id));
        if (id.empty() || rel == targets.end()) return {};
        const auto& [type, target] = rel->second;
        if (type.size() < 10 || type.compare(type.size() - 10, 10, "/worksheet") != 0) return {};
        if (target.empty() || target.find("..") != std::string::npos || target.find('&') != std::string::npos) return {};
        auto entry = byName.find(target[0] == '/' ? target.substr(1) : "xl/" + target);
        if (entry == byName.end()) return {};
        sheetEntries.push_back(entry->second);
    }
    if (sheetEntries.empty() || sheetEntries.size() > kMaxSheets) return {};
    std::vector<size_t> sorted = sheetEntries;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return {};
    // Each sheet's text is looked over, and its cells taken, on a thread of
    // its own.
    std::vector<std::optional<SheetCellsXml>> each(sheetEntries.size());
    std::vector<std::exception_ptr> failed(sheetEntries.size());
    OnThreads(sheetEntries.size(), [&](size_t k) {
        try {
            std::string& xml = entries[sheetEntries[k]].second;
            const size_t open = FindIn(xml, "<sheetData", 0);
            if (open == std::string::npos || FindIn(xml, "<sheetData", open + 1) != std::string::npos) return;
            const size_t openEnd = xml.find('>', open);
            if (openEnd == std::string::npos) return;
            if (xml[openEnd - 1] == '/') return;  // no cells
            const size_t close = FindIn(xml, "</sheetData>", openEnd);
            if (close == std::string::npos) return;
            if (!PlainSheetData(std::string_view(xml).substr(openEnd + 1, close - openEnd - 1))) return;
            SheetCellsXml cells{k, sheetEntries.size(), {}, {}, openEnd + 1, close};
            std::string part = xml.substr(0, open) + "<sheetData/>" + xml.substr(close + 12);
            const size_t i = sheetEntries[k];
            if (i < packed.size() && packed[i].Method == 8 && packed[i].From + packed[i].Size <= file.size())
                cells.Packed.assign(file, packed[i].From, size_t(packed[i].Size));
            else
                cells.Xml.swap(xml);
            xml.swap(part);
            each[k] = std::move(cells);
        } catch (...) {
            failed[k] = std::current_exception();
        }
    });
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
    std::vector<SheetCellsXml> taken;
    for (size_t k = 0; k < sheetEntries.size(); ++k)
        if (each[k]) {
            changed[sheetEntries[k]] = true;
            taken.push_back(std::move(*each[k]));
        }
    return taken;
}

namespace {

// Text content with its entities written out, in UTF-8 as the file has it;
// an unknown entity stays as written.
void AppendXmlText(std::string_view t, std::string& out) {
    for (size_t i = 0; i < t.size();) {
        const size_t amp = t.find('&', i);
        out.append(t.substr(i, amp == std::string_view::npos ? std::string_view::npos : amp - i));
        if (amp == std::string_view::npos) return;
        const size_t semi = t.find(';', amp);
        const std::string_view e = semi == std::string_view::npos ? std::string_view() : t.substr(amp + 1, semi - amp - 1);
        static const std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& [name, c] : kNamed)
            if (e == name) out += c, known = true;
        if (!known && e.size() > 1 && e[0] == '#') {
            const bool hex = e[1] == 'x' || e[1] == 'X';
            uint32_t code = 0;
            const char* from = e.data() + (hex ? 2 : 1);
            const auto [end, ec] = std::from_chars(from, e.data() + e.size(), code, hex ? 16 : 10);
            if (ec == std::errc() && end == e.data() + e.size() && code > 0 && code <= 0x10FFFF &&
                (code < 0xD800 || code > 0xDFFF)) {
                platform::AppendUtf8(out, char32_t(code));
                known = true;
            }
        }
        if (!known) {
            out += '&';
            i = amp + 1;
            continue;
        }
        i = semi + 1;
    }
}

// A whole number at the start of a text (0 where there is none), as the
// reader reads indexes and truth values.
int64_t LeadingInteger(std::string_view t) {
    int64_t v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

// A taken sheetData content (PlainSheetData) read into the sheet through
// the calls the reader makes, with the reader's rules: a row or cell
// without its number follows the one before; a cell's number must be in
// its row; a formula (its text, or a shared formula's index) makes the
// cell, otherwise its value does by the cell's type (shared string, number
// or truth value; others are not read) or its inline string (a shared
// string, as the repair for the reader makes it); then its format. Fed in
// pieces that each end where an element ends.
class SheetCellsReader {
public:
    // `inlineAt`, when given, gathers where in the sheet's string cells
    // those of inline strings are (numbered in `strings` alone).
    SheetCellsReader(Sheet& sheet, SharedStrings& strings, std::vector<size_t>* inlineAt)
        : S(sheet), Strings(strings), InlineAt(inlineAt) {}

    void Feed(std::string_view d) {
        for (size_t i = d.find('<'); i != std::string_view::npos; i = d.find('<', i)) {
            const size_t gt = Close(d, i);
            const std::string_view tag = d.substr(i + 1, gt - i - 1);
            i = gt + 1;
            if (Named(tag, "row")) {
                const std::string_view r = XmlAttr(tag, "r");
                if (!r.empty()) {
                    const int64_t n = LeadingInteger(r);
                    if (n == 0) throw std::runtime_error("row number can never be zero!");
                    Row = n - 1;
                } else {
                    ++Row;
                }
                if (Row < 0 || Row >= kMaxRows) throw std::runtime_error("cell outside the sheet");
                Col = -1;
                continue;
            }
            if (Named(tag, "c")) i = Cell(d, tag, i);
        }
    }

private:
    Sheet& S;
    SharedStrings& Strings;
    std::vector<size_t>* InlineAt;
    int64_t Row = -1, Col = -1;
    std::string Formula, Inline;

    static size_t Close(std::string_view d, size_t lt) {
        const size_t gt = d.find('>', lt);
        if (gt == std::string_view::npos) throw std::runtime_error("damaged sheet");
        return gt;
    }
    static bool Named(std::string_view tag, std::string_view name) {
        if (tag.substr(0, name.size()) != name) return false;
        if (tag.size() == name.size()) return true;
        const char c = tag[name.size()];
        return c == ' ' || c == '/' || c == '\t' || c == '\r' || c == '\n';
    }
    // The text up to `end`, from i; i moves past it.
    static std::string_view Content(std::string_view d, size_t& i, std::string_view end) {
        const size_t e = d.find(end, i);
        if (e == std::string_view::npos) throw std::runtime_error("damaged sheet");
        const std::string_view c = d.substr(i, e - i);
        i = e + end.size();
        return c;
    }

    // A cell from its tag; answers where its element ends.
    size_t Cell(std::string_view d, std::string_view tag, size_t i) {
        const std::string_view r = XmlAttr(tag, "r"), type = XmlAttr(tag, "t"), style = XmlAttr(tag, "s");
        if (!r.empty()) {
            const os::src_address_t a = RefResolver::Parse(r);
            if (a.row != Row) throw std::runtime_error("row numbers differ! (current=" + std::to_string(Row) + ")");
            Col = a.column;
        } else if (++Col >= kMaxCols) {
            throw std::runtime_error("cell outside the sheet");
        }
        bool hasFormula = false, shared = false, hasInline = false;
        int64_t sharedIndex = -1;
        std::string_view value;
        Formula.clear();
        Inline.clear();
        if (tag.back() != '/') {
            for (;;) {
                const size_t k = d.find('<', i);
                if (k == std::string_view::npos) throw std::runtime_error("damaged sheet");
                const size_t kgt = Close(d, k);
                const std::string_view inner = d.substr(k + 1, kgt - k - 1);
                i = kgt + 1;
                if (inner == "/c") break;
                const bool empty = !inner.empty() && inner.back() == '/';
                if (Named(inner, "f")) {
                    hasFormula = true;
                    Formula.clear();
                    if (!empty) AppendXmlText(Content(d, i, "</f>"), Formula);
                    shared = XmlAttr(inner, "t") == "shared";
                    const std::string_view si = XmlAttr(inner, "si");
                    sharedIndex = si.empty() ? -1 : LeadingInteger(si);
                } else if (Named(inner, "v")) {
                    value = empty ? std::string_view() : Content(d, i, "</v>");
                } else if (Named(inner, "is")) {
                    hasInline = true;
                } else if (Named(inner, "t")) {
                    // Every run of an inline string, one after the other.
                    if (!empty) AppendXmlText(Content(d, i, "</t>"), Inline);
                } else if (inner != "/is") {
                    throw std::runtime_error("damaged sheet");
                }
            }
        }
        const os::row_t rr = os::row_t(Row);
        const os::col_t cc = os::col_t(Col);
        if ((hasFormula && !Formula.empty()) || (shared && sharedIndex >= 0)) {
            os::iface::import_formula* f = S.get_formula();
            f->set_position(rr, cc);
            if (!Formula.empty()) f->set_formula(os::formula_grammar_t::xlsx, Formula);
            if (shared && sharedIndex >= 0) f->set_shared_formula_index(size_t(sharedIndex));
            // The result the file stored, by the cell's type (a number when none).
            if (!value.empty() || type == "str") {
                if (type == "str" || type == "e") {
                    Inline.clear();
                    AppendXmlText(value, Inline);
                    if (type == "e")
                        S.Form.SetResultError(Inline);
                    else
                        f->set_result_string(Inline);
                } else if (type == "b") {
                    f->set_result_bool(LeadingInteger(value) != 0);
                } else if (type.empty() || type == "n") {
                    double v = 0;
                    if (std::from_chars(value.data(), value.data() + value.size(), v).ec == std::errc())
                        f->set_result_value(v);
                }
            }
            f->commit();
        } else if (type == "inlineStr") {
            if (hasInline) {
                S.set_string(rr, cc, os::string_id_t(Strings.append(Inline)));
                if (InlineAt) InlineAt->push_back(S.StringCells.size() - 1);
            }
        } else if (!value.empty()) {
            if (type == "s") {
                S.set_string(rr, cc, os::string_id_t(LeadingInteger(value)));
            } else if (type.empty() || type == "n") {
                double v = 0;
                std::from_chars(value.data(), value.data() + value.size(), v);
                S.set_value(rr, cc, v);
            } else if (type == "b") {
                S.set_bool(rr, cc, LeadingInteger(value) != 0);
            }
        }
        if (const int64_t xf = style.empty() ? 0 : LeadingInteger(style); xf > 0) S.set_format(rr, cc, size_t(xf));
        return i;
    }
};

} // namespace

// A taken sheet's cells made: a packed part is unpacked a piece at a time,
// each piece read up to its last whole row, so that the sheet's text is
// never held whole beside its cells.
namespace {

// `keep`: the part stays, to be read again.
void ReadCells(Sheet& sheet, SharedStrings& strings, SheetCellsXml& taken, std::vector<size_t>* inlineAt, bool keep) {
    SheetCellsReader reader(sheet, strings, inlineAt);
    if (taken.Packed.empty()) {
        reader.Feed(std::string_view(taken.Xml).substr(taken.From, taken.To - taken.From));
        if (!keep) std::string().swap(taken.Xml);
        return;
    }
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("out of memory");
    struct End {
        z_stream& Z;
        ~End() { inflateEnd(&Z); }
    } end{z};
    z.next_in = reinterpret_cast<Bytef*>(taken.Packed.data());
    z.avail_in = uInt(taken.Packed.size());
    constexpr size_t kPiece = 256 * 1024;
    std::string out(kPiece, '\0'), pending;
    size_t at = 0;  // where `out` starts in the part's text
    for (int rc = Z_OK; rc != Z_STREAM_END && at < taken.To;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) throw std::runtime_error("damaged sheet");
        const size_t made = out.size() - z.avail_out;
        const size_t from = std::clamp(taken.From, at, at + made), to = std::clamp(taken.To, at, at + made);
        pending.append(out, from - at, to - from);
        at += made;
        if (made == 0 && rc != Z_STREAM_END) throw std::runtime_error("damaged sheet");
        const size_t last = pending.rfind("</row>");
        if (last != std::string::npos) {
            reader.Feed(std::string_view(pending).substr(0, last + 6));
            pending.erase(0, last + 6);
        }
    }
    if (at < taken.To) throw std::runtime_error("damaged sheet");
    reader.Feed(pending);
    if (!keep) std::string().swap(taken.Packed);
}

} // namespace

void ReadTakenCells(Sheet& sheet, SharedStrings& strings, SheetCellsXml& taken) {
    ReadCells(sheet, strings, taken, nullptr, false);
}

// Each sheet is read on a thread of its own into its own cells, with its
// inline strings in a list of its own: those are then appended to the
// book's in the order of the sheets, as one thread appends them. Where any
// sheet fails (damaged, or the cells too many), every taken sheet is read
// again on one thread, so that the error told is the one reading them in
// order meets first.
void ReadTakenSheets(Factory& f, std::vector<SheetCellsXml>& cells) {
    const size_t threads = std::min<size_t>(formula::CalculationThreads(), cells.size());
    bool side = threads > 1;
    // Only sheets of no cells yet can be emptied again to their start.
    for (const SheetCellsXml& c : cells)
        side = side && detail::Sheet(f.Book, f.Sheets[c.Sheet]->Index).Rows.empty() && f.Sheets[c.Sheet]->Shared.empty();
    if (!side) {
        for (SheetCellsXml& c : cells) ReadTakenCells(*f.Sheets[c.Sheet], f.Strings, c);
        return;
    }
    SharedBudget budget;
    std::vector<SharedStrings> strings(cells.size());
    for (SharedStrings& s : strings) s.Ooxml = true;
    std::vector<std::vector<size_t>> inlineAt(cells.size());
    std::vector<std::pair<size_t, size_t>> before;  // each sheet's formats and string cells
    for (const SheetCellsXml& c : cells) {
        Sheet& s = *f.Sheets[c.Sheet];
        before.emplace_back(s.Formats.size(), s.StringCells.size());
        s.Budget = &budget;
        s.OwnCells = s.OwnFormats = 0;
    }
    std::atomic<bool> failed{false};
    OnThreads(cells.size(), [&](size_t i) {
        if (budget.Stop.load()) return;
        try {
            ReadCells(*f.Sheets[cells[i].Sheet], strings[i], cells[i], &inlineAt[i], true);
        } catch (...) {
            failed = true;
            budget.Stop = true;
        }
    });
    size_t made = 0, formats = 0;
    for (const SheetCellsXml& c : cells) {
        Sheet& s = *f.Sheets[c.Sheet];
        s.Budget = nullptr;
        made += s.OwnCells;
        formats += s.OwnFormats;
    }
    if (failed || f.Cells + made > f.MaxCells || f.Formats + formats > kMaxCells) {
        for (size_t i = 0; i < cells.size(); ++i) {
            Sheet& s = *f.Sheets[cells[i].Sheet];
            detail::Sheet(f.Book, s.Index).Rows.clear();
            s.Shared.clear();
            s.Forms.Clear();
            s.Formats.resize(before[i].first);
            s.StringCells.resize(before[i].second);
        }
        std::vector<SharedStrings>().swap(strings);
        for (SheetCellsXml& c : cells) ReadTakenCells(*f.Sheets[c.Sheet], f.Strings, c);
        return;
    }
    f.Cells += made;
    f.Formats += formats;
    for (size_t i = 0; i < cells.size(); ++i) {
        const size_t base = f.Strings.Strings.size();
        for (const formula::StoredText& t : strings[i].Strings) f.Strings.Adopt(t);
        auto& stringCells = f.Sheets[cells[i].Sheet]->StringCells;
        for (size_t at : inlineAt[i]) std::get<2>(stringCells[at]) += base;
        std::string().swap(cells[i].Xml);
        std::string().swap(cells[i].Packed);
    }
}

} // namespace platform::sheet::files
