// What of a sheet's look the readers take from the files themselves:
// column widths, row heights and wrapped text (.xlsx and .ods), and the
// font colours of .ods cell styles. One pass over each part's tags.
#include "platform/sheet/files/SheetLook.h"
#include "platform/core/CodePage.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/FormulaDialects.h"
#include "platform/sheet/files/OrcusImport.h"
#include "platform/sheet/files/TableParts.h"
#include "platform/sheet/files/ArchiveWalk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <strings.h>
#include <unordered_map>
#include <map>
#include <tuple>
#include <type_traits>
#include <vector>


namespace platform::sheet::files {

namespace {

// The value of attribute `name` in a tag's text (no entities: numbers,
// names of styles and parts); empty when absent.
std::string_view LookAttr(std::string_view tag, std::string_view name) {
    // A hit counts if white space stands before it and '=' with a quote right after it. Looking
    // for "name" thus passes over the one inside "style:name", and "val" does not match "value".
    // The search then goes on behind the false hit.
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const char before = at == 0 ? ' ' : tag[at - 1];
        if (before != ' ' && before != '\t' && before != '\r' && before != '\n') continue;
        size_t k = at + name.size();
        if (k + 1 >= tag.size() || tag[k] != '=' || (tag[k + 1] != '"' && tag[k + 1] != '\'')) continue;
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside.
        const size_t e = tag.find(tag[k + 1], k + 2);
        return e == std::string_view::npos ? std::string_view() : tag.substr(k + 2, e - k - 2);
    }
    return {};
}

// Anything else, an absent attribute included, counts as false.
bool LookTrue(std::string_view v) { return v == "1" || v == "true"; }

// Reads the number a text starts with and ignores the rest, so "2.258cm" gives 2.258. Text without
// a number, and infinities, give 0; a caller that must tell an absent attribute from 0 has to test
// for empty first.
double LookNumber(std::string_view v) {
    // strtod needs a terminating zero, which a view into a larger text does not have.
    const std::string t(v);
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    return end != t.c_str() && std::isfinite(d) ? d : 0;
}

// Calls `tag(name, text)` for every opening (or empty) element from `from`
// to `to`, and for every closing one with its name after "/".
template <typename F>
void EachTag(std::string_view xml, F&& tag, size_t from = 0, size_t to = std::string_view::npos) {
    // `to` bounds where a tag starts, not where it ends.
    to = std::min(to, xml.size());
    for (size_t lt = xml.find('<', from); lt < to; lt = xml.find('<', lt + 1)) {
        const size_t gt = xml.find('>', lt);
        if (gt == std::string_view::npos) return;
        std::string_view t = xml.substr(lt + 1, gt - lt - 1);
        if (t.empty() || t[0] == '?' || t[0] == '!') continue;
        // The name ends at a slash as well, so "row/" is named "row" and its text still ends in
        // '/', by which callers know an empty element. A closing tag starts with the slash and
        // gets an empty name here; the calls below then pass its whole text, such as "/row".
        const std::string_view name = t.substr(0, t.find_first_of(" \t\r\n/"));
        // A callback with a third parameter also receives the offset just behind the '>', where
        // the element's text begins.
        if constexpr (std::is_invocable_v<F, std::string_view, std::string_view, size_t>)
            tag(name.empty() && t[0] == '/' ? t : name, t, gt + 1);
        else
            tag(name.empty() && t[0] == '/' ? t : name, t);
        lt = gt;
    }
}

// A length as .ods writes it ("2.258cm", "0.1in", "12pt") in pixels at 96 dpi.
int32_t LengthPixels(std::string_view v) {
    // "2.258cm" gives 2.258 / 2.54 * 96 = 85.3, so 85 pixels. A bare number or an unknown unit
    // gives 0, which PutSizes treats as no size.
    const double n = LookNumber(v);
    const size_t unit = v.find_first_not_of("0123456789.+-eE");
    const std::string_view u = unit == std::string_view::npos ? std::string_view() : v.substr(unit);
    double inches = 0;
    if (u == "cm") inches = n / 2.54;
    else if (u == "mm") inches = n / 25.4;
    else if (u == "in" || u == "inch") inches = n;
    else if (u == "pt") inches = n / 72;
    else if (u == "pc") inches = n / 6;
    else return 0;
    // Clamping before rounding turns negative lengths into 0 and keeps huge ones within what
    // int32_t holds.
    return int32_t(std::lround(std::clamp(inches * 96, 0.0, 100000.0)));
}

// "#c9211e" as 0xC9211E; -1 for anything else.
int32_t HexColour(std::string_view v) {
    // The leading '#' and exactly six digits are required; short forms and words such as
    // "transparent" give -1.
    if (v.size() != 7 || v[0] != '#') return -1;
    int32_t c = 0;
    for (char ch : v.substr(1)) {
        const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
        if (d < 0) return -1;
        c = c * 16 + d;
    }
    return c;
}

// Gives `count` places from `first` on the same size, stopping before `end` and cutting each size
// to `most`. Places already in the map are overwritten.
void PutSizes(std::map<int32_t, int32_t>& sizes, int64_t first, int64_t count, int32_t pixels, int32_t end, int32_t most) {
    if (pixels <= 0) return;
    // A size repeated to the sheet's end over empty rows is kept only as
    // far as a real sheet sizes rows one by one.
    const int64_t last = std::min<int64_t>(first + std::min<int64_t>(count, 65536), end);
    // With first 10 and count 1000000 the last place written is 65545, provided `end` lies beyond
    // it.
    for (int64_t i = first; i < last; ++i) sizes[int32_t(i)] = std::min(pixels, most);
}

// Column widths of ranges that may overlap, a later range's over an
// earlier's: each column is sized once, from the last range holding it, so
// that 100,000 ranges over the whole sheet cost what the sheet's columns do.
void PutColumnRanges(std::map<int32_t, int32_t>& widths, const std::vector<std::tuple<int32_t, int32_t, int32_t>>& ranges) {
    if (ranges.empty()) return;
    // The next column not yet sized from each (a path-halving forest).
    std::vector<int32_t> next(size_t(kMaxCols) + 1);
    // A column that points to itself is not sized yet. The extra slot at kMaxCols is never filled,
    // so a search that runs off the last column stops there. This needs ranges that lie within 0
    // to kMaxCols - 1, as the caller clamps them.
    for (int32_t c = 0; c <= kMaxCols; ++c) next[size_t(c)] = c;
    const auto unsized = [&](int32_t c) {
        while (next[size_t(c)] != c) c = next[size_t(c)] = next[size_t(next[size_t(c)])];
        return c;
    };
    // Going backwards lets the last range win without overwriting. With 0-9 at 50 and then 5-6 at
    // 80, columns 5 and 6 get 80 first; the other range then fills 0 to 4, jumps from 5 to 7 and
    // fills up to 9.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        const auto [first, last, px] = *it;
        for (int32_t c = unsized(first); c <= last; c = unsized(c)) {
            widths[c] = px;
            // Pointing a sized column at its neighbour is what makes later searches skip it.
            next[size_t(c)] = c + 1;
        }
    }
}

// Finds an entry by its exact name, or gives nullptr. The pointer leads into `entries`, so it
// lasts as long as they do and are not changed.
const std::string* Part(const std::vector<std::pair<std::string, std::string>>& entries, std::string_view name) {
    for (const auto& [n, d] : entries)
        if (n == name) return &d;
    return nullptr;
}

// Text content with its entities written out (UTF-8 as the file has it).
std::string LookText(std::string_view t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '&') {
            out += t[i];
            continue;
        }
        const size_t semi = t.find(';', i);
        const std::string_view e = semi == std::string_view::npos ? std::string_view() : t.substr(i + 1, semi - i - 1);
        // 0 stands for an entity that could not be read.
        uint32_t code = 0;
        if (e == "amp") code = '&';
        else if (e == "lt") code = '<';
        else if (e == "gt") code = '>';
        else if (e == "quot") code = '"';
        else if (e == "apos") code = '\'';
        else if (e.size() > 1 && e[0] == '#')
            code = uint32_t(std::strtoul(std::string(e.substr(e[1] == 'x' || e[1] == 'X' ? 2 : 1)).c_str(), nullptr,
                                         e[1] == 'x' || e[1] == 'X' ? 16 : 10));
        // Unknown entities, surrogates and numbers beyond Unicode are not decoded. Just the '&' is
        // written, and the characters after it follow as plain text, so "&foo;" comes out
        // unchanged.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += '&';
            continue;
        }
        platform::AppendUtf8(out, char32_t(code));
        // Continues behind the semicolon, so a decoded '&' is not read as the start of another
        // entity.
        i = semi;
    }
    return out;
}

