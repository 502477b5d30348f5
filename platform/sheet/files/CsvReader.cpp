// Our own reading of a CSV's records: liborcus 0.17 stops, printing only
// to standard output, at the first record ended CR LF whose last field is
// quoted, and reads CR-only line ends as no line end at all.
#include "platform/sheet/files/CsvReader.h"

#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/OrcusImport.h"

#include "platform/core/Letters.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform::sheet::files {

void ReadCsv(Factory& f, std::string_view bytes, const std::string& sheetName) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    auto* sheet = static_cast<Sheet*>(f.append_sheet(0, sheetName));
    std::string field;
    int64_t row = 0, col = 0;
    size_t line = 1;  // the file's line, for what is said of it
    const size_t n = bytes.size();
    // What lies past the sheet's last column or row is left out, and the
    // import says so as Calc does (it loads what fits).
    auto put = [&] {
        if (col >= kMaxCols) {
            if (!field.empty()) f.ColumnsLeftOut = true;
        } else if (!field.empty()) {
            sheet->set_auto(os::row_t(row), os::col_t(col), field);
        }
        field.clear();
        ++col;
    };
    // A line end at i (LF, CR LF or CR): its length, 0 for none.
    auto lineEnd = [&](size_t i) -> size_t {
        if (bytes[i] == '\n') return 1;
        if (bytes[i] == '\r') return i + 1 < n && bytes[i + 1] == '\n' ? 2 : 1;
        return 0;
    };
    // A record is a line, joined to the next ones while it holds an odd
    // number of quotes, as Calc joins them: where it ends, from `from`.
    auto recordEnd = [&](size_t from) {
        bool odd = false;
        for (size_t k = from; k < n; ++k) {
            if (bytes[k] == '"') odd = !odd;
            else if (!odd && (bytes[k] == '\n' || bytes[k] == '\r')) return k;
        }
        return n;
    };
    size_t i = 0;
    size_t record = recordEnd(0);
    while (i < n) {
        if (row >= kMaxRows) {
            f.RowsLeftOut = true;
            break;
        }
        // One field. Blanks before an opening quote are not the field's.
        size_t quote = i;
        while (quote < n && bytes[quote] == ' ') ++quote;
        if (quote < n && bytes[quote] == '"') {
            // A quote closes the field where a comma or a line end follows it
            // (blanks between are the field's); elsewhere it is the field's
            // own letter. A field not closed within its record is no quoted
            // field: read bare from its quote, as Calc does, and nothing
            // after it is lost. (Each line is read at most twice: in the
            // record of the line with an odd number of quotes before it,
            // and in its own.)
            size_t k = quote + 1, lines = 0;
            bool closed = false;
            while (k < record) {
                const char c = bytes[k];
                if (c == '"') {
                    if (k + 1 < record && bytes[k + 1] == '"') {
                        field += '"';
                        k += 2;
                        continue;
                    }
                    size_t after = k + 1;
                    while (after < n && bytes[after] == ' ') ++after;
                    if (after >= n || bytes[after] == ',' || bytes[after] == '\n' || bytes[after] == '\r') {
                        field.append(bytes.data() + k + 1, after - k - 1);
                        k = after;
                        closed = true;
                        break;
                    }
                    field += '"';
                    ++k;
                    continue;
                }
                if (const size_t end = lineEnd(k)) {
                    // A line break of the cell's text, whichever way the file ends its lines.
                    field += '\n';
                    k += end;
                    ++lines;
                    continue;
                }
                field += c;
                ++k;
            }
            if (closed) {
                i = k;
                line += lines;
            } else {
                field.clear();
            }
        }
        // A bare field, to the next comma or line end.
        size_t from = i;
        while (i < n && bytes[i] != ',' && bytes[i] != '\n' && bytes[i] != '\r') ++i;
        field.append(bytes.data() + from, i - from);
        put();
        if (i >= n) break;
        if (bytes[i] == ',') {
            ++i;
            // A comma ending the file's last line still opens a field: it is empty.
            continue;
        }
        i += lineEnd(i);
        ++line;
        ++row;
        col = 0;
        record = recordEnd(i);
    }
}

std::string CsvSheetName(const std::string& fileName) {
    std::string name = fileName;
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    for (char& c : name)
        if (c && std::strchr("[]:*?/\\", c)) c = '_';
    // A sheet's name has at most 31 letters.
    if (platform::LetterCount(name) > 31) name.erase(platform::LetterOffset(name, 31));
    return name;
}

} // namespace platform::sheet::files
