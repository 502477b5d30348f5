#include "platform/sheet/files/OdsCells.h"
#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/OrcusImport.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace platform::sheet::files {

namespace {

std::atomic<bool> ThroughOrcus{false};

// One tag of the content as the walk meets it: its name, its attributes'
// text, where it stands.
struct Tag {
    std::string_view Name, Attrs;
    size_t Begin = 0, End = 0;  // '<' and past '>'
    bool Closing = false, Empty = false;
};

[[noreturn]] void Damaged(const std::string& content, size_t at, const char* what) {
    size_t line = 1, lineStart = 0;
    for (size_t i = content.find('\n'); i != std::string::npos && i < at; i = content.find('\n', i + 1))
        ++line, lineStart = i + 1;
    throw std::runtime_error("format error in content.xml at line " + std::to_string(line) + ", column " +
                             std::to_string(at - lineStart + 1) + ": " + what);
}

// Walks the content's tags and texts in order: `tag(const Tag&)` for each
// start, empty and end tag, `text(std::string_view raw)` for the text
// between them (as written, its references not yet read). End tags are
// checked against the start tags they close.
template <class OnTag, class OnText>
void Walk(const std::string& content, OnTag&& tag, OnText&& text) {
    std::vector<std::string_view> open;
    const size_t n = content.size();
    size_t i = 0;
    while (i < n) {
        const size_t lt = content.find('<', i);
        if (lt != i) text(std::string_view(content.data() + i, (lt == std::string::npos ? n : lt) - i));
        if (lt == std::string::npos) break;
        const std::string_view rest(content.data() + lt, n - lt);
        if (rest.rfind("<?", 0) == 0 || rest.rfind("<!--", 0) == 0) {
            const size_t end = content.find(rest[1] == '?' ? "?>" : "-->", lt + 2);
            if (end == std::string::npos) Damaged(content, lt, "a declaration or comment is not closed");
            i = end + (rest[1] == '?' ? 2 : 3);
            continue;
        }
        if (rest.rfind("<![CDATA[", 0) == 0) {
            const size_t end = content.find("]]>", lt + 9);
            if (end == std::string::npos) Damaged(content, lt, "a text section is not closed");
            text(std::string_view(content.data() + lt, end + 3 - lt));
            i = end + 3;
            continue;
        }
        if (rest.rfind("<!", 0) == 0) {
            const size_t end = content.find('>', lt);
            if (end == std::string::npos) Damaged(content, lt, "a declaration is not closed");
            i = end + 1;
            continue;
        }
        Tag t;
        t.Begin = lt;
        t.Closing = rest.size() > 1 && rest[1] == '/';
        size_t k = lt + 1 + t.Closing;
        const size_t nameFrom = k;
        while (k < n && content[k] != '>' && content[k] != '/' && content[k] != ' ' && content[k] != '\t' &&
               content[k] != '\n' && content[k] != '\r')
            ++k;
        t.Name = std::string_view(content.data() + nameFrom, k - nameFrom);
        if (t.Name.empty()) Damaged(content, lt, "a tag has no name");
        const size_t attrsFrom = k;
        // To the tag's end, past quoted values (which may hold '>').
        char quote = 0;
        for (; k < n; ++k) {
            const char c = content[k];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (k >= n) Damaged(content, lt, "a tag is not closed");
        t.Empty = !t.Closing && content[k - 1] == '/';
        t.Attrs = std::string_view(content.data() + attrsFrom, k - attrsFrom - (t.Empty ? 1 : 0));
        t.End = k + 1;
        if (t.Closing) {
            if (open.empty() || open.back() != t.Name) Damaged(content, lt, "an end tag closes no element of its name");
            open.pop_back();
        } else if (!t.Empty) {
            open.push_back(t.Name);
        }
        tag(t);
        i = t.End;
    }
    if (!open.empty()) Damaged(content, n, "the content ends inside an element");
}

// Each attribute of a tag's text: `each(name, raw value)`.
template <class Each>
void EachAttr(std::string_view a, Each&& each) {
    size_t k = 0;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (k < a.size()) {
        while (k < a.size() && space(a[k])) ++k;
        const size_t from = k;
        while (k < a.size() && a[k] != '=' && !space(a[k])) ++k;
        const std::string_view name = a.substr(from, k - from);
        while (k < a.size() && space(a[k])) ++k;
        if (k >= a.size() || a[k] != '=') return;
        ++k;
        while (k < a.size() && space(a[k])) ++k;
        if (k >= a.size() || (a[k] != '"' && a[k] != '\'')) return;
        const char q = a[k++];
        const size_t v = k;
        while (k < a.size() && a[k] != q) ++k;
        if (k >= a.size()) return;
        each(name, a.substr(v, k - v));
        ++k;
    }
}

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F)),
            out += char(0x80 | (c & 0x3F));
    }
}