// The text of the elements named `run` between `from` and `to`, those of
// `paragraph` (when given) on lines of their own; a <text:s/> is a space.
// `ooxml`: an .xlsx's text, its "_xHHHH_" escapes given back.
std::string RunsText(std::string_view xml, size_t from, size_t to, std::string_view run, std::string_view paragraph,
                     bool ooxml = false) {
    std::string out;
    // The line break goes before each paragraph but the first, so the text does not end in an
    // empty line.
    bool first = true;
    for (size_t lt = xml.find('<', from); lt < to; lt = xml.find('<', lt + 1)) {
        const size_t gt = xml.find('>', lt);
        if (gt == std::string_view::npos || gt > to) break;
        const std::string_view t = xml.substr(lt + 1, gt - lt - 1);
        const std::string_view name = t.substr(0, t.find_first_of(" \t\r\n/"));
        if (!paragraph.empty() && name == paragraph) {
            if (!first) out += '\n';
            first = false;
        }
        if (name == "text:s") out += ' ';
        if (name == "text:line-break") out += '\n';
        // An .ods comment passes an empty `run`. Closing tags have an empty name here too, so they
        // match it, and the text that follows a closed span inside a paragraph is kept.
        const bool inside = name == run || (!paragraph.empty() && (name == paragraph || name == "text:span"));
        // An empty element holds no text; what comes after it belongs to its parent.
        if (inside && t.back() != '/') {
            const size_t next = xml.find('<', gt);
            if (next > to) break;
            out += LookText(xml.substr(gt + 1, next - gt - 1));
        }
        lt = gt;
    }
    // The conversion runs once over the joined text, after the entities are decoded.
    return ooxml ? FromOoxml(out) : FromFile(out);
}

// A cell style of an .ods as a conditional format shows it: its fill, font
// colour and weight, each -1 where its parents decide.
struct OdsCellLook {
    // The name under which OdsStyleAsDxf looks for what this style leaves open.
    std::string Parent;
    int32_t Fill = -1, Colour = -1;
    int Bold = -1;
};
using OdsCellLooks = std::unordered_map<std::string, OdsCellLook>;

// The table-cell styles of a part (styles.xml's common ones, content.xml's
// automatic ones), by name and by the name shown to the user, which is
// how conditions name them.
void ReadOdsCellLooks(std::string_view xml, OdsCellLooks& looks) {
    std::string name, shown;
    // True between the opening and closing tag of a table-cell style; properties found elsewhere
    // are passed over.
    bool cell = false;
    EachTag(xml, [&](std::string_view n, std::string_view t) {
        if (n == "style:style") {
            cell = LookAttr(t, "style:family") == "table-cell";
            if (!cell) return;
            name = LookText(LookAttr(t, "style:name"));
            shown = LookText(LookAttr(t, "style:display-name"));
            OdsCellLook& l = looks[name];
            l.Parent = LookText(LookAttr(t, "style:parent-style-name"));
            // The style is entered a second time under its shown name. The map keeps references
            // valid when it grows, so `l` can still be copied here.
            if (!shown.empty() && shown != name) looks[shown] = l;
        } else if (n == "/style:style") {
            cell = false;
        } else if (cell && (n == "style:table-cell-properties" || n == "style:text-properties")) {
            // The two entries are separate copies, so each property has to be written to both.
            for (const std::string* key : {&name, &shown}) {
                if (key->empty() || looks.find(*key) == looks.end()) continue;
                OdsCellLook& l = looks[*key];
                // A background that is not a hex colour leaves Fill as it is, and a parent may
                // then supply it.
                if (const int32_t c = HexColour(LookAttr(t, "fo:background-color")); c >= 0) l.Fill = c;
                if (const int32_t c = HexColour(LookAttr(t, "fo:color")); c >= 0) l.Colour = c;
                const std::string_view w = LookAttr(t, "fo:font-weight");
                // "bold" and weights from 600 up count as bold. "normal" and "400" give 0, an
                // explicit no that stops a parent's bold from being taken over.
                if (!w.empty()) l.Bold = w == "bold" || LookNumber(w) >= 600;
                // When both names are the same there is one entry, and the loop ends after it.
                if (*key == shown) break;
            }
        }
    });
}

// The style as an .xlsx differential style (<dxf>): what it and its
// parents set.
std::string OdsStyleAsDxf(const OdsCellLooks& looks, const std::string& name) {
    OdsCellLook l;
    std::string at = name;
    // The style itself comes first and each parent fills in what is still -1, so the nearest
    // setting wins. The limit of 16 steps ends a chain of styles that name each other in a circle.
    for (int depth = 0; depth < 16 && !at.empty(); ++depth) {
        const auto it = looks.find(at);
        // A name that is not known ends the walk; if it was the first, the result is an empty
        // <dxf>.
        if (it == looks.end()) break;
        if (l.Fill < 0) l.Fill = it->second.Fill;
        if (l.Colour < 0) l.Colour = it->second.Colour;
        if (l.Bold < 0) l.Bold = it->second.Bold;
        at = it->second.Parent;
    }
    const auto rgb = [](int32_t c) {
        char buf[16];
        // The leading FF is the alpha of an opaque colour: 0xC9211E becomes "FFC9211E".
        std::snprintf(buf, sizeof buf, "FF%06X", unsigned(c));
        return std::string(buf);
    };
    std::string dxf = "<dxf>";
    if (l.Bold >= 0 || l.Colour >= 0) {
        dxf += "<font>";
        // An explicit not-bold is written out, since leaving it away would let the cell's own bold
        // show through.
        if (l.Bold >= 0) dxf += l.Bold ? "<b/>" : "<b val=\"0\"/>";
        if (l.Colour >= 0) dxf += "<color rgb=\"" + rgb(l.Colour) + "\"/>";
        dxf += "</font>";
    }
    // In a differential style a solid fill keeps its colour in bgColor, where a cell format would
    // use fgColor.
    if (l.Fill >= 0) dxf += "<fill><patternFill><bgColor rgb=\"" + rgb(l.Fill) + "\"/></patternFill></fill>";
    return dxf + "</dxf>";
}

// Apostrophes are left alone, so the result fits element text and attributes in double quotes,
// which is how the code here uses it.
std::string XmlEscaped(std::string_view t) {
    std::string out;
    for (char c : t) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// "Rain.A2:Rain.A7 'Other sheet'.$B$1" as an .xlsx sqref ("A2:A7 B1"), and
// the first range's top-left cell.
std::string OdsRangesAsSqref(std::string_view v, int32_t& left, int32_t& top) {
    std::string out;
    // Both stay -1 when no range yields a cell that can be parsed, and callers use that as the
    // sign of failure.
    left = top = -1;
    size_t from = 0;
    while (from < v.size()) {
        // A space inside a quoted sheet name is no separator.
        size_t to = from;
        for (bool quoted = false; to < v.size() && (quoted || v[to] != ' '); ++to)
            if (v[to] == '\'') quoted = !quoted;
        const std::string_view part = v.substr(from, to - from);
        from = to + 1;
        std::string cells;
        size_t p = 0;
        // Takes the corners of one range in turn: "Rain.A2:Rain.A7" gives "A2" and then, behind a
        // colon, "A7".
        while (p <= part.size()) {
            size_t colon = p;
            for (bool quoted = false; colon < part.size() && (quoted || part[colon] != ':'); ++colon)
                if (part[colon] == '\'') quoted = !quoted;
            std::string_view corner = part.substr(p, colon - p);
            // A cell address has no dot of its own, so the last dot ends the sheet name even when
            // that name contains dots.
            const size_t dot = corner.rfind('.');
            if (dot != std::string_view::npos) corner = corner.substr(dot + 1);
            std::string plain;
            for (char c : corner)
                if (c != '$') plain += c;
            if (!cells.empty()) cells += ':';
            cells += plain;
            // `cells` equals `plain` only at a range's first corner, so an end corner is not taken
            // for the top left. Once a corner was parsed, later ranges leave it alone.
            if (left < 0 && cells == plain) {
                try {
                    const os::src_address_t a = RefResolver::Parse(plain);
                    // Both count from 0: "A2" gives left 0 and top 1.
                    left = int32_t(a.column), top = int32_t(a.row);
                } catch (const std::exception&) {
                }
            }
            if (colon >= part.size()) break;
            p = colon + 1;
        }
        // Extra spaces between ranges give empty parts, which add nothing.
        if (cells.empty()) continue;
        if (!out.empty()) out += ' ';
        out += cells;
    }
    return out;
}

// A condition's formula (OpenFormula, relative to its base cell) as the
// .xlsx writes it: relative to the range's top-left cell.
std::string OdsConditionFormula(std::string_view f, int32_t dc, int32_t dr) {
    // `dc` and `dr` are the columns and rows from the condition's base cell to the range's
    // top-left cell. The formula is brought to A1 form first, because the shift is made on that
    // text.
    std::string a1 = OdfToA1(std::string(f));
    if (dc || dr) a1 = ShiftFormulaReferences(a1, dc, dr);
    return FormulaForXlsx(a1);
}

// The arguments of "between(1,2)": split at commas outside brackets,
// parentheses and quotes.
std::vector<std::string_view> OdsArguments(std::string_view v) {
    // "[.A1],SUM(1,2)" gives two arguments, as the second comma stands at depth 1. A doubled quote
    // inside a string switches `quoted` off and on again, so it does no harm.
    std::vector<std::string_view> out;
    int depth = 0;
    bool quoted = false;
    size_t from = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) out.push_back(v.substr(from, i - from)), from = i + 1;
    }
    // The rest is added even when empty, so the result has at least one entry and callers check
    // the number they need.
    out.push_back(v.substr(from));
    return out;
}

