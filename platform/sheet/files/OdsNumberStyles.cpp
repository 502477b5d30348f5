// The .ods number styles: what liborcus leaves out of an .ods file, read
// from its content.xml and styles.xml after it (number styles as format
// codes, time and percentage values, texts with the spaces they hold).
#include "platform/sheet/files/OdsNumberStyles.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/FormulaDialects.h"
#include "platform/sheet/files/OrcusImport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::sheet::files {

namespace {

// The number formats of an .ods file, which the reader leaves out: its
// number styles (content.xml and styles.xml) as format codes, given to the
// cells whose cell style names one, and the time and percentage values the
// reader drops. One pass over the XML as Calc writes it.
class OdsNumberFormats {
public:
    OdsNumberFormats(Factory& f) : F(f) {}

    void Read(const std::string& styles, const std::string* content) {
        Scan(styles, false);
        if (content) {
            // Texts compare with their case unless the book's settings
            // say not (the file format's default, as Calc saves it).
            F.Book.SetCaseSensitive(true);
            Scan(*content, true);
        }
    }

private:
    Factory& F;
    // A number style as written: its own section's code, its colour and
    // the styles it hands values to by their conditions (style:map).
    struct NumberStyle {
        std::string Code, Colour;
        std::vector<std::pair<std::string, std::string>> Maps;  // condition, style
        bool Text = false;                                      // a text style: its code is for texts
        bool Dates = false;                                     // a date or time style
    };
    std::unordered_map<std::string, NumberStyle> Styles;      // number style -> as written
    std::unordered_map<std::string, std::string> Codes;       // number style -> whole code
    std::unordered_map<std::string, std::string> CellStyles;  // cell style -> number style
    std::string Style;    // the number style being read
    NumberStyle Current;  // and what it has so far
    std::string& Code = Current.Code;
    bool Elapsed = false;  // the first of its hours, minutes or seconds counts on past a day
    bool LocaleOrder = false;  // a date style that follows the locale's order
    bool LocaleForm = false;   // a date style in the locale's own form (number:format-source)
    bool PercentStyle = false; // a "%" of its texts is the percent sign
    std::string Country;       // the style's country ("NZ"), for a currency it leaves unnamed
    // Where the whole digits of the last number:number end in the code, and
    // where they start: texts embedded among them go in counting from the end.
    size_t WholeStart = 0, WholeEnd = 0;

    // A date that follows the locale (number:automatic-order) shows as the
    // New Zealand date of the same parts, when there is one: day, month and
    // year in that order with its separators ("yyyy-mm-dd" as dd/mm/yyyy);
    // otherwise as written. The first of those with the parts wins.
    static std::string LocaleDate(const std::string& code) {
        static const char* const kDates[] = {"d/mm/yy",     "mm/yy",        "dd/mmm",      "mmmm",
                                             "dd/mm/yyyy",  "dd/mm/yy",     "d mmm yy",    "d mmm yyyy",
                                             "d mmmm yyyy", "d. mmm. yyyy", "d. mmmm yyyy", "mm-dd",
                                             "yy-mm-dd",    "yyyy-mm-dd"};
        const auto parts = [](std::string_view c, std::vector<std::string>& out) {
            for (size_t i = 0; i < c.size();) {
                const char l = char(std::tolower(static_cast<unsigned char>(c[i])));
                if (l == 'd' || l == 'm' || l == 'y') {
                    size_t e = i;
                    while (e < c.size() && std::tolower(static_cast<unsigned char>(c[e])) == l) ++e;
                    out.emplace_back(e - i, l);
                    i = e;
                } else if (std::strchr("/-., ", c[i])) {
                    ++i;
                } else {
                    return false;
                }
            }
            std::sort(out.begin(), out.end());
            return !out.empty();
        };
        std::vector<std::string> own;
        if (!parts(code, own)) return code;
        for (const char* date : kDates) {
            std::vector<std::string> theirs;
            if (parts(date, theirs) && theirs == own) return date;
        }
        return code;
    }
    static constexpr size_t kMaxStyles = 100000;
    // A text cell's own text where the reader's would differ from it.
    std::optional<std::string> CellText;