// Text as written, its references read (a text section as it stands).
void AppendDecoded(std::string& out, std::string_view raw) {
    if (raw.rfind("<![CDATA[", 0) == 0) {
        out.append(raw.substr(9, raw.size() - 12));
        return;
    }
    size_t from = 0;
    for (size_t amp; (amp = raw.find('&', from)) != std::string_view::npos;) {
        out.append(raw.substr(from, amp - from));
        const size_t semi = raw.find(';', amp);
        if (semi == std::string_view::npos || semi - amp > 12) {
            out += '&';
            from = amp + 1;
            continue;
        }
        const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            // Those naming no character are refused before the walk.
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            uint32_t code = 0;
            for (size_t i = hex ? 2 : 1; i < ref.size(); ++i) {
                const char c = ref[i];
                const int d = c >= '0' && c <= '9' ? c - '0'
                              : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                               : -1;
                if (d < 0 || code > 0x10FFFF) {
                    code = 0x110000;
                    break;
                }
                code = code * (hex ? 16 : 10) + uint32_t(d);
            }
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) out.append(raw.substr(amp, semi + 1 - amp));
            else AppendUtf8(out, code);
        } else {
            out.append(raw.substr(amp, semi + 1 - amp));
        }
        from = semi + 1;
    }
    out.append(raw.substr(from));
}

std::string Decoded(std::string_view raw) {
    if (raw.find('&') == std::string_view::npos) return std::string(raw);
    std::string out;
    AppendDecoded(out, raw);
    return out;
}

// A count as liborcus reads it: a sign, the digits, what follows ignored.
long ToLong(std::string_view s) {
    size_t i = 0;
    const bool minus = !s.empty() && s[0] == '-';
    i += minus;
    long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v > (1L << 40) ? v : v * 10 + (s[i] - '0');
    return minus ? -v : v;
}

int ToInt(std::string_view s) { return int(ToLong(s)); }

// A date value ("2024-03-01" or "2024-03-01T10:30:00.5") in its parts,
// as liborcus reads one: a malformed one gives what was read before the
// fault (month 0: no date).
struct DateParts {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
    double Second = 0;
};

DateParts ReadDate(std::string_view s) {
    DateParts d;
    int dashes = 0, ts = 0, colons = 0;
    size_t digitFrom = std::string_view::npos, digitLen = 0;
    const auto digits = [&] { return s.substr(digitFrom, digitLen); };
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '-') {
            if (ts || colons || digitFrom == std::string_view::npos) return d;
            ++dashes;
            if (dashes == 1) d.Year = ToInt(digits());
            else if (dashes == 2) d.Month = ToInt(digits());
            else return d;
            digitFrom = std::string_view::npos, digitLen = 0;
        } else if (c == 'T') {
            if (ts || dashes != 2 || digitFrom == std::string_view::npos) return d;
            ++ts;
            d.Day = ToInt(digits());
            digitFrom = std::string_view::npos, digitLen = 0;
        } else if (c == ':') {
            if (!ts || digitFrom == std::string_view::npos) return d;
            ++colons;
            if (colons == 1) d.Hour = ToInt(digits());
            else if (colons == 2) d.Minute = ToInt(digits());
            else return d;
            digitFrom = std::string_view::npos, digitLen = 0;
        } else if (digitFrom == std::string_view::npos) {
            digitFrom = i, digitLen = 1;
        } else {
            ++digitLen;
        }
    }
    if (digitFrom == std::string_view::npos) return d;
    if (colons == 2) d.Second = std::strtod(std::string(digits()).c_str(), nullptr);
    else if (dashes == 2 && !ts) d.Day = ToInt(digits());
    return d;
}