// A colour scale's, data bar's or icon set's entry as an .xlsx <cfvo>.
std::string OdsScaleValue(std::string_view t, int32_t dc, int32_t dr) {
    // The automatic ends of a data bar become plain minimum and maximum. A type that is not
    // recognised is written as a number.
    const std::string_view type = LookAttr(t, "calcext:type");
    const std::string val = LookText(LookAttr(t, "calcext:value"));
    if (type == "minimum" || type == "auto-minimum") return "<cfvo type=\"min\"/>";
    if (type == "maximum" || type == "auto-maximum") return "<cfvo type=\"max\"/>";
    const char* kind = type == "percentile" ? "percentile" : type == "percent" ? "percent" : type == "formula" ? "formula" : "num";
    // Only a formula needs translating; the other kinds carry their value over as it stands.
    const std::string v = std::string(kind) == "formula" ? OdsConditionFormula(val, dc, dr) : val;
    return std::string("<cfvo type=\"") + kind + "\" val=\"" + XmlEscaped(v) + "\"/>";
}

// The .xlsx form of a rule whose kind holds more than the model's fields
// (text rules, periods, averages, scales...), as the model keeps such
// rules: `more` its own attributes, `body` what it holds beside its
// formulas; `formulas` those, as the .xlsx writes them (UTF-8).
std::string OdsRuleXml(const ConditionRule& r, std::string_view more, const std::vector<std::string>& formulas,
                       std::string_view body = {}) {
    // `more` goes into the opening tag unchanged, so it must start with a space and be escaped
    // already. The formulas are escaped here, while `body` is finished markup and follows them.
    std::string xml = "<cfRule type=\"" + r.Kind + "\" priority=\"" + std::to_string(r.Priority) + "\"";
    if (!r.Operator.empty()) xml += " operator=\"" + r.Operator + "\"";
    xml += more;
    if (r.Style != ConditionRule::kNoStyle) xml += " dxfId=\"" + std::to_string(r.Style) + "\"";
    std::string inside;
    for (const std::string& f : formulas) inside += "<formula>" + XmlEscaped(f) + "</formula>";
    inside += body;
    // A rule with neither formulas nor body becomes an empty element.
    return xml + (inside.empty() ? "/>" : ">" + inside + "</cfRule>");
}