    // The text of a string cell from its content: its string value, or its
    // paragraphs (joined by line breaks) when they hold spaces written
    // <text:s/>; nothing when the reader's text is the cell's.
    static std::optional<std::string> StringCellText(std::string_view tag, std::string_view content) {
        const std::string value = Attr(tag, "office:string-value");
        if (!value.empty() || tag.find("office:string-value") != std::string_view::npos) return FromFile(value);
        if (content.find("<text:s") == std::string_view::npos) return std::nullopt;
        std::string text;
        bool inParagraph = false, first = true;
        for (size_t k = 0; k < content.size();) {
            const size_t lt = content.find('<', k);
            if (inParagraph) text += Unescape(content.substr(k, lt == std::string_view::npos ? std::string_view::npos : lt - k));
            if (lt == std::string_view::npos) break;
            const size_t gt = content.find('>', lt);
            if (gt == std::string_view::npos) break;
            const std::string_view inner = content.substr(lt + 1, gt - lt - 1);
            const std::string_view tagName = inner.substr(0, inner.find_first_of(" /\t\r\n"));
            k = gt + 1;
            if (tagName == "office:annotation") {
                // A comment's paragraphs are not the cell's.
                const size_t end = content.find("</office:annotation>", k);
                if (end == std::string_view::npos) break;
                k = end + 20;
            } else if (tagName == "text:p" || tagName == "text:h") {
                if (!first) text += '\n';
                first = false;
                inParagraph = inner.back() != '/';
            } else if (tagName == "/text:p" || tagName == "/text:h") {
                inParagraph = false;
            } else if (inParagraph && tagName == "text:s") {
                const std::string n = Attr(inner, "text:c");
                text.append(size_t(std::clamp(n.empty() ? 1 : std::atoi(n.c_str()), 1, 1000)), ' ');
            } else if (inParagraph && tagName == "text:tab") {
                text += '\t';
            } else if (inParagraph && tagName == "text:line-break") {
                text += '\n';
            }
        }
        return FromFile(text);
    }

    // An ODF duration ("PT42H00M00S", "-PT06H00M00S", "P1DT2H") in days.
    static bool ParseDuration(const std::string& t, double& days) {
        size_t i = 0;
        const bool negative = !t.empty() && t[0] == '-';
        if (negative) ++i;
        if (i >= t.size() || t[i++] != 'P') return false;
        double total = 0;
        bool time = false, any = false;
        while (i < t.size()) {
            if (t[i] == 'T') {
                time = true, ++i;
                continue;
            }
            char* end = nullptr;
            const double n = std::strtod(t.c_str() + i, &end);
            const size_t at = size_t(end - t.c_str());
            if (at == i || at >= t.size() || !std::isfinite(n) || n < 0) return false;
            const char unit = t[at];
            if (unit == 'D' && !time) total += n * 86400;
            else if (unit == 'H' && time) total += n * 3600;
            else if (unit == 'M' && time) total += n * 60;
            else if (unit == 'S' && time) total += n;
            else return false;
            any = true;
            i = at + 1;
        }
        days = (negative ? -total : total) / 86400;
        return any;
    }
    int Sheet = -1;
    int64_t Row = 0, Col = 0, RowRepeat = 1;
    std::vector<std::string> ColumnStyles;

