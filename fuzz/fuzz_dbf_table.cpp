// Reads arbitrary bytes as a dBASE table: the header checks must refuse
// what does not fit, and every value of an accepted table must be read
// from inside the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/shapefiles/QDbfTable.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzzsupport::WriteScratchFile("input.dbf", data, size);
    std::vector<TQDbfField> fields;
    int64_t count = 0;
    std::string error;
    const bool inMemory = TQDbfTable::CheckHeader(data, size, fields, count, error);
    TQDbfTable table;
    if (table.Open(file, error) != inMemory) __builtin_trap();
    if (!table.IsOpen()) return 0;
    volatile size_t sink = 0;
    const int64_t rows = std::min<int64_t>(table.GetRecordCount(), 200);
    for (int64_t r = 0; r < rows; ++r)
        for (size_t f = 0; f < table.GetFields().size(); ++f) sink = sink + table.GetValue(r, int(f)).size();
    sink = sink + table.GetValue(table.GetRecordCount() - 1, 0).size();
    return 0;
}