// The sheet's conditional formats (<calcext:conditional-formats>, from
// `from` to `to` of content.xml) put in the sheet's model as the .xlsx
// reader puts them: formulas as seen from each range's top-left cell,
// each condition's style made a differential one.
void ReadOdsConditionalFormats(std::string_view xml, size_t from, size_t to, const OdsCellLooks& looks, SheetData& data) {
    // Maps a style's name to its place in this sheet's list, so that conditions sharing a style
    // share one <dxf>.
    std::map<std::string, size_t> styleAt;
    long priority = 0;
    ConditionalFormat format;
    int32_t left = -1, top = -1;
    // True between the opening and closing tag of a scale, bar or icon set. `scale` and the
    // strings below collect its parts until then.
    bool inScale = false;
    ConditionRule scale;
    std::string scaleValues, scaleColours, scaleOpen;
    const auto style = [&](std::string_view shown) {
        const std::string name = LookText(shown);
        // The size is taken before the push, so it is the very place the new style lands in.
        auto [it, added] = styleAt.emplace(name, data.Conditions.Styles.size());
        if (added) data.Conditions.Styles.push_back(OdsStyleAsDxf(looks, name));
        return long(it->second);
    };
    // A rule of `kind` with the next priority.
    const auto rule = [&](const char* kind, const char* op = "") {
        ConditionRule r;
        r.Kind = kind;
        r.Operator = op;
        // Priorities run on through all formats of the sheet in the order read, so no two rules
        // share one. A lower number takes precedence.
        r.Priority = ++priority;
        return r;
    };
    EachTag(xml, [&](std::string_view n, std::string_view t) {
        if (n == "calcext:conditional-format") {
            format = ConditionalFormat();
            // Sets `left` and `top` for the conditions inside; while they are -1, each branch
            // below that makes a rule is skipped.
            format.Sqref = OdsRangesAsSqref(LookText(LookAttr(t, "calcext:target-range-address")), left, top);
            format.Ranges = ConditionRanges(format.Sqref);
        } else if (n == "/calcext:conditional-format") {
            // A format is kept if it has a range, at least one rule and a readable top-left cell.
            if (!format.Sqref.empty() && !format.Rules.empty() && left >= 0) data.Conditions.Formats.push_back(std::move(format));
            // The rules must be gone whether the format was moved away or dropped, so that nothing
            // carries over.
            format.Rules.clear();
        } else if (n == "calcext:condition" && left >= 0) {
            int32_t bc = left, br = top;
            const std::string base = LookText(LookAttr(t, "calcext:base-cell-address"));
            if (!base.empty()) OdsRangesAsSqref(base, bc, br);
            // A base address that cannot be read counts as the range's own top-left cell, which
            // means no shift.
            if (bc < 0) bc = left, br = top;
            // With base cell A1 and a range that starts at B3, dc is 1 and dr is 2, so a relative
            // C1 in the condition becomes D3.
            const int32_t dc = left - bc, dr = top - br;
            const std::string v = LookText(LookAttr(t, "calcext:value"));
            // The style is numbered only for a condition that is kept.
            const std::string_view styleName = LookAttr(t, "calcext:apply-style-name");
            // A rule of the model's fields alone: its formulas' .xlsx text.
            const auto add = [&](ConditionRule r, const std::vector<std::string>& formulas) {
                r.Style = style(styleName);
                // The model's formulas are held in code page 1252, unlike the UTF-8 text given to
                // OdsRuleXml.
                for (const std::string& f : formulas) r.Formulas.push_back(platform::Utf8ToCp1252(f));
                format.Rules.push_back(std::move(r));
            };
            // One the model keeps in its .xlsx form.
            const auto keep = [&](ConditionRule r, const std::string& more, const std::vector<std::string>& formulas) {
                r.Style = style(styleName);
                // The style has to be set before this, because the dxfId is written from it.
                r.Xml = OdsRuleXml(r, more, formulas);
                for (const std::string& f : formulas) r.Formulas.push_back(platform::Utf8ToCp1252(f));
                format.Rules.push_back(std::move(r));
            };
            const auto formula = [&](std::string_view f) { return OdsConditionFormula(f, dc, dr); };
            const auto call = [&](std::string_view name, std::string_view& inside) {
                // The bracket must follow the name directly and the text must end in one. For
                // "between(1,2)" `inside` becomes "1,2", a view into `v` that is valid while this
                // tag is handled.
                if (v.size() < name.size() + 2 || v.compare(0, name.size(), name) != 0 || v[name.size()] != '(' ||
                    v.back() != ')')
                    return false;
                inside = std::string_view(v).substr(name.size() + 1, v.size() - name.size() - 2);
                return true;
            };
            std::string_view inside;
            // Signs are tried in this order, so those of two characters come first; otherwise
            // ">=5" would match ">" and leave "=5" as its formula.
            static const struct {
                const char* Sign;
                const char* Operator;
            } kCompare[] = {{"!=", "notEqual"}, {">=", "greaterThanOrEqual"}, {"<=", "lessThanOrEqual"},
                            {"=", "equal"},     {">", "greaterThan"},         {"<", "lessThan"}};
            // The cell of the range's top-left, as the text rules' formulas name it.
            const std::string cell = ColumnName(left) + std::to_string(top + 1);
            if (call("formula-is", inside)) {
                add(rule("expression"), {formula(inside)});
            } else if (call("between", inside) || call("not-between", inside)) {
                const auto args = OdsArguments(inside);
                // A wrong number of arguments drops the condition before it takes a priority or a
                // style.
                if (args.size() != 2) return;
                add(rule("cellIs", v[0] == 'n' ? "notBetween" : "between"), {formula(args[0]), formula(args[1])});
            } else if (v == "duplicate" || v == "unique") {
                keep(rule(v == "duplicate" ? "duplicateValues" : "uniqueValues"), {}, {});
            } else if (v == "is-error" || v == "is-no-error" || v == "error" || v == "no-error") {
                // Calc writes "is-error"; the shorter names are kept as read before.
                const bool error = v == "is-error" || v == "error";
                keep(rule(error ? "containsErrors" : "notContainsErrors"), {},
                     {(error ? "ISERROR(" : "NOT(ISERROR(") + cell + (error ? ")" : "))")});
            } else if (v == "above-average" || v == "below-average" || v == "above-equal-average" ||
                       v == "below-equal-average") {
                // The first letter tells below from above: "below-equal-average" gets both
                // aboveAverage="0" and equalAverage="1".
                keep(rule("aboveAverage"),
                     std::string(v[0] == 'b' ? " aboveAverage=\"0\"" : "") +
                         (v.find("equal") != std::string::npos ? " equalAverage=\"1\"" : ""),
                     {});
            } else if (call("top-elements", inside) || call("bottom-elements", inside) || call("top-percent", inside) ||
                       call("bottom-percent", inside)) {
                // "bottom-percent(10)" becomes bottom="1" percent="1" rank="10". The argument is
                // passed on as text.
                keep(rule("top10"),
                     std::string(v[0] == 'b' ? " bottom=\"1\"" : "") +
                         (v.find("percent") != std::string::npos ? " percent=\"1\"" : "") + " rank=\"" + XmlEscaped(inside) + "\"",
                     {});
            } else if (call("begins-with", inside) || call("ends-with", inside) || call("contains-text", inside) ||
                       call("not-contains-text", inside)) {
                // For begins-with("ab") on a range that starts at A2, the rule's formula is
                // LEFT(A2,LEN("ab"))="ab", quotes included, while its text attribute holds the
                // bare ab.
                const std::string text = formula(inside);
                // Without quotes at both ends the argument is a reference or a formula, and it
                // goes into the text attribute whole.
                const bool plain = text.size() >= 2 && text.front() == '"' && text.back() == '"';
                const std::string shown = plain ? text.substr(1, text.size() - 2) : text;
                const char* type = v[0] == 'b' ? "beginsWith" : v[0] == 'e' ? "endsWith" : v[0] == 'c' ? "containsText" : "notContainsText";
                // This differs from the type above in one case: notContainsText goes with the
                // operator notContains.
                const char* op = v[0] == 'b' ? "beginsWith" : v[0] == 'e' ? "endsWith" : v[0] == 'c' ? "containsText" : "notContains";
                const std::string test = v[0] == 'b'   ? "LEFT(" + cell + ",LEN(" + text + "))=" + text
                                         : v[0] == 'e' ? "RIGHT(" + cell + ",LEN(" + text + "))=" + text
                                         : v[0] == 'c' ? "NOT(ISERROR(SEARCH(" + text + "," + cell + ")))"
                                                       : "ISERROR(SEARCH(" + text + "," + cell + "))";
                keep(rule(type, op), " text=\"" + XmlEscaped(shown) + "\"", {test});
            } else {
                // A condition that starts with none of these signs adds no rule.
                for (const auto& c : kCompare) {
                    const size_t k = std::strlen(c.Sign);
                    if (v.compare(0, k, c.Sign) != 0) continue;
                    add(rule("cellIs", c.Operator), {formula(std::string_view(v).substr(k))});
                    break;
                }
            }
        } else if (n == "calcext:date-is" && left >= 0) {
            // The periods an .xlsx names, with the test it writes for each.
            const std::string_view when = LookAttr(t, "calcext:date");
            // Rounding down to a whole day removes the time, so a cell holding today at 15:00
            // still equals TODAY().
            const std::string c = "FLOOR(" + ColumnName(left) + std::to_string(top + 1) + ",1)";
            static const struct {
                const char* Ods;
                const char* Xlsx;
                const char* Test;  // %s the cell's day
            } kPeriods[] = {
                {"today", "today", "%s=TODAY()"},
                {"yesterday", "yesterday", "%s=TODAY()-1"},
                {"tomorrow", "tomorrow", "%s=TODAY()+1"},
                {"last-7-days", "last7Days", "AND(TODAY()-%s<=6,%s<=TODAY())"},
                {"this-week", "thisWeek", "AND(TODAY()-ROUNDDOWN(%s,0)<=WEEKDAY(TODAY())-1,ROUNDDOWN(%s,0)-TODAY()<=7-WEEKDAY(TODAY()))"},
                {"last-week", "lastWeek", "AND(TODAY()-ROUNDDOWN(%s,0)>=(WEEKDAY(TODAY())),TODAY()-ROUNDDOWN(%s,0)<(WEEKDAY(TODAY())+7))"},
                {"next-week", "nextWeek", "AND(ROUNDDOWN(%s,0)-TODAY()>(7-WEEKDAY(TODAY())),ROUNDDOWN(%s,0)-TODAY()<(15-WEEKDAY(TODAY())))"},
                {"this-month", "thisMonth", "AND(MONTH(%s)=MONTH(TODAY()),YEAR(%s)=YEAR(TODAY()))"},
                {"last-month", "lastMonth", "AND(MONTH(%s)=MONTH(EDATE(TODAY(),0-1)),YEAR(%s)=YEAR(EDATE(TODAY(),0-1)))"},
                {"next-month", "nextMonth", "AND(MONTH(%s)=MONTH(EDATE(TODAY(),0+1)),YEAR(%s)=YEAR(EDATE(TODAY(),0+1)))"},
            };
            for (const auto& p : kPeriods) {
                if (when != p.Ods) continue;
                std::string test = p.Test;
                // Replaces each "%s" in turn. The cell text contains none itself, so the loop
                // comes to an end.
                for (size_t at; (at = test.find("%s")) != std::string::npos;) test.replace(at, 2, c);
                // Made inside the match, so a period not in the table uses up no priority.
                ConditionRule r = rule("timePeriod");
                r.Style = style(LookAttr(t, "calcext:style"));
                r.Xml = OdsRuleXml(r, std::string(" timePeriod=\"") + p.Xlsx + "\"", {test});
                r.Formulas.push_back(platform::Utf8ToCp1252(test));
                format.Rules.push_back(std::move(r));
            }
        } else if ((n == "calcext:color-scale" || n == "calcext:data-bar" || n == "calcext:icon-set") && left >= 0) {
            // An empty element has no closing tag to finish it, so it is completed below at once.
            inScale = t.back() != '/';
            // Removes what the previous scale left behind.
            scaleValues.clear(), scaleColours.clear();
            if (n == "calcext:color-scale") {
                scale = rule("colorScale");
                scaleOpen = "<colorScale>";
            } else if (n == "calcext:data-bar") {
                const int32_t c = HexColour(LookAttr(t, "calcext:positive-color"));
                char rgb[32];
                // The fallback colour applies when the attribute is missing or is not a hex
                // colour.
                std::snprintf(rgb, sizeof rgb, "<color rgb=\"FF%06X\"/>", unsigned(c < 0 ? 0x638EC6 : c));
                scale = rule("dataBar");
                scaleOpen = std::string("<dataBar") + (LookAttr(t, "calcext:show-value") == "false" ? " showValue=\"0\"" : "") + ">";
                // A bar has a single colour for the whole, set here; a colour scale collects one
                // from each entry.
                scaleColours = rgb;
            } else {
                scale = rule("iconSet");
                scaleOpen = "<iconSet iconSet=\"" + XmlEscaped(LookText(LookAttr(t, "calcext:icon-set-type"))) + "\"" +
                            (LookAttr(t, "calcext:show-value") == "false" ? " showValue=\"0\"" : "") + ">";
            }
            if (!inScale) {
                scale.Xml = OdsRuleXml(scale, {}, {}, scaleOpen + "</" + scale.Kind + ">");
                format.Rules.push_back(std::move(scale));
            }
        } else if (inScale && (n == "calcext:color-scale-entry" || n == "calcext:formatting-entry")) {
            // Values and colours are gathered apart, because the .xlsx lists all <cfvo> elements
            // before the first colour. The offsets of 0 leave a formula's references where they
            // are.
            scaleValues += OdsScaleValue(t, 0, 0);
            if (n == "calcext:color-scale-entry") {
                const int32_t c = HexColour(LookAttr(t, "calcext:color"));
                char rgb[32];
                std::snprintf(rgb, sizeof rgb, "<color rgb=\"FF%06X\"/>", unsigned(c < 0 ? 0 : c));
                scaleColours += rgb;
            }
        } else if (inScale && (n == "/calcext:color-scale" || n == "/calcext:data-bar" || n == "/calcext:icon-set")) {
            inScale = false;
            // Kind serves twice, as the rule's type and as the name of the element closed here.
            scale.Xml = OdsRuleXml(scale, {}, {}, scaleOpen + scaleValues + scaleColours + "</" + scale.Kind + ">");
            format.Rules.push_back(std::move(scale));
        }
    }, from, to);
}

} // namespace

