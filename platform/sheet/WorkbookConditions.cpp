/*
 * Reads a sheet's conditional formatting XML into ranges and rules, writes it back, and adjusts it
 * when rows or columns are inserted or deleted. Reading cuts each block into an opening tag, rules
 * with the text before them, and a tail; writing joins these again and replaces only style
 * numbers, moved ranges and changed formulas. What the fields do not cover thus survives the round
 * trip. Style numbers pass through a callback on reading and are counted from a given first one on
 * writing.
 */
#include "platform/sheet/WorkbookConditions.h"
#include "platform/sheet/WorkbookReferenceMoves.h"
#include "platform/sheet/formula/FormulaParse.h"
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform::sheet {

namespace {

// The value of attribute `name` in a tag (no entities).
std::string Attr(std::string_view tag, std::string_view name) {
    // The space in front keeps a name from matching the end of a longer one. Only values in double
    // quotes are found.
    const std::string key = " " + std::string(name) + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string_view::npos) return {};
    const size_t from = at + key.size(), to = tag.find('"', from);
    return to == std::string_view::npos ? std::string() : std::string(tag.substr(from, to - from));
}

// "B7" or "$B$7".
bool KeptCell(std::string_view t, int32_t& col, int32_t& row) {
    // Letters count in base 26 with A as 1, then both numbers drop to count from 0: "AB12" gives 1
    // * 26 + 2 = 28, so column 27, and row 11. At most three letters and seven digits are read,
    // which keeps both within int32_t; anything left over fails the test at the end.
    size_t i = 0;
    int64_t c = 0, r = 0;
    if (i < t.size() && t[i] == '$') ++i;
    const size_t letters = i;
    while (i < t.size() && i - letters < 3 && t[i] >= 'A' && t[i] <= 'Z') c = c * 26 + (t[i++] - 'A' + 1);
    if (i < t.size() && t[i] == '$') ++i;
    const size_t digits = i;
    while (i < t.size() && i - digits < 7 && t[i] >= '0' && t[i] <= '9') r = r * 10 + (t[i++] - '0');
    if (c < 1 || r < 1 || i != t.size() || digits == i) return false;
    col = int32_t(c - 1), row = int32_t(r - 1);
    return true;
}

} // namespace

std::vector<CellRange> ConditionRanges(std::string_view sqref) {
    std::vector<CellRange> out;
    // A part that cannot be read is skipped and the rest kept. Doubled spaces only make an empty
    // part, which is skipped the same way.
    for (size_t p = 0; p < sqref.size();) {
        size_t e = sqref.find(' ', p);
        if (e == std::string_view::npos) e = sqref.size();
        const std::string_view part = sqref.substr(p, e - p);
        p = e + 1;
        const size_t colon = part.find(':');
        CellRange r;
        if (!KeptCell(part.substr(0, colon), r.Left, r.Top) ||
            (colon != std::string_view::npos && !KeptCell(part.substr(colon + 1), r.Right, r.Bottom)))
            continue;
        if (colon == std::string_view::npos) r.Right = r.Left, r.Bottom = r.Top;
        // Corners may come in any order: "B5:A1" is kept as A1:B5.
        if (r.Left > r.Right) std::swap(r.Left, r.Right);
        if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
        out.push_back(r);
    }
    return out;
}