    static std::string Attr(std::string_view tag, std::string_view name) {
        for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
            if (at == 0 || tag[at - 1] != ' ' || at + name.size() + 1 >= tag.size() || tag[at + name.size()] != '=')
                continue;
            const char q = tag[at + name.size() + 1];
            const size_t b = at + name.size() + 2, e = tag.find(q, b);
            return Unescape(tag.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b));
        }
        return {};
    }
    static std::string Unescape(std::string_view t) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '&') {
                out += t[i];
                continue;
            }
            static const std::pair<const char*, char> kEntities[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool known = false;
            for (const auto& [e, c] : kEntities)
                if (t.substr(i, std::strlen(e)) == e) {
                    out += c, i += std::strlen(e) - 1, known = true;
                    break;
                }
            if (!known) out += '&';
        }
        return out;
    }
    static int64_t Repeat(std::string_view tag, const char* name) {
        const std::string r = Attr(tag, name);
        const int64_t n = r.empty() ? 1 : std::atoll(r.c_str());
        return std::clamp<int64_t>(n, 1, kSheetRows);
    }

    void Literal(const std::string& t) {
        // A point or comma beside a number's digits is text, not its decimal
        // point or a thousands scale.
        // A "%" is the percent sign only in a percentage style (in others a
        // text).
        const char* bare = Current.Dates ? "/-:., ()" : "/-: ()";
        if (t.size() == 1 && (std::strchr(bare, t[0]) || (t[0] == '%' && PercentStyle))) {
            Code += t;
        } else if (!t.empty()) {
            // Quoted; a quote itself after a backslash.
            std::string q = "\"";
            for (const char c : t) q += c == '"' ? std::string("\"\\\"\"") : std::string(1, c);
            Code += q + "\"";
        }
    }

    // A text among a number's whole digits (number:embedded-text), `position`
    // digits from their end: "000-000", "(000) 0000".
    void Embedded(const std::string& t, int position) {
        if (t.empty() || WholeEnd > Code.size() || WholeStart > WholeEnd) return;
        size_t at = WholeEnd;
        for (int n = 0; n < position && at > WholeStart;) {
            --at;
            if (Code[at] == '0' || Code[at] == '#' || Code[at] == '?') ++n;
        }
        std::string q = "\"";
        for (const char c : t) q += c == '"' ? std::string("\"\\\"\"") : std::string(1, c);
        q += "\"";
        Code.insert(at, q);
        WholeEnd += q.size();
    }

    // A time's part, in brackets when it is the first of an elapsed time.
    void TimePart(const std::string& letters) {
        Code += Elapsed ? "[" + letters + "]" : letters;
        Elapsed = false;
    }

    // A style's own section: its colour and code.
    static std::string Section(const NumberStyle& st) {
        static const std::pair<const char*, const char*> kColours[] = {
            {"#000000", "[Black]"},   {"#0000ff", "[Blue]"}, {"#00ffff", "[Cyan]"},  {"#00ff00", "[Green]"},
            {"#ff00ff", "[Magenta]"}, {"#ff0000", "[Red]"},  {"#ffffff", "[White]"}, {"#ffff00", "[Yellow]"}};
        std::string colour;
        for (const auto& [rgb, name] : kColours)
            if (strcasecmp(st.Colour.c_str(), rgb) == 0) colour = name;
        if (st.Code == "General" && !colour.empty()) return colour + "General";
        return colour + st.Code;
    }

    // The whole code of a number style: the sections of the styles its
    // conditions choose, then its own (a text style's is the text section).
    // Conditions that only say what the sections' places say ("value()>=0"
    // for the first of two) are left out, as a code typed so has them.
    std::string Resolve(const std::string& name) {
        const auto known = Codes.find(name);
        if (known != Codes.end()) return known->second;
        const auto it = Styles.find(name);
        if (it == Styles.end()) return {};
        const NumberStyle& st = it->second;
        if (st.Maps.empty()) return Codes[name] = Section(st);
        std::vector<std::string> conditions, sections;
        for (const auto& [condition, apply] : st.Maps) {
            std::string c = condition.substr(0, 7) == "value()" ? condition.substr(7) : condition;
            if (c.substr(0, 2) == "!=") c = "<>" + c.substr(2);
            conditions.push_back(c);
            const auto target = Styles.find(apply);
            sections.push_back(target == Styles.end() ? std::string() : Section(target->second));
        }
        const bool implied = (conditions.size() == 1 && conditions[0] == ">=0") ||
                             (conditions.size() >= 2 && conditions[0] == ">0" && conditions[1] == "<0" &&
                              (conditions.size() == 2 || conditions[2] == "=0"));
        std::string code;
        for (size_t i = 0; i < sections.size() && i < 3; ++i)
            code += (implied ? std::string() : "[" + conditions[i] + "]") + sections[i] + ";";
        // A text style after fewer than three numbers' sections: the rest
        // of the numbers as General shows them.
        if (st.Text)
            for (size_t i = sections.size(); i < 3; ++i) code += "General;";
        return Codes[name] = code + Section(st);
    }

    void Element(std::string_view name, std::string_view tag, bool closing) {
        if (closing) {
            if (name.substr(0, 7) == "number:" && name.size() > 13 && name.substr(name.size() - 6) == "-style") {
                if (LocaleOrder) Current.Code = LocaleDate(Current.Code);
                LocaleOrder = false;
                if (Styles.size() < kMaxStyles) Styles[Style] = std::move(Current);
                Codes.erase(Style);
                Style.clear();
                Current = {};
            }
            if (name == "table:table-row") {
                RepeatRow();
                Row += RowRepeat, RowRepeat = 1;
            }
            return;
        }
        if (name == "table:calculation-settings") F.Book.SetCaseSensitive(Attr(tag, "table:case-sensitive") != "false");
        const bool longForm = Attr(tag, "number:style") == "long";
        const auto count = [&](const char* attr, int most) { return std::clamp(std::atoi(Attr(tag, attr).c_str()), 0, most); };
        if (name.substr(0, 7) == "number:" && name.size() > 13 && name.substr(name.size() - 6) == "-style") {
            Style = Attr(tag, "style:name");
            Current = {};
            Current.Text = name == "number:text-style";
            Current.Dates = name == "number:date-style" || name == "number:time-style";
            Elapsed = Attr(tag, "number:truncate-on-overflow") == "false";
            LocaleOrder = name == "number:date-style" && Attr(tag, "number:automatic-order") == "true";
            // The locale's own date form: New Zealand writes the day and
            // the month with two digits ("29/02/24 18:00").
            LocaleForm = name == "number:date-style" && Attr(tag, "number:format-source") == "language";
            PercentStyle = name == "number:percentage-style";
            Country = Attr(tag, "number:country");
        } else if (name == "number:day") Code += longForm || LocaleForm ? "dd" : "d";
        else if (name == "number:month")
            Code += Attr(tag, "number:textual") == "true" ? (longForm ? "mmmm" : "mmm") : (longForm || LocaleForm ? "mm" : "m");
        else if (name == "number:year") Code += longForm ? "yyyy" : "yy";
        else if (name == "number:day-of-week") Code += longForm ? "dddd" : "ddd";
        else if (name == "number:hours") TimePart(longForm ? "hh" : "h");
        else if (name == "number:minutes") TimePart(longForm ? "mm" : "m");
        else if (name == "number:seconds") {
            TimePart(longForm ? "ss" : "s");
            const int places = count("number:decimal-places", 9);
            if (places > 0) Code += "." + std::string(size_t(places), '0');
        } else if (name == "number:am-pm") Code += "AM/PM";
        else if (name == "number:currency-symbol") {
            // One with no text of its own (Calc writes "$#,##0" so): the
            // country's currency, New Zealand's where none is given.
            const std::string own = Attr(tag, "number:country"), country = own.empty() ? Country : own;
            static const char* const kEuro[] = {"AT", "BE", "DE", "EE", "ES", "FI", "FR", "GR", "HR", "IE",
                                                "IT", "LT", "LU", "LV", "MT", "NL", "PT", "SI", "SK", "CY"};
            bool euro = false;
            for (const char* e : kEuro) euro = euro || country == e;
            Literal(euro ? "\x80" : country == "GB" ? "\xA3" : country == "JP" || country == "CN" ? "\xA5" : "$");
        }
        else if (name == "number:text-content") Code += "@";
        else if (name == "style:text-properties") {
            if (!Style.empty()) Current.Colour = Attr(tag, "fo:color");
        } else if (name == "style:map") {
            if (!Style.empty() && Current.Maps.size() < 3)
                Current.Maps.emplace_back(Attr(tag, "style:condition"), Attr(tag, "style:apply-style-name"));
        } else if (name == "number:number" && Attr(tag, "number:decimal-places").empty() &&
                   Attr(tag, "number:min-decimal-places").empty()) {
            // No places given: General, as Calc writes it.
            Code += "General";
        } else if (name == "number:number" || name == "number:scientific-number") {
            const int places = count("number:decimal-places", 15);
            const std::string least = Attr(tag, "number:min-decimal-places");
            const int shown = least.empty() ? places : std::min(count("number:min-decimal-places", 15), places);
            const int digits = count("number:min-integer-digits", 15);
            // Engineering forms ("##0.0E+0"): as many integer places as the
            // exponent steps by.
            const int interval = name == "number:scientific-number" ? count("number:exponent-interval", 9) : 0;
            std::string whole = std::string(size_t(std::max(interval - std::max(digits, 1), 0)), '#');
            whole += digits > 0 ? std::string(size_t(digits), '0') : whole.empty() ? "#" : "";
            if (Attr(tag, "number:grouping") == "true") whole = digits > 0 ? "#,##" + whole.substr(whole.size() - 1) : "#,###";
            WholeStart = Code.size();
            Code += whole;
            WholeEnd = Code.size();
            // Decimals past the least shown: as spaces when the file says so ("0.?").
            const char optional = Attr(tag, "number:decimal-replacement") == " " ? '?' : '#';
            if (places > 0) Code += "." + std::string(size_t(shown), '0') + std::string(size_t(places - shown), optional);
            // Scaled by thousands ("0.0,," for millions).
            for (double factor = std::atof(Attr(tag, "number:display-factor").c_str()); factor >= 1000 && Code.size() < 64; factor /= 1000)
                Code += ',';
            if (name == "number:scientific-number")
                Code += std::string(Attr(tag, "number:forced-exponent-sign") == "false" ? "E-" : "E+") +
                        std::string(size_t(std::clamp(count("number:min-exponent-digits", 3), 1, 3)), '0');
        } else if (name == "number:fraction") {
            // "# ?/?": a whole part when its digits are given, then the
            // numerator's places and the denominator's, or a fixed one.
            const std::string whole = Attr(tag, "number:min-integer-digits");
            if (!whole.empty()) Code += (count("number:min-integer-digits", 15) > 0 ? std::string(size_t(count("number:min-integer-digits", 15)), '0') : "#") + " ";
            const std::string most = Attr(tag, "loext:max-numerator-digits");
            Code += std::string(size_t(std::clamp(most.empty() ? count("number:min-numerator-digits", 9) : count("loext:max-numerator-digits", 9), 1, 9)), '?');
            const std::string fixed = Attr(tag, "number:denominator-value");
            if (!fixed.empty() && std::atoi(fixed.c_str()) > 0) {
                Code += "/" + std::to_string(std::min(std::atoi(fixed.c_str()), 99999999));
            } else {
                const std::string largest = Attr(tag, "number:max-denominator-value");
                const size_t places = largest.empty() ? size_t(std::clamp(count("number:min-denominator-digits", 7), 1, 7))
                                                      : std::clamp<size_t>(std::to_string(std::atoi(largest.c_str())).size(), 1, 7);
                Code += "/" + std::string(places, '?');
            }
        } else if (name == "style:style" && Attr(tag, "style:family") == "table-cell") {
            const std::string data = Attr(tag, "style:data-style-name");
            if (!data.empty()) CellStyles[Attr(tag, "style:name")] = data;
        } else if (name == "table:table") {
            ++Sheet, Row = 0, RowRepeat = 1;
            ColumnStyles.clear();
        } else if (name == "table:table-column") {
            const std::string st = Attr(tag, "table:default-cell-style-name");
            for (int64_t n = Repeat(tag, "table:number-columns-repeated"); n > 0 && ColumnStyles.size() < size_t(kSheetColumns); --n)
                ColumnStyles.push_back(st);
        } else if (name == "table:table-row") {
            Col = 0;
            RowRepeat = Repeat(tag, "table:number-rows-repeated");
        } else if (name == "table:table-cell" || name == "table:covered-table-cell") {
            const int64_t n = Repeat(tag, "table:number-columns-repeated");
            std::string st = Attr(tag, "table:style-name");
            if (st.empty() && Col < int64_t(ColumnStyles.size())) st = ColumnStyles[size_t(Col)];
            Cell(tag, st, n);
            Col += n;
        }
    }

    // A row written once for several equal rows: the reader fills its first
    // only, and its cells with content are copied into the rest (a formula
    // moved to each row). A run of empty rows makes no cells; rows past the
    // sheet's end are not there; a run of more cells than the file may hold
    // is refused before any is made.
    void RepeatRow() {
        if (RowRepeat < 2 || Sheet < 0 || size_t(Sheet) >= F.Sheets.size() || Row >= kSheetRows) return;
        files::Sheet& owner = *F.Sheets[size_t(Sheet)];
        SheetData& sheet = detail::Sheet(F.Book, owner.Index);
        const auto row = sheet.Rows.find(int32_t(Row));
        if (row == sheet.Rows.end()) return;
        std::vector<std::pair<int32_t, CellData>> cells;
        std::vector<std::string> formulas;
        for (const auto& [c, d] : row->second) {
            if (d.Kind == CellKind::Empty) continue;
            cells.emplace_back(c, d);
            formulas.push_back(d.Kind == CellKind::Formula ? d.InputAt(c, int32_t(Row)) : std::string());
        }
        const int64_t last = std::min<int64_t>(Row + RowRepeat, kSheetRows);
        const size_t copies = size_t(last - Row - 1);
        if (cells.empty() || copies == 0) return;
        if (copies > F.MaxCells / cells.size() || F.Cells + copies * cells.size() > F.MaxCells)
            throw std::runtime_error("too many cells");
        for (int64_t r = Row + 1; r < last; ++r)
            for (size_t i = 0; i < cells.size(); ++i) {
                const int32_t c = cells[i].first;
                CellData* d = sheet.Find(c, int32_t(r));
                if (!d) ++F.Cells, d = &sheet.Get(c, int32_t(r));
                if (formulas[i].size() < 2) {
                    *d = cells[i].second;
                    continue;
                }
                *d = CellData();
                d->Style = cells[i].second.Style;
                d->Kind = CellKind::Formula;
                owner.Forms.Put(sheet, *d, c, int32_t(r),
                                "=" + ShiftFormulaReferences(formulas[i].substr(1), 0, int32_t(r - Row)));
            }
    }

    // Gives the cells already read (only those: a style repeated over empty
    // cells makes none) their number format, and a time or percentage its value.
    void Cell(std::string_view tag, const std::string& style, int64_t repeat) {
        if (Sheet < 0 || size_t(Sheet) >= F.Sheets.size()) return;
        // An array formula: its formula on the top-left cell, with the
        // columns and rows its result spans (liborcus reads it as one cell).
        if (!Attr(tag, "table:number-matrix-columns-spanned").empty() && !Attr(tag, "table:formula").empty()) {
            ArrayFormula a;
            a.Owner = F.Sheets[size_t(Sheet)].get();
            a.Range = {int32_t(std::min<int64_t>(Col, kSheetColumns)), int32_t(std::min<int64_t>(Row, kSheetRows)),
                       int32_t(std::min<int64_t>(Col + Repeat(tag, "table:number-matrix-columns-spanned") - 1, kSheetColumns)),
                       int32_t(std::min<int64_t>(Row + Repeat(tag, "table:number-matrix-rows-spanned") - 1, kSheetRows))};
            a.Text = FromFile(Attr(tag, "table:formula"));
            a.Odf = true;
            a.commit();
        }
        const auto cs = CellStyles.find(style);
        std::string resolved = cs == CellStyles.end() ? std::string() : Resolve(cs->second);
        // General is a cell's own way of showing numbers: no code.
        if (resolved == "General") resolved.clear();
        const std::string* code = &resolved;
        const std::string type = Attr(tag, "office:value-type");
        double value = 0;
        bool hasValue = false;
        if (type == "percentage" || type == "currency") {
            hasValue = ParseNumberText(Attr(tag, "office:value"), value);
        } else if (type == "time") {
            hasValue = ParseDuration(Attr(tag, "office:time-value"), value);
        }
        const bool formats = !code->empty();
        SheetData& sheet = detail::Sheet(F.Book, F.Sheets[size_t(Sheet)]->Index);
        const int64_t lastRow = std::min<int64_t>(Row + RowRepeat, kSheetRows), lastCol = std::min<int64_t>(Col + repeat, kSheetColumns);
        if (CellText && Attr(tag, "table:formula").empty()) {
            // The text itself where the file holds more than the reader gives:
            // its string value (the paragraph shows it through a format) or
            // the spaces it writes <text:s/>.
            for (int64_t r = Row; r < lastRow; ++r)
                for (int64_t c = Col; c < lastCol; ++c) {
                    CellData* d = sheet.Find(int32_t(c), int32_t(r));
                    if (!d && CellText->empty()) continue;
                    if (!d && ++F.Cells > F.MaxCells) throw std::runtime_error("too many cells");
                    if (!d) d = &sheet.Get(int32_t(c), int32_t(r));
                    d->Kind = CellText->empty() ? CellKind::Empty : CellKind::Text;
                    d->SetInput(*CellText);
                }
            CellText.reset();
        }
        if (type == "boolean" && Attr(tag, "table:formula").empty()) {
            // A truth value, whatever the reader made of it.
            const bool truth = Attr(tag, "office:boolean-value") == "true";
            for (int64_t r = Row; r < lastRow; ++r)
                for (int64_t c = Col; c < lastCol; ++c) {
                    CellData* d = sheet.Find(int32_t(c), int32_t(r));
                    if (!d && ++F.Cells > F.MaxCells) throw std::runtime_error("too many cells");
                    if (!d) d = &sheet.Get(int32_t(c), int32_t(r));
                    d->ClearInput();
                    d->Kind = CellKind::Boolean;
                    d->SetValue(truth ? 1 : 0);
                }
        }
        if (!formats && !hasValue) return;
        if (hasValue && Attr(tag, "table:formula").empty() && std::isfinite(value))
            for (int64_t r = Row; r < lastRow; ++r)
                for (int64_t c = Col; c < lastCol; ++c)
                    if (!sheet.Find(int32_t(c), int32_t(r))) {
                        if (++F.Cells > F.MaxCells) throw std::runtime_error("too many cells");
                        CellData& d = sheet.Get(int32_t(c), int32_t(r));
                        d.Kind = CellKind::Number;
                        d.SetValue(value);
                    }
        if (!formats) return;
        // Only the cells there are: a format repeated over empty rows makes none.
        for (auto it = sheet.Rows.lower_bound(int32_t(Row)); it != sheet.Rows.end() && it->first < lastRow; ++it)
            for (auto& [c, d] : it->second) {
                if (c < Col || c >= lastCol) continue;
                CellStyle st = detail::StyleAt(F.Book, d.Style);
                st.NumberFormat = *code;
                d.Style = detail::InternStyle(F.Book, st);
            }
    }

    void Scan(const std::string& xml, bool content) {
        if (!content) Sheet = -1;
        size_t i = 0;
        while ((i = xml.find('<', i)) != std::string::npos) {
            const size_t e = xml.find('>', i);
            if (e == std::string::npos) break;
            std::string_view tag(xml.data() + i + 1, e - i - 1);
            i = e + 1;
            if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
            const bool closing = tag[0] == '/';
            const bool selfClosing = tag.back() == '/';
            if (closing) tag.remove_prefix(1);
            if (selfClosing) tag.remove_suffix(1);
            const size_t sp = tag.find_first_of(" \t\r\n");
            const std::string_view name = tag.substr(0, sp);
            if (!closing &&
                (name == "number:text" || name == "number:currency-symbol" || name == "number:fill-character" ||
                 name == "number:embedded-text") &&
                !selfClosing) {
                // Its text to the closing tag, spaces written <text:s/> as spaces.
                const std::string close = "</" + std::string(name) + ">";
                const size_t end = xml.find(close, i);
                if (end == std::string::npos) break;
                std::string text;
                for (size_t k = i; k < end;) {
                    const size_t lt = xml.find('<', k);
                    text += Unescape(std::string_view(xml).substr(k, std::min(lt, end) - k));
                    if (lt >= end) break;
                    const size_t gt = xml.find('>', lt);
                    const std::string_view inner(xml.data() + lt + 1, gt - lt - 1);
                    if (inner.substr(0, 6) == "text:s") {
                        const std::string n = Attr(inner, "text:c");
                        text.append(size_t(std::clamp(n.empty() ? 1 : std::atoi(n.c_str()), 1, 1000)), ' ');
                    }
                    k = gt + 1;
                }
                if (name == "number:fill-character")
                    Code += "*" + FromFile(text).substr(0, 1);
                else if (name == "number:embedded-text")
                    Embedded(FromFile(text), std::clamp(std::atoi(Attr(tag, "number:position").c_str()), 0, 64));
                else
                    Literal(FromFile(text));
                i = end + close.size();
                continue;
            }
            if (!content && name.substr(0, 6) == "table:") continue;
            if (!closing && !selfClosing && name == "table:table-cell" && Attr(tag, "office:value-type") == "string") {
                const size_t end = xml.find("</table:table-cell>", i);
                CellText = StringCellText(tag, std::string_view(xml).substr(i, end == std::string::npos ? 0 : end - i));
            } else if (name == "table:table-cell" && !closing) {
                CellText = selfClosing && Attr(tag, "office:value-type") == "string" ? StringCellText(tag, {}) : std::nullopt;
            }
            Element(name, tag, closing);
            if (selfClosing && !closing) Element(name, tag, true);
        }
    }
};

} // namespace

void ReadOdsNumberFormats(Factory& f, const std::string& styles, const std::string* content) {
    OdsNumberFormats(f).Read(styles, content);
}

} // namespace platform::sheet::files