// Gives the width as a fraction of pixels. Arial 10 is 10 * 20 * 0.556 = 111.2 twips, kept as 111;
// at 15 twips to a pixel that is 7.4, and 17.88 digits make 132.3. Unrounded, the digit would be
// 7.413 and the column 132.55, one pixel more.
double DigitPixels(const std::string& fontName, double points) {
    // The digit's advance in ems of the fonts books are written in (and
    // those metric-compatible with them).
    struct Font {
        const char* Name;
        double Em;
    };
    static const Font kFonts[] = {{"Calibri", 0.507},       {"Carlito", 0.507},         {"Arial", 0.556},
                                  {"Liberation Sans", 0.556}, {"Helvetica", 0.556},       {"Times New Roman", 0.5},
                                  {"Liberation Serif", 0.5},  {"Courier New", 0.6},       {"Liberation Mono", 0.6},
                                  {"Cambria", 0.555},         {"Caladea", 0.555},         {"Verdana", 0.636},
                                  {"DejaVu Sans", 0.636},     {"Tahoma", 0.546},          {"Segoe UI", 0.559}};
    // Used for a font that is not in the table; names are compared without regard to case.
    double em = 0.556;
    for (const Font& f : kFonts)
        if (strcasecmp(f.Name, fontName.c_str()) == 0) em = f.Em;
    // Written as a negated range so that NaN fails it too.
    if (!(points > 0 && points < 400)) points = 11;
    // Kept in whole twips, as LibreOffice Calc keeps it: a width in digits
    // then gives Calc's pixels (17.88 digits of Arial 10 are 132, not 133).
    return std::round(points * 20 * em) / 15;
}

int32_t ColumnPixels(double width, double digitPixels) {
    // The negated test also sends NaN to 0.
    if (!(width > 0)) return 0;
    // The limit is applied before rounding, so a huge width cannot overflow the integer.
    return int32_t(std::lround(std::min(width * digitPixels, double(kMaxColumnWidth))));
}

// The reverse of ColumnPixels, apart from its rounding and limit. A digit width of 0 gives 0
// instead of a division by zero.
double ColumnCharacters(int32_t pixels, double digitPixels) { return digitPixels > 0 ? pixels / digitPixels : 0; }

