/*
 * Resolves the names in equations to numbers read from an item tree. The equation parser calls
 * back into BindVariable for plain names and ResolveFunction for function arguments; both go
 * through ResolveVariable, which splits the name with ParseItemVariable and reads one property or
 * aggregates over children. All lookups start from ContextItem, so it has to be set before an
 * equation is evaluated, or names stay unresolved.
 */
#include "foundation/objects/QCEquationParser.h"

#include <cstdint>

#include "foundation/base/QAccess.h"
#include "foundation/base/QValueText.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCItemUtils.h"

namespace {

TQCEquationParser* gQCEquationParser = nullptr;

bool ReadCode(const std::string& text, int32_t& value) { return TryStrToInt(text, value) && value >= 0; }

bool IsNumberKind(const TQCItem* item, int index) {
    // The top bit is masked off, so a kind matches whether or not that bit is set.
    const uint8_t kind = item->GetPropertyTypeCode(index) & 0x7F;
    return kind == ptNumber || kind == ptListIndex;
}

// The number of a Number or List Index property; false when the item has no
// such property or it holds its class's default number.
bool KnownNumber(TQCItem* item, const std::string& tag, double& value) {
    if (tag.empty()) return false;
    const int index = item->IndexOfPropertyTag(tag);
    if (index < 0 || !IsNumberKind(item, index)) return false;
    value = item->GetPropertyNumberDouble(index);
    const TQCItemClass& cls = item->ClassType();
    // A value equal to the class default counts as not known, though value has already been
    // overwritten with it.
    return !(cls.HasDefaultNumber() && value == cls.GetDefaultNumber());
}

} // namespace

// Splits "12:7[2].Len" into ancestor 12, class 7, ordinal 2 and tag "Len"; "12:.Len" leaves class
// and ordinal at -1. At least one code part is required, and one separator character of any kind
// is skipped before the tag. On failure the outputs may be partly filled.
bool ParseItemVariable(const std::string& name, int32_t& ancestorCode, int32_t& classCode, int32_t& ordinal,
                       std::string& tag) {
    ancestorCode = classCode = ordinal = -1;
    tag.clear();
    std::string rest = name;
    bool anyCode = false;
    if (const size_t colon = rest.find(':'); colon != std::string::npos) {
        if (!ReadCode(rest.substr(0, colon), ancestorCode)) return false;
        rest.erase(0, colon + 1);
        anyCode = true;
    }
    if (const size_t open = rest.find('['); open != std::string::npos) {
        const size_t close = rest.find(']', open);
        if (close == std::string::npos || !ReadCode(rest.substr(0, open), classCode) ||
            !ReadCode(rest.substr(open + 1, close - open - 1), ordinal))
            return false;
        rest.erase(0, close + 1);
        anyCode = true;
    }
    if (!anyCode || rest.size() < 2) return false;
    tag = rest.substr(1);
    return true;
}

TQCEquationParser* TQCEquationParser::AccessInstance(int request) { return AccessInstanceOf(gQCEquationParser, request); }

void TQCEquationParser::ReleaseInstance() { delete AccessInstance(0); }

TQCEquationParser::TQCEquationParser()
    : Equations(std::make_unique<TEquationParser>(
          [this](const std::string& name, int32_t context, TEPBinding& b) { BindVariable(name, context, b); })) {
    Equations->ExtendedFunction = [this](uint8_t code, const std::string& argument, bool& failed) {
        return ResolveFunction(code, argument, failed);
    };
}

TQCEquationParser::~TQCEquationParser() {
    // Clearing the global keeps a later access from returning a deleted object.
    if (gQCEquationParser == this) gQCEquationParser = nullptr;
}

// The result tells whether the name has the item-variable form; unknown tells separately whether a
// value was found. A well-formed name without a context item therefore answers true with unknown
// set.
bool TQCEquationParser::ResolveVariable(int functionCode, const std::string& name, double& value, bool& unknown) {
    unknown = true;
    value = 0;
    int32_t ancestorCode, classCode, ordinal;
    std::string tag;
    if (!ParseItemVariable(name, ancestorCode, classCode, ordinal, tag)) return false;
    if (!ContextItem) return true;
    TQC* reference = nullptr;
    if (ancestorCode >= 0)
        reference = ancestorCode <= INT16_MAX
                        ? ContextItem->FindAncestorByClassCode(static_cast<int16_t>(ancestorCode), false)
                        : nullptr;
    else
        reference = AsContainer(ContextItem);
    if (!reference) return true;

    // Without a child class the tag is read from the reference item itself.
    if (classCode < 0) {
        unknown = !KnownNumber(reference, tag, value);
        return true;
    }
    int mode;
    switch (functionCode) {
    case 0: mode = amNth; break;
    case epfSum: mode = amSum; break;
    case epfAvg: mode = amAverage; break;
    case epfSumSqr: mode = amSumOfSquares; break;
    case epfEntCnt: mode = amCount; break;
    default: return true;
    }
    if (classCode > INT16_MAX) return true;
    int count = 0;
    const double v = static_cast<double>(
        ComputeChildAggregate(mode, true, reference, static_cast<int16_t>(classCode), ordinal, tag, count, false));
    // An aggregate over no children stays unknown instead of 0. A plain variable also needs the
    // count to reach its ordinal, so ordinal 0 never resolves.
    if (count > 0 && (functionCode != 0 || count == ordinal)) {
        value = v;
        unknown = false;
    }
    return true;
}

double TQCEquationParser::ResolveFunction(uint8_t code, const std::string& argument, bool& failed) {
    double value = 0;
    bool unknown = true;
    // The result can be ignored because unknown also stays true for a malformed argument.
    ResolveVariable(code, argument, value, unknown);
    failed = unknown;
    return value;
}

void TQCEquationParser::BindVariable(const std::string& name, int32_t, TEPBinding& binding) {
    if (!ContextItem) return;
    double value = 0;
    bool unknown = true;
    // A well-formed name that finds no value leaves the binding untouched and does not fall
    // through to the context item's own property.
    if (ResolveVariable(0, name, value, unknown)) {
        if (!unknown) {
            binding.Kind = epvValue;
            binding.Value = value;
        }
        return;
    }
    // The first character is dropped, so ".Len" looks up the tag "Len".
    if (KnownNumber(ContextItem, name.substr(1), value)) {
        binding.Kind = epvValue;
        binding.Value = value;
    }
}
