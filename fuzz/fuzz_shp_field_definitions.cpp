// Reads arbitrary text as a quick field configuration of the shapefile
// export dialog and as a collection's field definitions and values: the
// four field lists stay of one length, and the export writes a table that
// the dBASE reader accepts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/shapefiles/B8SHPExport.h"
#include "exchange/shapefiles/QDbfTable.h"
#include "fuzz/FuzzSupport.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/objects/QMOAttributeFields.h"
#include "mapdata/trees/B8UserQMO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find('\n');
    const std::string definitions = text.substr(0, split);
    const std::string values = split == std::string::npos ? std::string() : text.substr(split + 1);
    TQStringList names, displayNames, letters, lengths;
    ParseFieldSpec(GetFieldSetSpec(definitions), names, displayNames, letters, lengths);
    if (names.size() != displayNames.size() || names.size() != letters.size() || names.size() != lengths.size())
        __builtin_trap();
    if (names.size() > 64) return 0;
    auto layer = NewItem<TB8UserQMO>();
    layer->SetUserFieldDefs(definitions);
    layer->SetUserFieldValues(values);
    TB8SHPExportChoice choice;
    choice.Target = fuzzsupport::ScratchFolder() + "/fields.shp";
    choice.FieldNames = names;
    choice.FieldTypes = letters;
    choice.FieldLengths = lengths;
    std::vector<std::string> errors;
    WriteSHPExport(layer.get(), choice, errors);
    TQDbfTable table;
    std::string error;
    if (errors.empty() && !table.Open(fuzzsupport::ScratchFolder() + "/fields.dbf", error)) __builtin_trap();
    return 0;
}