// The styles part is read first, since the sheets need its digit width and its differential
// styles. Then the workbook and its relations give the sheets' parts in order, and last each sheet
// is read on its own. A part that is missing leaves its share of the result at the defaults.
XlsxLook ReadXlsxLook(const std::vector<std::pair<std::string, std::string>>& entries) {
    XlsxLook look;
    std::vector<std::string> dxfStyles;
    // The book's first font sets the width of its columns' units.
    double digit = DigitPixels("Calibri", 11);
    if (const std::string* styles = Part(entries, "xl/styles.xml")) {
        // The search for the first font starts 6 characters on, behind "<fonts", which would
        // itself match "<font". Each step hands npos on, so one test of `fontEnd` covers all
        // three.
        const size_t fonts = styles->find("<fonts");
        const size_t font = fonts == std::string::npos ? fonts : styles->find("<font", fonts + 6);
        const size_t fontEnd = font == std::string::npos ? font : styles->find("</font>", font);
        std::string name = "Calibri";
        double size = 11;
        if (fontEnd != std::string::npos)
            EachTag(*styles, [&](std::string_view n, std::string_view t) {
                if (n == "sz") size = LookNumber(LookAttr(t, "val"));
                if (n == "name") name = std::string(LookAttr(t, "val"));
            }, font + 5, fontEnd);
        digit = DigitPixels(name, size);
        // The differential styles conditional formats name by their place.
        const size_t dxfs = styles->find("<dxfs");
        const size_t dxfsEnd = dxfs == std::string::npos ? dxfs : styles->find("</dxfs>", dxfs);
        // Stops when the next <dxf> lies beyond the list; npos is larger than any position, so
        // finding none stops it as well.
        for (size_t at = dxfs; dxfsEnd != std::string::npos && (at = styles->find("<dxf>", at + 1)) < dxfsEnd;) {
            const size_t end = styles->find("</dxf>", at);
            if (end == std::string::npos || end > dxfsEnd) break;
            // The element is kept whole, both tags included, and its place in this vector is the
            // number that rules refer to.
            dxfStyles.push_back(styles->substr(at, end + 6 - at));
        }
        const size_t xfs = styles->find("<cellXfs");
        const size_t xfsEnd = xfs == std::string::npos ? xfs : styles->find("</cellXfs>", xfs);
        if (xfsEnd != std::string::npos)
            EachTag(*styles, [&](std::string_view n, std::string_view t) {
                // Each <xf> adds one entry and an <alignment> inside it changes the last, so the
                // positions match the cell formats' indices.
                if (n == "xf" && look.XfWrap.size() < kMaxCells) look.XfWrap.push_back(false);
                if (n == "alignment" && !look.XfWrap.empty()) look.XfWrap.back() = LookTrue(LookAttr(t, "wrapText"));
            }, xfs + 1, xfsEnd);
    }
    // The worksheets in the workbook's order, through its relations.
    const std::string* workbook = Part(entries, "xl/workbook.xml");
    const std::string* rels = Part(entries, "xl/_rels/workbook.xml.rels");
    if (workbook)
        EachTag(*workbook, [&](std::string_view n, std::string_view t) {
            // localSheetId gives the sheet a name belongs to; a name for the whole book has none
            // and gets -1.
            if (n != "definedName" || !LookTrue(LookAttr(t, "hidden")) || look.HiddenNames.size() >= kMaxCells) return;
            const std::string_view sheet = LookAttr(t, "localSheetId");
            look.HiddenNames.emplace_back(FromFile(LookAttr(t, "name")), sheet.empty() ? -1 : int(LookNumber(sheet)));
        });
    // Without the relations no sheet can be found, but the wraps and hidden names read so far are
    // still returned.
    if (!workbook || !rels) return look;
    std::unordered_map<std::string, std::string> targets;
    EachTag(*rels, [&](std::string_view n, std::string_view t) {
        if (n == "Relationship") targets[std::string(LookAttr(t, "Id"))] = std::string(LookAttr(t, "Target"));
    });
    std::vector<std::string> parts;
    EachTag(*workbook, [&](std::string_view n, std::string_view t) {
        if (n != "sheet" || parts.size() >= kMaxSheets) return;
        std::string id;
        // The namespace prefix before ":id" is the file's choice. The loop below walks back to the
        // start of the attribute's name, and the full name, such as "r:id", is then looked up.
        for (size_t colon = t.find(":id="); colon != std::string_view::npos && id.empty(); colon = t.find(":id=", colon + 1)) {
            size_t p = colon;
            while (p > 0 && t[p - 1] != ' ' && t[p - 1] != '\t' && t[p - 1] != '\r' && t[p - 1] != '\n') --p;
            id = std::string(LookAttr(t, t.substr(p, colon + 3 - p)));
        }
        const std::string target = targets.count(id) ? targets[id] : std::string();
        // A sheet whose target is unknown still gets an empty entry, because ApplyXlsxLook matches
        // sheets by position. A target with a leading slash counts from the archive's root, others
        // from "xl/".
        parts.push_back(target.empty() ? target : target[0] == '/' ? target.substr(1) : "xl/" + target);
    });
    // Each sheet's look is read on a thread of its own.
    std::vector<SheetSizes> each(parts.size());
    // One slot for each sheet, so the threads write to separate elements; what they share is only
    // read. An exception waits here until all are done, as it must not leave the thread's
    // function.
    std::vector<std::exception_ptr> failed(parts.size());
    OnThreads(parts.size(), [&](size_t k) {
        try {
            const std::string& name = parts[k];
            SheetSizes& sizes = each[k];
            // Its comments, through the sheet's relations ("../comments1.xml").
            const size_t slash = name.rfind('/');
            // Without a slash, npos + 1 is 0 and the folder is empty. "xl/worksheets/sheet1.xml"
            // leads to "xl/worksheets/_rels/sheet1.xml.rels".
            const std::string folder = name.substr(0, slash + 1);
            if (const std::string* sheetRels = name.empty() ? nullptr : Part(entries, folder + "_rels/" + name.substr(slash + 1) + ".rels"))
                EachTag(*sheetRels, [&](std::string_view n, std::string_view t) {
                    const std::string_view type = LookAttr(t, "Type");
                    // Just the end of the type is compared, so the namespace in front of it does
                    // not matter.
                    if (n != "Relationship" || type.size() < 9 || type.substr(type.size() - 9) != "/comments") return;
                    std::string target(LookAttr(t, "Target"));
                    std::string path = target.rfind('/', 0) == 0 ? target.substr(1) : folder + target;
                    // "xl/worksheets/../comments1.xml" -> "xl/comments1.xml"
                    for (size_t up; (up = path.find("/../")) != std::string::npos;) {
                        // In "xl/worksheets/../comments1.xml" `up` is 13 and `before` 2, so the 14
                        // characters of "worksheets/../" are erased from position 3.
                        const size_t before = path.rfind('/', up - 1);
                        path.erase(before == std::string::npos ? 0 : before + 1, up + 4 - (before == std::string::npos ? 0 : before + 1));
                    }
                    const std::string* comments = Part(entries, path);
                    if (!comments) return;
                    // The authors, named by their place in the list.
                    std::vector<std::string> authors;
                    const size_t list = comments->find("<authors"), listEnd = comments->find("</authors>");
                    if (list != std::string::npos && listEnd != std::string::npos)
                        for (size_t a = comments->find("<author>", list); a < listEnd && authors.size() < kMaxCells;
                             a = comments->find("<author>", a + 1)) {
                            const size_t close = comments->find("</author>", a);
                            if (close == std::string::npos || close > listEnd) break;
                            // An author with an empty name is added too, or the places of those
                            // after it would shift.
                            authors.push_back(FromOoxml(LookText(std::string_view(*comments).substr(a + 8, close - a - 8))));
                        }
                    // The space in the search text keeps "<comments" and "<commentList" from
                    // matching.
                    for (size_t at = comments->find("<comment "); at != std::string::npos; at = comments->find("<comment ", at + 1)) {
                        const size_t gt = comments->find('>', at), end = comments->find("</comment>", at);
                        if (gt == std::string::npos || end == std::string::npos || sizes.Comments.size() >= kMaxCells) break;
                        try {
                            const std::string_view tag = std::string_view(*comments).substr(at, gt - at);
                            // A reference that cannot be parsed throws, and the catch below skips
                            // this comment alone.
                            const os::src_address_t a = RefResolver::Parse(LookAttr(tag, "ref"));
                            sizes.Comments[{int32_t(a.row), int32_t(a.column)}] = RunsText(*comments, gt, end, "t", {}, true);
                            const std::string_view by = LookAttr(tag, "authorId");
                            // LookNumber would turn a missing id into 0, the first author; -1
                            // leaves the comment without one.
                            const double id = by.empty() ? -1 : LookNumber(by);
                            if (id >= 0 && id < double(authors.size()) && !authors[size_t(id)].empty())
                                sizes.CommentAuthors[{int32_t(a.row), int32_t(a.column)}] = authors[size_t(id)];
                        } catch (const std::exception&) {
                        }
                    }
                });
            if (const std::string* xml = name.empty() ? nullptr : Part(entries, name)) {
                ReadXlsxTables(entries, name, sizes.Tables);
                ReadXlsxValidations(*xml, sizes.Validations);
                // Its conditional formats, each style they name given its
                // place among the sheet's own.
                std::map<long, long> own;
                // Turns the book's style numbers into this sheet's own, in the order they are
                // first used: 7, 3, 7 become 0, 1, 0. A number outside the list gives -1, and a
                // negative one fails the same test because it becomes huge as size_t.
                ReadConditionsXml(*xml, sizes.Conditions, [&](long id) {
                    if (size_t(id) >= dxfStyles.size()) return -1L;
                    auto [it, added] = own.emplace(id, long(sizes.Conditions.Styles.size()));
                    if (added) sizes.Conditions.Styles.push_back(dxfStyles[size_t(id)]);
                    return it->second;
                });
                // Starts at -1 so that a first row without a number of its own becomes row 0.
                int64_t row = -1;
                double usual = -1;  // the sheet's default row height in points
                // The columns' ranges, clamped to the sheet's columns, sized
                // once they are all read.
                std::vector<std::tuple<int32_t, int32_t, int32_t>> columns;
                EachTag(*xml, [&](std::string_view n, std::string_view t) {
                    if (n == "sheetFormatPr") {
                        usual = LookNumber(LookAttr(t, "defaultRowHeight"));
                        // A column's width without one of its own: given
                        // whole, or as the digits it holds (the padding
                        // added, in whole steps of 8 pixels as spreadsheets
                        // size it).
                        if (const std::string_view w = LookAttr(t, "defaultColWidth"); !w.empty())
                            sizes.View.DefaultColumnWidth = std::clamp(ColumnPixels(LookNumber(w), digit), 0, kMaxColumnWidth);
                        else if (const std::string_view b = LookAttr(t, "baseColWidth"); !b.empty()) {
                            // With Calibri 11 a digit is 112 / 15 = 7.47 pixels. A base of 8 gives
                            // 59.7, cut to 59, plus 5 is 64, already a multiple of 8; 65 would go
                            // up to 72.
                            const double base = std::clamp(LookNumber(b), 0.0, 255.0);
                            const int32_t px = int32_t(std::trunc(base * digit)) + 5;
                            sizes.View.DefaultColumnWidth = std::min((px + 7) / 8 * 8, kMaxColumnWidth);
                        }
                    } else if (n == "pane") {
                        const std::string_view state = LookAttr(t, "state");
                        // A pane that is split but not frozen measures its split as a distance,
                        // not in columns and rows, so it is passed over.
                        if (state != "frozen" && state != "frozenSplit") return;
                        // The limit leaves at least one column outside the frozen part.
                        sizes.View.FrozenColumns = int32_t(std::clamp(LookNumber(LookAttr(t, "xSplit")), 0.0, double(kMaxCols - 1)));
                        sizes.View.FrozenRows = int32_t(std::clamp(LookNumber(LookAttr(t, "ySplit")), 0.0, double(kMaxRows - 1)));
                    } else if (n == "col") {
                        const std::string_view custom = LookAttr(t, "customWidth");
                        // Both ends count from 1 and are included; taking 1 from each gives the
                        // model's columns.
                        const double first = LookNumber(LookAttr(t, "min")), last = LookNumber(LookAttr(t, "max"));
                        if (first < 1 || last < first || first > kMaxCols) return;
                        // A hidden column keeps its width for when it is shown.
                        if (LookTrue(LookAttr(t, "hidden")))
                            sizes.View.HiddenColumns.Set(int32_t(first) - 1, int32_t(std::min<double>(last, kMaxCols)) - 1, true);
                        // An explicit false means the width is not the column's own. A missing
                        // attribute does not: such a width is kept.
                        if (custom == "0" || custom == "false") return;
                        if (const int32_t px = ColumnPixels(LookNumber(LookAttr(t, "width")), digit); px > 0)
                            columns.emplace_back(int32_t(first) - 1, int32_t(std::min<double>(last, kMaxCols)) - 1,
                                                 std::min(px, kMaxColumnWidth));
                    } else if (n == "row") {
                        const std::string_view r = LookAttr(t, "r");
                        // A row without a number follows the one before it, which is why `row` is
                        // updated before the checks below can return.
                        row = r.empty() ? row + 1 : int64_t(LookNumber(r)) - 1;
                        if (row >= 0 && row < kMaxRows && LookTrue(LookAttr(t, "hidden")))
                            sizes.View.HiddenRows.Set(int32_t(row), int32_t(row), true);
                        if (row < 0 || row >= kMaxRows || !LookTrue(LookAttr(t, "customHeight"))) return;
                        const double points = LookNumber(LookAttr(t, "ht"));
                        // Some writers mark every row as sized once the default is not theirs.
                        if (points == usual) return;
                        // 15 points become 20 pixels. The height is limited to 409.5 points before
                        // it is rounded.
                        PutSizes(sizes.Heights, row, 1, int32_t(std::lround(std::min(points, 409.5) * 96 / 72)), kMaxRows,
                                 kMaxRowHeight);
                    }
                });
                // Done after the pass, because which range wins for a column is known once all
                // have been read.
                PutColumnRanges(sizes.Widths, columns);
            }
        } catch (...) {
            failed[k] = std::current_exception();
        }
    });
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
    // Reached when no sheet failed; an error above leaves the function without a result.
    look.Sheets = std::move(each);
    return look;
}

