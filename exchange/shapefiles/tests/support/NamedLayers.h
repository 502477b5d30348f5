#pragma once
// A folder of user collections for export tests: one collection per row of
// values, each holding one small square, all with the same attribute
// fields. Exported as a container, each collection gives one record with
// its own values, so one export carries a table of different texts.
#include <memory>
#include <string>
#include <vector>

#include "exchange/shapefiles/B8SHPExport.h"
#include "exchange/shapefiles/tests/support/BlockObjects.h"
#include "foundation/base/QStrUtils.h"
#include "mapdata/objects/QMOAttributeFields.h"
#include "mapdata/trees/B8UserQMO.h"

namespace testsupport {

struct NamedField {
    std::string Name, Type, Length; // as the field editor stores them
};

// Values are in the program's text, joined by "|" in field order.
inline std::unique_ptr<TB8UserQMOFolder> NamedLayers(const std::vector<NamedField>& fields,
                                                     const std::vector<std::string>& rows) {
    auto folder = NewItem<TB8UserQMOFolder>(nullptr, -1, "Names");
    TQStringList names, types, lengths;
    for (const NamedField& f : fields) names.push_back(f.Name), types.push_back(f.Type), lengths.push_back(f.Length);
    std::string spec;
    int32_t count = 0;
    BuildFieldSpec(names, names, types, lengths, count, spec);
    for (size_t i = 0; i < rows.size(); ++i) {
        auto* layer = static_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
        const int32_t x = 17480000 + 2000 * int32_t(i), y = 54280000;
        const auto block = ObjectsBlock({{mokPolygon, {{x, y}, {x, y + 1000}, {x + 1000, y + 1000}, {x + 1000, y}}}});
        layer->SetMapData(int32_t(block.size()), block.data());
        layer->SetUserFieldDefs(spec);
        layer->SetUserFieldValues(rows[i]);
    }
    return folder;
}

// The export choice that writes those fields into target.
inline TB8SHPExportChoice NamedFieldsChoice(const std::string& target, const std::vector<NamedField>& fields) {
    TB8SHPExportChoice choice;
    choice.Target = target;
    for (const NamedField& f : fields) {
        choice.FieldNames.push_back(f.Name);
        choice.FieldTypes.push_back(f.Type);
        choice.FieldLengths.push_back(f.Length);
    }
    return choice;
}

} // namespace testsupport
