// The written .xlsx's rewrite: libxlsxwriter caches every formula's result
// as a number or a text; the cells whose result is a truth value or an
// error are given that kind in the archive it wrote.
#include "platform/sheet/files/XlsxResultKinds.h"
#include "platform/sheet/files/ArchiveWalk.h"


#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>

namespace platform::sheet::files {

namespace {

// The sheet's XML as libxlsxwriter wrote it (<c r="B7" s="1" t="str"><f>..</f>
// <v>..</v></c>), each marked cell given its kind and value; the rest byte
// for byte.
std::string MarkResultKinds(const std::string& xml, const ResultKindMarks& marks) {
    std::string out;
    out.reserve(xml.size() + marks.size() * 8);
    size_t at = 0;
    for (size_t p; (p = xml.find("<c r=\"", at)) != std::string::npos;) {
        const size_t nameEnd = xml.find('"', p + 6);
        const size_t tagEnd = nameEnd == std::string::npos ? nameEnd : xml.find('>', nameEnd);
        const size_t cellEnd = tagEnd == std::string::npos ? tagEnd : xml.find("</c>", tagEnd);
        if (cellEnd == std::string::npos) break;
        auto it = marks.find(xml.substr(p + 6, nameEnd - p - 6));
        const size_t v = it == marks.end() ? std::string::npos : xml.find("<v>", tagEnd);
        if (v == std::string::npos || v > cellEnd || xml[tagEnd - 1] == '/') {
            out.append(xml, at, cellEnd + 4 - at);
            at = cellEnd + 4;
            continue;
        }
        out.append(xml, at, p - at);
        // The start tag without its kind, then the kind.
        std::string tag = xml.substr(p, tagEnd - p);
        if (const size_t t = tag.find(" t=\""); t != std::string::npos) {
            const size_t e = tag.find('"', t + 4);
            tag.erase(t, (e == std::string::npos ? tag.size() : e + 1) - t);
        }
        if (it->second.Kind.empty()) {
            // No result kept: the formula alone, computed when it is read.
            out += tag + ">";
            out.append(xml, tagEnd + 1, v - (tagEnd + 1));
            const size_t vEnd = xml.find("</v>", v);
            at = vEnd == std::string::npos || vEnd > cellEnd ? cellEnd : vEnd + 4;
            continue;
        }
        out += tag + " t=\"" + it->second.Kind + "\">";
        out.append(xml, tagEnd + 1, v + 3 - (tagEnd + 1));
        out += it->second.Value;
        const size_t vEnd = xml.find("</v>", v);
        at = vEnd == std::string::npos || vEnd > cellEnd ? cellEnd : vEnd;
    }
    out.append(xml, at, std::string::npos);
    return out;
}

} // namespace

// The error as a spreadsheet file names it; ours that it has no name for
// (a loop, a calculation stopped) are "#VALUE!" there.
std::string XlsxErrorText(const std::string& shown) {
    for (const char* e : {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"})
        if (shown == e) return shown;
    return "#VALUE!";
}

bool MarkArchiveResultKinds(ArchiveEdit& archive, const std::vector<ResultKindMarks>& sheets, std::string& error) {
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].empty()) continue;
        const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        std::string* xml = archive.Part(name);
        if (!xml) {
            error = "the written file lacks its sheet " + name;
            return false;
        }
        *xml = MarkResultKinds(*xml, sheets[i]);
    }
    return true;
}

namespace {

// The value of the attribute in a tag as libxlsxwriter writes it (name="..."),
// or empty.
std::string_view WrittenAttr(std::string_view tag, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string_view::npos) return {};
    const size_t from = at + key.size(), to = tag.find('"', from);
    return to == std::string_view::npos ? std::string_view() : tag.substr(from, to - from);
}

} // namespace

bool MarkArchiveHiddenNames(ArchiveEdit& archive, const std::vector<std::pair<std::string, int>>& names,
                            std::string& error, const std::vector<WrittenName>& more) {
    if (names.empty() && more.empty()) return true;
    std::string* part = archive.Part("xl/workbook.xml");
    if (!part) {
        error = "the written file lacks its workbook part";
        return false;
    }
    std::string& xml = *part;
    // Written out afresh as the tags are met: a book of many names costs
    // their letters, not a move of the rest of the part at each.
    const std::set<std::pair<std::string, int>> hidden(names.begin(), names.end());
    std::string marked;
    marked.reserve(xml.size() + names.size() * 12);
    size_t done = 0;
    for (size_t at = xml.find("<definedName "); at != std::string::npos; at = xml.find("<definedName ", at + 1)) {
        const size_t gt = xml.find('>', at);
        if (gt == std::string::npos) break;
        const std::string_view tag(xml.data() + at, gt - at);
        if (!WrittenAttr(tag, "hidden").empty()) continue;
        const std::string_view sheet = WrittenAttr(tag, "localSheetId");
        const std::pair<std::string, int> key{std::string(WrittenAttr(tag, "name")),
                                              sheet.empty() ? -1 : std::atoi(std::string(sheet).c_str())};
        if (!hidden.count(key)) continue;
        marked.append(xml, done, at + 12 - done);
        marked += " hidden=\"1\"";
        done = at + 12;
    }
    marked.append(xml, done, std::string::npos);
    xml.swap(marked);
    if (!more.empty()) {
        const auto attr = [](const std::string& t) {
            std::string out;
            for (char c : t) out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
            return out;
        };
        std::string added;
        for (const WrittenName& n : more) {
            added += "<definedName name=\"" + attr(n.Name) + "\"";
            if (n.Sheet >= 0) added += " localSheetId=\"" + std::to_string(n.Sheet) + "\"";
            if (n.Hidden) added += " hidden=\"1\"";
            added += ">" + n.FormulaXml + "</definedName>";
        }
        if (const size_t end = xml.find("</definedNames>"); end != std::string::npos) {
            xml.insert(end, added);
        } else if (const size_t sheets = xml.find("</sheets>"); sheets != std::string::npos) {
            xml.insert(sheets + 9, "<definedNames>" + added + "</definedNames>");
        } else {
            error = "the written workbook part has no sheets";
            return false;
        }
    }
    return true;
}

} // namespace platform::sheet::files