// Where the walk stands in the content: inside a part liborcus reads
// elsewhere (the automatic styles, the links' tables), inside one of the
// book's tables (`Sheet`), inside a paragraph.
struct Place {
    size_t Depth = 0;            // elements open
    size_t Elsewhere = 0;        // depth of the part read elsewhere, or 0
    size_t TableDepth = 0;       // depth of the book's table, or 0
    int Sheet = -1, Sheets = 0;  // the table's sheet, the tables met
    size_t SpreadsheetDepth = 0;
    // Before the tag's own step: whether it opens a table of the book.
    bool Track(const Tag& t) {
        bool sheetStart = false;
        if (t.Closing) {
            if (Elsewhere && Depth == Elsewhere) Elsewhere = 0;
            else if (TableDepth && Depth == TableDepth) TableDepth = 0, Sheet = -1;
            else if (SpreadsheetDepth && Depth == SpreadsheetDepth) SpreadsheetDepth = 0;
            --Depth;
            return false;
        }
        const size_t depth = Depth + 1;
        if (!Elsewhere) {
            if (t.Name == "office:automatic-styles" || t.Name == "table:dde-links") {
                if (!t.Empty) Elsewhere = depth;
            } else if (t.Name == "office:spreadsheet") {
                if (!t.Empty) SpreadsheetDepth = depth;
            } else if (t.Name == "table:table" && SpreadsheetDepth && depth == SpreadsheetDepth + 1) {
                sheetStart = true;
                Sheet = Sheets++;
                if (!t.Empty) TableDepth = depth;
                else Sheet = -1;
            }
        }
        if (!t.Empty) Depth = depth;
        return sheetStart;
    }
    bool InSheet() const { return !Elsewhere && TableDepth; }
};

} // namespace

bool OdsCellsThroughOrcus() { return ThroughOrcus.load(); }
void SetOdsCellsThroughOrcus(bool orcus) { ThroughOrcus.store(orcus); }

std::string OdsContentWithoutCells(const std::string& content, OdsCellStyles& styles) {
    std::string out;
    out.reserve(content.size() / 16);
    size_t copied = 0;  // content before this is in `out` or left out
    size_t probesAt = std::string::npos;
    Place at;
    size_t rowDepth = 0;  // depth of the row left out, or 0
    std::unordered_map<std::string_view, size_t> seen;
    Walk(
        content,
        [&](const Tag& t) {
            const bool sheetStart = at.Track(t);
            if (sheetStart && !t.Empty && probesAt == std::string::npos) {
                out.append(content, copied, t.End - copied);
                copied = t.End;
                probesAt = out.size();
            }
            if (rowDepth) {
                if (t.Closing && at.Depth + 1 == rowDepth) {
                    rowDepth = 0;
                    copied = t.End;
                } else if (!t.Closing && t.Name == "table:table-cell") {
                    EachAttr(t.Attrs, [&](std::string_view name, std::string_view value) {
                        if (name == "table:style-name" && !value.empty() && seen.emplace(value, seen.size()).second)
                            styles.Names.emplace_back(value);
                    });
                }
                return;
            }
            if (!t.Closing && t.Name == "table:table-row" && at.InSheet()) {
                out.append(content, copied, t.Begin - copied);
                copied = t.End;
                if (!t.Empty) rowDepth = at.Depth;
            }
        },
        [](std::string_view) {});
    out.append(content, copied, std::string::npos);
    if (probesAt != std::string::npos && !styles.Names.empty()) {
        std::string probes;
        for (size_t i = 0; i < styles.Names.size(); ++i) {
            if (i % OdsCellStyles::kProbesARow == 0) probes += "<table:table-row>";
            const std::string& name = styles.Names[i];
            const char q = name.find('"') == std::string::npos ? '"' : '\'';
            probes += "<table:table-cell table:style-name=";
            probes += q;
            probes += name;
            probes += q;
            probes += "/>";
            if (i % OdsCellStyles::kProbesARow == OdsCellStyles::kProbesARow - 1 || i + 1 == styles.Names.size())
                probes += "</table:table-row>";
        }
        out.insert(probesAt, probes);
    }
    return out;
}

