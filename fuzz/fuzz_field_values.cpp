// Attribute field texts: arbitrary field definitions, value lists, values and
// dates must be read without crashing; what the readers give back must hold
// their promises (no "|" in a normalised value, a text cut to its length,
// a field definition that reads back the same after it was written).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mapdata/objects/QMOAttributeFields.h"
#include "platform/core/Letters.h"
#include "platform/core/Locale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    platform::SetDecimalSeparator((data[0] & 1) ? ',' : '.');
    platform::SetDateSeparator((data[0] & 2) ? '-' : '/');
    const std::string length = std::to_string(static_cast<int>(data[1]) - 8);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    TQStringList names, shown, types, lengths;
    ParseFieldSpec(text, names, shown, types, lengths);
    if (names.size() != shown.size() || names.size() != types.size() || names.size() != lengths.size())
        std::abort();
    int32_t count = 0;
    std::string spec;
    BuildFieldSpec(names, shown, types, lengths, count, spec);
    TQStringList names2, shown2, types2, lengths2;
    ParseFieldSpec(spec, names2, shown2, types2, lengths2);
    // Parts that held a separator cannot come back; the others must.
    bool plain = true;
    for (const TQStringList* l : {&names, &shown, &types, &lengths})
        for (const std::string& s : *l)
            plain = plain && s.find('|') == std::string::npos && s.find('%') == std::string::npos;
    if (plain && (names2 != names || shown2 != shown || types2 != types || lengths2 != lengths))
        std::abort();

    TQStringList values;
    SplitFieldValues(text, values, data[1] % 12);
    if (values.size() != data[1] % 12u)
        std::abort();
    std::string joined;
    JoinFieldValues(values, static_cast<int32_t>(values.size()), joined);

    for (const char* type : {"C", "L", "D", "N", "F", "U", "?"}) {
        std::string normalised, error;
        const bool ok = ValidateFieldValue(text, normalised, type, length, error);
        if (normalised.find('|') != std::string::npos)
            std::abort();
        if (type[0] == 'C' && ok && static_cast<int>(platform::LetterCount(normalised)) > std::max(0, std::atoi(length.c_str())) &&
            !normalised.empty())
            std::abort();
        if (ok && !error.empty())
            std::abort();
    }

    double date = -1;
    if (ParseFieldDate(text, date) && date == -1)
        std::abort();
    GetFieldSetName(text);
    GetFieldSetSpec(text);
    JoinFieldSetText(text, text);
    GetFieldTypeName(text);
    return 0;
}