namespace {

std::string RangesText(const std::vector<CellRange>& ranges) {
    std::string out;
    for (const CellRange& r : ranges) {
        if (!out.empty()) out += ' ';
        out += CellName(r.Left, r.Top);
        // A single cell is written without a colon, as in "A1:B3 D4".
        if (r.Right != r.Left || r.Bottom != r.Top) out += ":" + CellName(r.Right, r.Bottom);
    }
    return out;
}

// The lead is whatever stood before the rule in its block. It is kept in front of the rule's own
// XML so that writing puts it back in place.
ConditionRule ReadRule(std::string lead, std::string_view rule, const std::function<long(long)>& style) {
    ConditionRule out;
    const size_t gt = rule.find('>');
    const std::string_view tag = rule.substr(0, gt);
    out.Kind = Attr(tag, "type");
    out.Operator = Attr(tag, "operator");
    out.Priority = std::atol(Attr(tag, "priority").c_str());
    const std::string stop = Attr(tag, "stopIfTrue");
    out.StopIfTrue = stop == "1" || stop == "true";
    if (const std::string id = Attr(tag, "dxfId"); !id.empty()) {
        const double n = std::strtod(id.c_str(), nullptr);
        // The range is tested before the cast, as turning a double too large for a long into one
        // is undefined. A number the callback does not know becomes kMissingStyle, which writing
        // treats as "leave alone".
        const long at = n >= 0 && n < 1e9 ? style(long(n)) : -1;
        out.Style = at >= 0 ? at : ConditionRule::kMissingStyle;
    }
    // Starts after the rule's opening tag; 9 is the length of "<formula>". An unclosed formula
    // ends the reading, with those before it kept.
    for (size_t f = gt; (f = rule.find("<formula>", f)) != std::string_view::npos;) {
        const size_t fe = rule.find("</formula>", f);
        if (fe == std::string_view::npos) break;
        out.Formulas.push_back(KeptFormulaText(rule.substr(f + 9, fe - f - 9)));
        f = fe;
    }
    out.Xml = std::move(lead);
    out.Xml.append(rule);
    return out;
}

// A rule that keeps no XML, written from its fields.
std::string RuleFieldsXml(const ConditionRule& rule, size_t firstStyle) {
    std::string xml = "<cfRule type=\"" + rule.Kind + "\" priority=\"" + std::to_string(rule.Priority) + "\"";
    if (rule.StopIfTrue) xml += " stopIfTrue=\"1\"";
    if (!rule.Operator.empty()) xml += " operator=\"" + rule.Operator + "\"";
    // The rule's style counts from 0 within the book's own list: style 2 with firstStyle 4 is
    // written as dxfId="6".
    if (rule.Style >= 0 && rule.Style != ConditionRule::kMissingStyle)
        xml += " dxfId=\"" + std::to_string(firstStyle + size_t(rule.Style)) + "\"";
    if (rule.Formulas.empty()) return xml + "/>";
    xml += '>';
    for (const std::string& f : rule.Formulas) xml += "<formula>" + KeptFormulaXml(f) + "</formula>";
    return xml + "</cfRule>";
}

// The rule's kept XML with its style numbered from `firstStyle` and the
// formulas that changed written in.
std::string RuleXml(const ConditionRule& rule, size_t firstStyle) {
    if (rule.Xml.empty()) return RuleFieldsXml(rule, firstStyle);
    std::string xml = rule.Xml;
    // The kept XML may begin with the lead, so the rule's tag has to be searched for.
    const size_t start = xml.find("<cfRule");
    if (start == std::string::npos) return xml;
    const size_t gt = xml.find('>', start);
    // A missing style keeps the number it was read with, and a tag without dxfId is not given one.
    if (rule.Style >= 0 && rule.Style != ConditionRule::kMissingStyle) {
        const size_t d = xml.find(" dxfId=\"", start);
        if (d != std::string::npos && d < gt) {
            const size_t from = d + 8, to = xml.find('"', from);
            if (to != std::string::npos) xml.replace(from, to - from, std::to_string(firstStyle + size_t(rule.Style)));
        }
    }
    size_t n = 0;
    // The end of the tag is searched for again, because a style number of another length has moved
    // it since gt was taken.
    for (size_t at = xml.find('>', start); at != std::string::npos && (at = xml.find("<formula>", at)) != std::string::npos; ++n) {
        const size_t from = at + 9, to = xml.find("</formula>", from);
        if (to == std::string::npos) break;
        // The nth formula in the XML belongs to the nth in Formulas. They are compared as read, so
        // an unchanged one keeps its exact spelling in the XML.
        if (n < rule.Formulas.size() && KeptFormulaText(std::string_view(xml).substr(from, to - from)) != rule.Formulas[n]) {
            const std::string written = KeptFormulaXml(rule.Formulas[n]);
            xml.replace(from, to - from, written);
            // Goes on after the text just written, whose length may differ from the old one.
            at = from + written.size();
        } else {
            at = to;
        }
    }
    return xml;
}

bool FollowFormat(ConditionalFormat& format, const std::function<bool(std::string&)>& follow) {
    bool changed = false;
    for (ConditionRule& rule : format.Rules)
        for (std::string& text : rule.Formulas) {
            // Rules hold formulas without the "=" that follow expects, so it is put on for the
            // call and taken off again.
            std::string input = "=" + text;
            if (!follow(input)) continue;
            text = input.substr(1);
            changed = true;
        }
    return changed;
}

} // namespace

void ReadConditionsXml(std::string_view xml, SheetConditions& into, const std::function<long(long)>& style) {
    static constexpr std::string_view kClose = "</conditionalFormatting>";
    for (size_t at = 0; (at = xml.find("<conditionalFormatting", at)) != std::string_view::npos;) {
        const size_t end = xml.find(kClose, at);
        if (end == std::string_view::npos) break;
        const std::string_view block = xml.substr(at, end - at);
        at = end + kClose.size();
        ConditionalFormat format;
        const size_t gt = block.find('>');
        format.Open = std::string(block.substr(0, gt == std::string_view::npos ? block.size() : gt + 1));
        format.Sqref = Attr(format.Open, "sqref");
        format.Ranges = ConditionRanges(format.Sqref);
        size_t from = format.Open.size();
        for (size_t r; (r = block.find("<cfRule", from)) != std::string_view::npos;) {
            const size_t rgt = block.find('>', r);
            size_t rend = rgt == std::string_view::npos ? block.size() : rgt + 1;
            // A rule closed in its own tag, with "/" before ">", ends there. Any other runs to its
            // closing tag, or to the end of the block when that is lacking.
            if (rgt != std::string_view::npos && block[rgt - 1] != '/') {
                const size_t close = block.find("</cfRule>", r);
                rend = close == std::string_view::npos ? block.size() : close + 9;
            }
            format.Rules.push_back(ReadRule(std::string(block.substr(from, r - from)), block.substr(r, rend - r), style));
            from = rend;
        }
        // What follows the last rule, or the whole inside of a block without rules. The closing
        // tag is not in it; ConditionsXml adds that itself.
        format.Tail = std::string(block.substr(std::min(from, block.size())));
        into.Formats.push_back(std::move(format));
    }
}