namespace {

enum class ValueType { Unknown, Float, String, Date };

// A place past the sheet's end (or before its start) stays outside it,
// however far it is, for the sheet to refuse.
os::row_t RowAt(int64_t r) { return os::row_t(std::clamp<int64_t>(r, -1, kMaxRows)); }
os::col_t ColAt(int64_t c) { return os::col_t(std::clamp<int64_t>(c, -1, kMaxCols)); }

// The cell being read, as its start tag gives it.
struct CellAttrs {
    std::string_view Style;
    long Repeated = 1;
    std::string Formula;
    bool HasFormula = false;
    ValueType Type = ValueType::Unknown;
    double Value = 0;
    std::string_view DateValue;
};

// A formula as written ("of:=SUM(...)"): the text after the "=" when its
// grammar's prefix (letters, at most four) and the "=" are there.
bool FormulaText(std::string_view s, std::string& out) {
    size_t prefix = 0;
    for (size_t i = 0; i < s.size() && i < 5; ++i) {
        if (s[i] == ':') {
            prefix = i;
            break;
        }
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) break;
    }
    if (!prefix) return false;
    s.remove_prefix(prefix + 1);
    if (s.empty() || s[0] != '=') return false;
    s.remove_prefix(1);
    out.clear();
    if (s.find('&') == std::string_view::npos) out.assign(s);
    else AppendDecoded(out, s);
    return !out.empty();
}

} // namespace