void ApplyXlsxLook(Factory& f, XlsxLook& look) {
    // Sheets are matched by position, up to the shorter of the two lists.
    for (size_t k = 0; k < look.Sheets.size() && k < f.Sheets.size(); ++k) {
        SheetData& s = detail::Sheet(f.Book, f.Sheets[k]->Index);
        // Each part replaces what the model held, and is moved, so `look` no longer has its
        // sheets' data afterwards.
        s.ColumnWidths = std::move(look.Sheets[k].Widths);
        s.RowHeights = std::move(look.Sheets[k].Heights);
        s.Comments = std::move(look.Sheets[k].Comments);
        s.CommentAuthors = std::move(look.Sheets[k].CommentAuthors);
        s.Conditions = std::move(look.Sheets[k].Conditions);
        s.View = std::move(look.Sheets[k].View);
        s.Tables = std::move(look.Sheets[k].Tables);
        s.Validations = std::move(look.Sheets[k].Validations);
    }
}

// The sheets and their cells must be in `f` already: panes are matched by sheet name, and wraps
// and font colours go to cells that exist. Tables and validations follow after the pass over the
// content.
void ReadOdsLook(Factory& f, const std::string& content, const std::string& stylesPart, const std::string& settings) {
    if (content.empty()) return;
    // The panes frozen, in the view settings of each sheet by its name
    // (split mode 2: frozen; the horizontal position counts columns, the
    // vertical rows).
    {
        SheetData* at = nullptr;
        std::string item;
        int hMode = 0, vMode = 0;
        int32_t hPos = 0, vPos = 0;
        bool split = false;  // the entry says how its view is split (another, its code name, does not)
        // Writes the entry's panes to its sheet and resets the state. It runs at each opening and
        // closing of an entry, so values do not pass from one entry to the next.
        auto done = [&] {
            if (at && split) {
                at->View.FrozenColumns = hMode == 2 ? std::clamp(hPos, 0, kMaxCols - 1) : 0;
                at->View.FrozenRows = vMode == 2 ? std::clamp(vPos, 0, kMaxRows - 1) : 0;
            }
            at = nullptr, hMode = vMode = 0, hPos = vPos = 0, split = false;
        };
        const std::string_view text(settings);
        EachTag(settings, [&](std::string_view n, std::string_view t, size_t after) {
            if (n == "config:config-item-map-entry") {
                done();
                const std::string name = FromFile(LookAttr(t, "config:name"));
                // An entry that names no sheet leaves `at` null, and its items are ignored.
                for (const auto& sh : f.Sheets)
                    if (f.Book.SheetName(sh->Index) == name) at = &detail::Sheet(f.Book, sh->Index);
            } else if (n == "/config:config-item-map-entry") {
                done();
            } else if (n == "config:config-item" && at && t.back() != '/') {
                const std::string_view key = LookAttr(t, "config:name");
                const size_t end = text.find('<', after);
                if (end == std::string_view::npos) return;
                const double v = LookNumber(text.substr(after, end - after));
                // The clamp makes the conversion to an integer well defined whatever the file
                // says.
                const int32_t whole = int32_t(std::clamp(v, 0.0, double(kMaxRows)));
                if (key == "HorizontalSplitMode") hMode = whole, split = true;
                else if (key == "VerticalSplitMode") vMode = whole, split = true;
                else if (key == "HorizontalSplitPosition") hPos = whole, split = true;
                else if (key == "VerticalSplitPosition") vPos = whole, split = true;
            }
        });
        done();
    }
    // The styles conditional formats name, only for a book that has them.
    OdsCellLooks condStyles;
    if (content.find("<calcext:conditional-format") != std::string::npos) {
        // Both parts go into one map, so an automatic style in the content finds its parents among
        // the common ones. The content is read up to its body, where the sheets begin.
        ReadOdsCellLooks(stylesPart, condStyles);
        const size_t body = content.find("<office:body");
        ReadOdsCellLooks(std::string_view(content).substr(0, body), condStyles);
    }
    struct CellLook {
        int32_t Colour = -1;
        bool Wrap = false;
    };
    std::unordered_map<std::string, int32_t> columnWidths, rowHeights;
    std::unordered_map<std::string, CellLook> cellLooks;
    // The style opened last; the property elements that follow belong to it.
    std::string style, family;
    // Counts the tables as they open, so the first one makes it 0.
    int sheet = -1;
    int64_t row = 0, col = 0, rowRepeat = 1;
    // The default cell style of each column of the current table, used by cells that name none.
    std::vector<std::string> columnStyles;
    SheetData* data = nullptr;
    // Calc sizes every column: those of the style of its last run (the
    // columns on to the sheet's end) have the sheet's default width.
    struct Run {
        // Columns described by one element: the first of them and how many it stands for.
        int64_t First, Count;
        std::string Style;
    };
    std::vector<Run> runs;
    int64_t cellCol = 0;  // where the cell being read starts
    OdsValidationCells validationCells;
    const std::string_view text(content);
    EachTag(content, [&](std::string_view n, std::string_view t, size_t after) {
        // A note sits inside its cell, and `col` has moved past that cell by then, so `cellCol`
        // gives its place.
        if (n == "office:annotation" && data && t.back() != '/' && row < kMaxRows && cellCol < kMaxCols) {
            const size_t end = text.find("</office:annotation>", after);
            if (end != std::string_view::npos) {
                // Starts at the '>' of the annotation's own tag.
                data->Comments[{int32_t(row), int32_t(cellCol)}] = RunsText(text, after - 1, end, {}, "text:p");
                // Its author, where the note names one.
                const size_t by = text.find("<dc:creator>", after);
                // The check against `end` keeps the author of a later note from being taken for
                // this one's.
                if (by != std::string_view::npos && by < end) {
                    const size_t close = text.find("</dc:creator>", by);
                    if (close != std::string_view::npos && close < end)
                        if (std::string who = FromFile(LookText(text.substr(by + 12, close - by - 12))); !who.empty())
                            data->CommentAuthors[{int32_t(row), int32_t(cellCol)}] = std::move(who);
                }
            }
            return;
        }
        // With A in one style and B to the sheet's end in another, the second style's width
        // becomes the default and A alone is stored. This waits for the closing tag because the
        // last run is not known earlier.
        if (n == "/table:table" && data && !runs.empty()) {
            const std::string usual = runs.back().Style;
            if (auto w = columnWidths.find(usual); w != columnWidths.end() && w->second > 0)
                data->View.DefaultColumnWidth = std::min(w->second, kMaxColumnWidth);
            for (const Run& r : runs)
                if (auto w = columnWidths.find(r.Style); r.Style != usual && w != columnWidths.end())
                    PutSizes(data->ColumnWidths, r.First, r.Count, w->second, kMaxCols, kMaxColumnWidth);
            runs.clear();
        }
        if (n == "calcext:conditional-formats" && data && t.back() != '/') {
            const size_t end = text.find("</calcext:conditional-formats>", after);
            // Handles the whole block in a pass of its own. This pass then goes on through the
            // same tags, whose names match no branch below.
            if (end != std::string_view::npos) ReadOdsConditionalFormats(text, after, end, condStyles, *data);
            return;
        }
        if (n == "style:style") {
            // Names are kept as the file writes them, entities included; the lookups below use the
            // same raw form, so they agree.
            style = std::string(LookAttr(t, "style:name"));
            family = std::string(LookAttr(t, "style:family"));
        } else if (n == "style:table-column-properties" && family == "table-column") {
            columnWidths[style] = LengthPixels(LookAttr(t, "style:column-width"));
        } else if (n == "style:table-row-properties" && family == "table-row") {
            // Calc writes every row's height; only those the user set count.
            if (LookAttr(t, "style:use-optimal-row-height") == "false")
                rowHeights[style] = LengthPixels(LookAttr(t, "style:row-height"));
        } else if (n == "style:table-cell-properties" && family == "table-cell") {
            if (LookAttr(t, "fo:wrap-option") == "wrap") cellLooks[style].Wrap = true;
        } else if (n == "style:text-properties" && family == "table-cell") {
            if (const int32_t c = HexColour(LookAttr(t, "fo:color")); c >= 0) cellLooks[style].Colour = c;
        } else if (n == "table:table") {
            // Everything that belongs to one table starts afresh. A table beyond the sheets in `f`
            // leaves `data` null, which turns off the branches that would write to it.
            ++sheet, row = 0, rowRepeat = 1;
            columnStyles.clear();
            runs.clear();
            data = size_t(sheet) < f.Sheets.size() ? &detail::Sheet(f.Book, f.Sheets[size_t(sheet)]->Index) : nullptr;
            col = 0;
        } else if (n == "table:table-column" && data) {
            const std::string_view r = LookAttr(t, "table:number-columns-repeated");
            // At least one column, so a count of 0 or an unreadable one still moves `col` forward.
            const int64_t count = std::clamp<int64_t>(r.empty() ? 1 : int64_t(LookNumber(r)), 1, kMaxCols);
            runs.push_back({col, count, std::string(LookAttr(t, "table:style-name"))});
            if (const std::string_view v = LookAttr(t, "table:visibility"); (v == "collapse" || v == "filter") && col < kMaxCols)
                data->View.HiddenColumns.Set(int32_t(col), int32_t(std::min<int64_t>(col + count, kMaxCols) - 1), true);
            const std::string cells(LookAttr(t, "table:default-cell-style-name"));
            for (int64_t k = 0; k < count && columnStyles.size() < size_t(kMaxCols); ++k) columnStyles.push_back(cells);
            col += count;
        } else if (n == "table:table-row" && data) {
            const std::string_view r = LookAttr(t, "table:number-rows-repeated");
            // Remembered until the row ends, since its cells and merges also apply to each
            // repetition.
            rowRepeat = std::clamp<int64_t>(r.empty() ? 1 : int64_t(LookNumber(r)), 1, kMaxRows);
            if (const std::string_view v = LookAttr(t, "table:visibility"); (v == "collapse" || v == "filter") && row < kMaxRows)
                data->View.HiddenRows.Set(int32_t(row), int32_t(std::min<int64_t>(row + rowRepeat, kMaxRows) - 1), true);
            if (auto h = rowHeights.find(std::string(LookAttr(t, "table:style-name"))); h != rowHeights.end())
                PutSizes(data->RowHeights, row, rowRepeat, h->second, kMaxRows, kMaxRowHeight);
            col = 0;
            // An empty row element has no closing tag, so the count moves on here instead of
            // below.
            if (t.back() == '/') row += rowRepeat, rowRepeat = 1;
        } else if (n == "/table:table-row") {
            row += rowRepeat, rowRepeat = 1;
        } else if ((n == "table:table-cell" || n == "table:covered-table-cell") && data) {
            const std::string_view r = LookAttr(t, "table:number-columns-repeated");
            const int64_t count = std::clamp<int64_t>(r.empty() ? 1 : int64_t(LookNumber(r)), 1, kMaxCols);
            cellCol = col;
            // A merge: where the cell spans more than itself (the cells it
            // covers follow it, and the rows below hold theirs).
            const std::string_view spanCols = LookAttr(t, "table:number-columns-spanned"),
                                   spanRows = LookAttr(t, "table:number-rows-spanned");
            if ((!spanCols.empty() || !spanRows.empty()) && row < kMaxRows && col < kMaxCols) {
                const int64_t across = std::clamp<int64_t>(spanCols.empty() ? 1 : int64_t(LookNumber(spanCols)), 1, kMaxCols);
                const int64_t down = std::clamp<int64_t>(spanRows.empty() ? 1 : int64_t(LookNumber(spanRows)), 1, kMaxRows);
                // A repeated row repeats its merges, each within its own row.
                const int64_t rows = down == 1 ? std::min<int64_t>(rowRepeat, kMaxRows - row) : 1;
                // A cell across two columns in a row repeated 3 times from row 5 gives merges in
                // rows 5, 6 and 7. A cell that spans itself alone gives none.
                for (int64_t k = 0; k < rows && (across > 1 || down > 1); ++k) {
                    orcus::spreadsheet::range_t m;
                    m.first.row = orcus::spreadsheet::row_t(row + k);
                    m.first.column = orcus::spreadsheet::col_t(col);
                    // The last row is included in the range, hence the -1, and is cut to the
                    // sheet's end; so is the last column.
                    m.last.row = orcus::spreadsheet::row_t(std::min<int64_t>(row + k + down - 1, kMaxRows - 1));
                    m.last.column = orcus::spreadsheet::col_t(std::min<int64_t>(col + across - 1, kMaxCols - 1));
                    f.Sheets[size_t(sheet)]->Props.set_merge_cell_range(m);
                }
            }
            if (const std::string_view v = LookAttr(t, "table:content-validation-name"); !v.empty())
                validationCells.Add(sheet, row, col, rowRepeat, count, v);
            // The cell's own style comes first, then its column's default.
            std::string name(LookAttr(t, "table:style-name"));
            if (name.empty() && col < int64_t(columnStyles.size())) name = columnStyles[size_t(col)];
            const auto look = cellLooks.find(name);
            // Only the cells the reader made: a style repeated over empty
            // cells makes none.
            if (look != cellLooks.end() && row < kMaxRows)
                for (auto it = data->Rows.lower_bound(int32_t(row)); it != data->Rows.end() && it->first < row + rowRepeat; ++it)
                    for (auto& [c, d] : it->second) {
                        // Leaves out cells of the row outside the columns this element stands for.
                        if (c < col || c >= col + count) continue;
                        // A copy is changed and then interned, so cells that share the old style
                        // number keep their look.
                        CellStyle st = detail::StyleAt(f.Book, d.Style);
                        if (look->second.Colour >= 0) st.FontColour = look->second.Colour;
                        // Wrapping is set either way, while the colour above is touched only when
                        // the style names one.
                        st.Wrap = look->second.Wrap;
                        d.Style = detail::InternStyle(f.Book, st);
                    }
            col += count;
        }
    });
    // Calc's named database ranges, once the header cells are in; the
    // validations the cells name.
    ReadOdsTables(f, content);
    ReadOdsValidations(f, content, validationCells);
}