std::string ConditionsXml(const SheetConditions& conditions, size_t firstStyle) {
    std::string out;
    for (const ConditionalFormat& f : conditions.Formats) {
        std::string open = f.Open.empty() ? "<conditionalFormatting sqref=\"\">" : f.Open;
        const size_t q = open.find(" sqref=\"");
        const size_t qe = q == std::string::npos ? q : open.find('"', q + 8);
        // The text as read is preferred, so unmoved ranges come back as they were spelled.
        // MoveConditions empties Sqref, and then Ranges is written.
        if (qe != std::string::npos) open.replace(q + 8, qe - q - 8, f.Sqref.empty() ? RangesText(f.Ranges) : f.Sqref);
        out += open;
        for (const ConditionRule& rule : f.Rules) out += RuleXml(rule, firstStyle);
        out += f.Tail;
        out += "</conditionalFormatting>";
    }
    return out;
}

// A positive count inserts that many before first, a negative one deletes from first on. Ranges
// are shifted or shrunk, and a format with none left goes away with its rules.
void MoveConditions(SheetConditions& conditions, bool rows, int32_t first, int32_t count) {
    const int64_t end = rows ? kSheetRows : kSheetColumns;
    // Deleting two at 3 takes 3 and 4, so 5 becomes 3. An edge inside them goes to 3 as a low edge
    // and to 2 as a high one, so a range of just 3 to 4 ends up reversed and is dropped below.
    const auto move = [&](int64_t i, bool high) -> int64_t {
        if (i < first) return i;
        if (count > 0) return i + count;
        if (i >= int64_t(first) - count) return i + count;
        return high ? int64_t(first) - 1 : first;  // inside the deleted ones
    };
    std::vector<ConditionalFormat> kept;
    for (ConditionalFormat& f : conditions.Formats) {
        // One read without ranges to move stays as it is.
        if (!f.Open.empty() && f.Open.find(" sqref=\"") == std::string::npos) {
            kept.push_back(std::move(f));
            continue;
        }
        std::vector<CellRange> ranges;
        int32_t baseLeft = 0, baseTop = 0;
        for (CellRange r : f.Ranges) {
            int32_t& lo = rows ? r.Top : r.Left;
            int32_t& hi = rows ? r.Bottom : r.Right;
            // An insertion may push a range past the sheet: its end is cut to the last row or
            // column, and it is dropped when its start is off too.
            const int64_t a = move(lo, false), b = std::min<int64_t>(move(hi, true), end - 1);
            if (b < a || a >= end) continue;
            lo = int32_t(a), hi = int32_t(b);
            if (ranges.empty()) {
                // The cell the rules' formulas are seen from now, where it was.
                baseLeft = r.Left, baseTop = r.Top;
                int32_t& was = rows ? baseTop : baseLeft;
                // Turns the new position back into the old numbering. With 3 and 4 deleted from a
                // range 3 to 9, its top is now 3, which was 5, so dr is 2 and the formulas are
                // rewritten as seen from 5.
                if (was >= first) was -= count;
            }
            ranges.push_back(r);
        }
        if (ranges.empty()) continue;
        // A first row (column) deleted: the formulas are written as seen
        // from the first one left, before they follow the shift.
        const int32_t dc = baseLeft - f.Ranges[0].Left, dr = baseTop - f.Ranges[0].Top;
        if (dc != 0 || dr != 0)
            FollowFormat(f, [&](std::string& input) {
                std::string moved = "=" + formula::FormulaCopiedBy(std::string_view(input).substr(1), dc, dr);
                if (moved == input) return false;
                input = std::move(moved);
                return true;
            });
        f.Ranges = std::move(ranges);
        f.Sqref.clear();
        kept.push_back(std::move(f));
    }
    conditions.Formats = std::move(kept);
}

bool FollowConditionFormulas(SheetConditions& conditions, const std::function<bool(std::string&)>& follow) {
    bool changed = false;
    // FollowFormat stands first so that it runs for every format; with changed in front, the first
    // change would skip the rest.
    for (ConditionalFormat& f : conditions.Formats) changed = FollowFormat(f, follow) || changed;
    return changed;
}

} // namespace platform::sheet