void ReadOdsCells(Factory& f, const std::string& content, const OdsCellStyles& styles) {
    std::unordered_map<std::string_view, size_t> xfOf;  // style name as written -> format
    for (size_t i = 0; i < styles.Names.size(); ++i)
        if (auto it = styles.Xf.find(i); it != styles.Xf.end()) xfOf.emplace(styles.Names[i], it->second);
    Place at;
    Sheet* sheet = nullptr;
    int64_t row = 0, col = 0, rowRepeat = 1;
    CellAttrs cell;
    bool inCell = false;
    size_t paraDepth = 0;
    size_t noteDepth = 0;  // depth of the cell's note being read, or 0
    std::string para, lastPara;
    bool hasContent = false;
    size_t paraIndex = SIZE_MAX;  // the last paragraph's shared text, once made
    std::string_view lastStyle;
    const size_t* lastXf = nullptr;

    const auto pushValue = [&](int64_t c) {
        // What lies past the sheet's last row or column is left out, and
        // said (repeats written otherwise than the bound counts expect).
        if ((cell.HasFormula || cell.Type != ValueType::Unknown) && sheet->Outside(RowAt(row), ColAt(c))) return;
        if (cell.HasFormula) {
            auto* form = static_cast<Formula*>(sheet->get_formula());
            form->set_position(RowAt(row), ColAt(c));
            form->set_formula(os::formula_grammar_t::ods, cell.Formula);
            if (cell.Type == ValueType::Float) form->set_result_value(cell.Value);
            form->commit();
            return;
        }
        switch (cell.Type) {
        case ValueType::Float: sheet->set_value(RowAt(row), ColAt(c), cell.Value); break;
        case ValueType::String:
            if (hasContent) {
                if (paraIndex == SIZE_MAX) paraIndex = f.Strings.append(lastPara);
                sheet->set_string(RowAt(row), ColAt(c), paraIndex);
            }
            break;
        case ValueType::Date: {
            const DateParts d = ReadDate(cell.DateValue);
            sheet->set_date_time(RowAt(row), ColAt(c), d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second);
            break;
        }
        case ValueType::Unknown: break;
        }
    };
    const auto endCell = [&] {
        inCell = false;
        if (!sheet) return;
        if (!cell.Style.empty()) {
            if (cell.Style != lastStyle) {
                auto it = xfOf.find(cell.Style);
                lastXf = it == xfOf.end() ? nullptr : &it->second;
                lastStyle = cell.Style;
            }
            if (lastXf && row < kMaxRows)
                for (int64_t off = 0; off < cell.Repeated && col + off < kMaxCols; ++off)
                    sheet->set_format(RowAt(row), ColAt(col + off), *lastXf);
        }
        pushValue(col);
        ++col;
        if (cell.Repeated > 1) {
            // Past the sheet's last column nothing is made: one more is
            // left out, as a cell there is.
            const int64_t upper = std::min<int64_t>(col + cell.Repeated - 2, kMaxCols);
            for (; col <= upper; ++col) pushValue(col);
        }
        hasContent = false;
    };

    Walk(
        content,
        [&](const Tag& t) {
            if (paraDepth) {
                if (!t.Closing) {
                    paraDepth += !t.Empty;
                } else if (--paraDepth == 0 && !noteDepth) {
                    lastPara.swap(para);
                    hasContent = !lastPara.empty();
                    paraIndex = SIZE_MAX;
                }
                at.Track(t);
                return;
            }
            if (t.Closing && noteDepth == at.Depth) noteDepth = 0;
            const bool sheetStart = at.Track(t);
            if (sheetStart) {
                const size_t i = size_t(at.Sheet < 0 ? at.Sheets - 1 : at.Sheet);
                if (i >= f.Sheets.size()) throw std::runtime_error("the content's tables are not the book's sheets");
                sheet = t.Empty ? nullptr : f.Sheets[i].get();
                row = col = 0;
                return;
            }
            if (t.Closing) {
                if (!at.InSheet() && t.Name == "table:table") sheet = nullptr;
                if (t.Name == "table:table-cell" && inCell) endCell();
                else if (t.Name == "table:table-row" && at.InSheet()) row += rowRepeat;
                return;
            }
            if (at.Elsewhere) return;
            if (t.Name == "office:annotation" && inCell && !t.Empty && !noteDepth) {
                noteDepth = at.Depth;
                return;
            }
            if (t.Name == "text:p") {
                para.clear();
                if (noteDepth) {
                    if (!t.Empty) paraDepth = 1;
                } else if (t.Empty) {
                    lastPara.clear();
                    hasContent = false;
                    paraIndex = SIZE_MAX;
                } else {
                    paraDepth = 1;
                }
                return;
            }
            if (!at.InSheet() || !sheet) return;
            if (t.Name == "table:table-row") {
                col = 0;
                rowRepeat = 1;
                EachAttr(t.Attrs, [&](std::string_view name, std::string_view value) {
                    if (name == "table:number-rows-repeated") rowRepeat = ToLong(value);
                });
                if (t.Empty) row += rowRepeat;
            } else if (t.Name == "table:table-cell") {
                // Only the cell's own paragraphs give its text (liborcus
                // took the last met, one before the cell or in its note).
                hasContent = false;
                cell.Style = {};
                cell.Repeated = 1;
                cell.HasFormula = false;
                cell.Type = ValueType::Unknown;
                cell.Value = 0;
                cell.DateValue = {};
                EachAttr(t.Attrs, [&](std::string_view name, std::string_view value) {
                    if (value.empty()) return;
                    if (name == "table:style-name") {
                        cell.Style = value;
                    } else if (name == "table:number-columns-repeated") {
                        cell.Repeated = ToLong(value);
                    } else if (name == "table:formula") {
                        const std::string text = Decoded(value);
                        cell.HasFormula = FormulaText(text, cell.Formula);
                    } else if (name == "office:value") {
                        const std::string text = Decoded(value);
                        char* end = nullptr;
                        const double v = std::strtod(text.c_str(), &end);
                        if (end == text.c_str() + text.size()) cell.Value = v;
                    } else if (name == "office:value-type") {
                        cell.Type = value == "float"    ? ValueType::Float
                                    : value == "string" ? ValueType::String
                                    : value == "date"   ? ValueType::Date
                                                        : ValueType::Unknown;
                    } else if (name == "office:date-value") {
                        cell.DateValue = value;
                    }
                });
                inCell = true;
                if (t.Empty) endCell();
            }
        },
        [&](std::string_view raw) {
            if (paraDepth) AppendDecoded(para, raw);
        });
}

} // namespace platform::sheet::files
