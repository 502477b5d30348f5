// Structured references read from their text; the book resolves them
// against its tables.
#include "platform/sheet/formula/FormulaStructuredRefs.h"

#include <algorithm>
#include <strings.h>

namespace platform::sheet::formula {

namespace {

// A table's column names are at most this long, and one reference names a
// few of them and its areas.
constexpr size_t kMaxStructuredRef = 4096;

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return s;
}

// A column's name with its escapes ("'#", "'[", "']", "''") undone.
std::string Unescaped(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Only an apostrophe with a letter after it is dropped, so "It''s" gives "It's" while a
        // lone one at the very end stays in the name.
        if (s[i] == '\'' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    return out;
}

// Adds the item's bit to `areas` rather than setting it, so a list such as "[#Headers],[#Data]"
// gathers both (2 | 1 = 3). Letter case and outer blanks do not matter, and an unknown item leaves
// `areas` as it was.
bool Specifier(std::string_view s, uint8_t& areas) {
    struct Item {
        const char* Text;
        uint8_t Area;
    };
    static constexpr Item kItems[] = {{"#All", StructuredRef::kAll},         {"#Data", StructuredRef::kData},
                                      {"#Headers", StructuredRef::kHeaders}, {"#Totals", StructuredRef::kTotals},
                                      {"#This Row", StructuredRef::kThisRow}};
    s = Trimmed(s);
    for (const Item& i : kItems)
        if (s.size() == std::char_traits<char>::length(i.Text) && strncasecmp(s.data(), i.Text, s.size()) == 0) {
            areas |= i.Area;
            return true;
        }
    return false;
}

// One bracketed item at `at` ("[Value]", "[#Data]"): its text, `at` past it.
bool Item(std::string_view s, size_t& at, std::string_view& item) {
    if (at >= s.size() || s[at] != '[') return false;
    const size_t end = StructuredRefEnd(s, at);
    if (end == 0) return false;
    // `end` lies past the closing bracket, so two letters come off: "[Value]" at 0 ends at 7 and
    // the item is the 5 letters from 1.
    item = s.substr(at + 1, end - at - 2);
    at = end;
    return true;
}

void SkipBlanks(std::string_view s, size_t& at) {
    while (at < s.size() && Blank(s[at])) ++at;
}

// Items of the bracketed list "[#Headers],[Suburb]:[Value]": the areas
// and the columns.
bool Items(std::string_view s, StructuredRef& out) {
    size_t at = 0;
    bool columns = false;
    while (true) {
        SkipBlanks(s, at);
        std::string_view item;
        if (!Item(s, at, item)) return false;
        if (!item.empty() && item.front() == '#') {
            if (!Specifier(item, out.Areas)) return false;
        } else {
            if (columns) return false;  // one column or one span of them
            columns = true;
            // A single column is a span of one; a ":" after it then replaces only the last.
            out.FirstColumn = out.LastColumn = Unescaped(item);
            SkipBlanks(s, at);
            if (at < s.size() && s[at] == ':') {
                ++at;
                SkipBlanks(s, at);
                // The far end of a span has to be a column: "[Suburb]:[#Data]" is refused.
                if (!Item(s, at, item) || (!item.empty() && item.front() == '#')) return false;
                out.LastColumn = Unescaped(item);
            }
        }
        SkipBlanks(s, at);
        if (at >= s.size()) return true;
        // A comma promises another item, so a list ending in one fails on the next turn, where
        // Item finds no bracket.
        if (s[at++] != ',') return false;
    }
}

} // namespace

// Expects `at` on the opening "[". Depth goes to 1 there and to 2 inside an item, and the bracket
// that brings it back to 0 must come within kMaxStructuredRef letters of `at`.
size_t StructuredRefEnd(std::string_view text, size_t at) {
    int depth = 0;
    for (size_t i = at; i < text.size() && i - at < kMaxStructuredRef; ++i) {
        const char c = text[i];
        if (c == '\'' && depth > 0) {
            // An escaped bracket must not change the depth: in "[a']b]" the first "]" belongs to
            // the name.
            ++i;  // the escaped letter
        } else if (c == '[') {
            if (++depth > 2) return 0;
        } else if (c == ']') {
            if (--depth == 0) return i + 1;
        }
    }
    return 0;
}

// `out` is reset first but filled along the way, so after a false answer it may hold a table name
// or part of a list.
bool ReadStructuredRef(std::string_view text, StructuredRef& out) {
    out = {};
    const size_t open = text.find('[');
    out.Table = std::string(text.substr(0, open));
    if (out.Table.empty()) return false;
    if (open == std::string_view::npos) return true;
    // Also refuses brackets that do not close, since the 0 returned for them cannot equal the size
    // of a text with a table name.
    if (StructuredRefEnd(text, open) != text.size()) return false;
    const std::string_view inner = Trimmed(text.substr(open + 1, text.size() - open - 2));
    if (inner.empty()) return true;
    if (inner.front() == '#') return Specifier(inner, out.Areas);
    if (inner.front() == '@') {
        out.Areas = StructuredRef::kThisRow;
        const std::string_view rest = Trimmed(inner.substr(1));
        if (rest.empty()) return true;
        // kThisRow is already set when Items adds to it, so another area beside "@" makes the
        // value differ and the reference is refused: with "#Data" it is 8 | 1 = 9.
        if (rest.front() == '[') return Items(rest, out) && out.Areas == StructuredRef::kThisRow;
        out.FirstColumn = out.LastColumn = Unescaped(rest);
        return true;
    }
    if (inner.front() == '[') return Items(inner, out);
    // Cut from `text` and not from `inner`, so blanks around a plain column name stay part of it.
    out.FirstColumn = out.LastColumn = Unescaped(text.substr(open + 1, text.size() - open - 2));
    return true;
}

std::string StructuredRefsForXlsx(std::string_view f) {
    std::string out;
    out.reserve(f.size() + 16);
    size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        // Quoted strings and quoted sheet names are copied whole, a doubled quote counting as a
        // letter of them, so a bracket inside is never rewritten. One left open runs to the end of
        // the formula.
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < f.size() && (f[j] != c || (j + 1 < f.size() && f[j + 1] == c))) j += f[j] == c ? 2 : 1;
            j = std::min(f.size(), j + 1);
            out.append(f, i, j - i);
            i = j;
            continue;
        }
        // A bracket that opens the formula has no table name before it. It is copied as a plain
        // letter, as is one that does not close.
        const size_t end = c == '[' && i > 0 ? StructuredRefEnd(f, i) : 0;
        if (end == 0) {
            out += c;
            ++i;
            continue;
        }
        const std::string_view inner = Trimmed(f.substr(i + 1, end - i - 2));
        // Three forms come out: "T[@]" gives "T[#This Row]", "T[@[A]:[B]]" gives "T[[#This
        // Row],[A]:[B]]", and "T[@A]" gives "T[[#This Row],[A]]", where the bare name gains
        // brackets of its own.
        if (!inner.empty() && inner.front() == '@') {
            const std::string_view rest = Trimmed(inner.substr(1));
            if (rest.empty())
                out += "[#This Row]";
            else if (rest.front() == '[')
                out.append("[[#This Row],").append(rest).append("]");
            else
                out.append("[[#This Row],[").append(rest).append("]]");
        } else {
            out.append(f, i, end - i);
        }
        // Going on past the whole reference keeps an escaping apostrophe in a column name from
        // being taken for an opening quote.
        i = end;
    }
    return out;
}

} // namespace platform::sheet::formula