// Puts the sheets' conditional formats into an archive already written. `sheets` must be in the
// order of the written parts, as the first is taken to be sheet1.xml. False comes with a message
// in `error`; having nothing to write is a success.
bool WriteConditionalFormats(ArchiveEdit& archive, const std::vector<const SheetData*>& sheets, std::string& error) {
    bool any = false;
    for (const SheetData* s : sheets) any = any || !s->Conditions.Empty();
    if (!any) return true;
    // The writer leaves its own list of differential styles empty.
    const std::string kEmpty = "<dxfs count=\"0\"/>";
    std::string* styles = archive.Part("xl/styles.xml");
    if (!styles || styles->find(kEmpty) == std::string::npos) return true;
    std::string dxfs;
    // The number of styles from the sheets before, which is where the next sheet's numbering
    // starts. If the first sheet has two, the second sheet's style 0 becomes 2 in the book's list.
    size_t count = 0;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const SheetData& s = *sheets[i];
        if (s.Conditions.Empty()) continue;
        const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        std::string* xml = archive.Part(name);
        if (!xml) {
            error = "cannot read back the written sheet " + name;
            return false;
        }
        // In the place the format gives them: after the merges, before
        // everything that follows them in a sheet.
        size_t at = std::string::npos;
        // The earliest of these elements marks the place. One that is absent gives npos, the
        // largest value, so the minimum passes it over, and the closing tag serves when none of
        // the others is there.
        for (const char* next : {"<dataValidations", "<hyperlinks", "<printOptions", "<pageMargins", "<pageSetup",
                                 "<headerFooter", "<rowBreaks", "<colBreaks", "<drawing", "<legacyDrawing", "<tableParts",
                                 "<extLst", "</worksheet>"})
            at = std::min(at, xml->find(next));
        if (at == std::string::npos) {
            error = "the written sheet " + name + " has no end";
            return false;
        }
        // Uses `count` before this sheet's styles are added to it below; the other way round the
        // numbers would point past them.
        xml->insert(at, ConditionsXml(s.Conditions, count));
        for (const std::string& d : s.Conditions.Styles) dxfs += d;
        count += s.Conditions.Styles.size();
    }
    // The list is written last, once all sheets have added their styles. Rules without any style
    // leave the empty list as it was.
    styles->replace(styles->find(kEmpty), kEmpty.size(),
                    count ? "<dxfs count=\"" + std::to_string(count) + "\">" + dxfs + "</dxfs>" : kEmpty);
    return true;
}

} // namespace platform::sheet::files
