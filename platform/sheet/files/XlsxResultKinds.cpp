// The written .xlsx's rewrite: libxlsxwriter caches every formula's result
// as a number or a text; the cells whose result is a truth value or an
// error are given that kind in the archive it wrote, through libzip.
#include "platform/sheet/files/XlsxResultKinds.h"
#include "platform/sheet/files/ZipRepack.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <list>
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

// Rewrites the marked cells of each sheet part of the archive at `path`
// ("xl/worksheets/sheetN.xml", N the sheet's place from 1, as libxlsxwriter
// names them); the other entries stay as written.
bool MarkArchiveResultKinds(const std::string& path, const std::vector<ResultKindMarks>& sheets, std::string& error) {
    bool any = false;
    for (const auto& m : sheets) any = any || !m.empty();
    if (!any) return true;
    int code = 0;
    zip_t* z = zip_open(path.c_str(), 0, &code);
    if (!z) {
        error = "cannot reopen the written file";
        return false;
    }
    std::list<std::string> parts;  // alive until the archive is closed
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i].empty()) continue;
        const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        const zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
        zip_stat_t st;
        zip_file_t* f = index < 0 || zip_stat_index(z, zip_uint64_t(index), 0, &st) != 0 ? nullptr
                                                                                         : zip_fopen_index(z, zip_uint64_t(index), 0);
        if (!f) {
            zip_discard(z);
            error = "the written file lacks its sheet " + name;
            return false;
        }
        std::string xml(size_t(st.size), '\0');
        const zip_int64_t got = zip_fread(f, xml.data(), st.size);
        zip_fclose(f);
        if (got < 0 || zip_uint64_t(got) != st.size) {
            zip_discard(z);
            error = "cannot read back the written sheet " + name;
            return false;
        }
        parts.push_back(MarkResultKinds(xml, sheets[i]));
        zip_source_t* src = zip_source_buffer(z, parts.back().data(), parts.back().size(), 0);
        if (!src || !ReplacePacked(z, zip_uint64_t(index), src)) {
            if (src) zip_source_free(src);
            zip_discard(z);
            error = "cannot rewrite the sheet " + name;
            return false;
        }
    }
    if (zip_close(z) != 0) {
        error = std::string("cannot write the file: ") + zip_strerror(z);
        zip_discard(z);
        return false;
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

bool MarkArchiveHiddenNames(const std::string& path, const std::vector<std::pair<std::string, int>>& names,
                            std::string& error, const std::vector<WrittenName>& more) {
    if (names.empty() && more.empty()) return true;
    int code = 0;
    zip_t* z = zip_open(path.c_str(), 0, &code);
    if (!z) {
        error = "cannot reopen the written file";
        return false;
    }
    const char* part = "xl/workbook.xml";
    const zip_int64_t index = zip_name_locate(z, part, 0);
    zip_stat_t st;
    zip_file_t* f = index < 0 || zip_stat_index(z, zip_uint64_t(index), 0, &st) != 0 ? nullptr
                                                                                     : zip_fopen_index(z, zip_uint64_t(index), 0);
    if (!f) {
        zip_discard(z);
        error = "the written file lacks its workbook part";
        return false;
    }
    std::string xml(size_t(st.size), '\0');
    const zip_int64_t got = zip_fread(f, xml.data(), st.size);
    zip_fclose(f);
    if (got < 0 || zip_uint64_t(got) != st.size) {
        zip_discard(z);
        error = "cannot read back the written workbook part";
        return false;
    }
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
            zip_discard(z);
            error = "the written workbook part has no sheets";
            return false;
        }
    }
    zip_source_t* src = zip_source_buffer(z, xml.data(), xml.size(), 0);
    if (!src || !ReplacePacked(z, zip_uint64_t(index), src)) {
        if (src) zip_source_free(src);
        zip_discard(z);
        error = "cannot rewrite the workbook part";
        return false;
    }
    if (zip_close(z) != 0) {
        error = std::string("cannot write the file: ") + zip_strerror(z);
        zip_discard(z);
        return false;
    }
    return true;
}

} // namespace platform::sheet::files
