#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <cstring>
#include <strings.h>

namespace platform::sheet::formula {

namespace {

using namespace fn;

constexpr uint8_t kAny = 255;

// Every function a formula may call, by name, with its argument counts.
const FunctionInfo kFunctions[] = {
    {"ABS", 1, 1, false, FnAbs},
    {"AND", 1, kAny, false, FnAnd},
    {"AVERAGE", 1, kAny, false, FnAverage},
    {"AVERAGEIF", 2, 3, false, FnAverageIf},
    {"AVERAGEIFS", 3, kAny, false, FnAverageIfs},
    {"CEILING", 2, 2, false, FnCeiling},
    {"CHOOSE", 2, kAny, false, FnChoose},
    {"COLUMN", 0, 1, false, FnColumn},
    {"COLUMNS", 1, 1, false, FnColumns},
    {"CONCAT", 1, kAny, false, FnConcat},
    {"CONCATENATE", 1, kAny, false, FnConcatenate},
    {"COUNT", 1, kAny, false, FnCount},
    {"COUNTA", 1, kAny, false, FnCountA},
    {"COUNTBLANK", 1, 1, false, FnCountBlank},
    {"COUNTIF", 2, 2, false, FnCountIf},
    {"COUNTIFS", 2, kAny, false, FnCountIfs},
    {"DATE", 3, 3, false, FnDate},
    {"DAY", 1, 1, false, FnDay},
    {"EXACT", 2, 2, false, FnExact},
    {"EXP", 1, 1, false, FnExp},
    {"FALSE", 0, 0, false, FnFalse},
    {"FIND", 2, 3, false, FnFind},
    {"FLOOR", 2, 2, false, FnFloor},
    {"HLOOKUP", 3, 4, false, FnHLookup},
    {"IF", 2, 3, false, FnIf},
    {"IFERROR", 2, 2, false, FnIfError},
    {"IFNA", 2, 2, false, FnIfNa},
    {"INDEX", 2, 3, false, FnIndex},
    {"INT", 1, 1, false, FnInt},
    {"ISBLANK", 1, 1, false, FnIsBlank},
    {"ISERR", 1, 1, false, FnIsErr},
    {"ISERROR", 1, 1, false, FnIsError},
    {"ISLOGICAL", 1, 1, false, FnIsLogical},
    {"ISNA", 1, 1, false, FnIsNa},
    {"ISNONTEXT", 1, 1, false, FnIsNonText},
    {"ISNUMBER", 1, 1, false, FnIsNumber},
    {"ISTEXT", 1, 1, false, FnIsText},
    {"LARGE", 2, 2, false, FnLarge},
    {"LEFT", 1, 2, false, FnLeft},
    {"LEN", 1, 1, false, FnLen},
    {"LN", 1, 1, false, FnLn},
    {"LOG", 1, 2, false, FnLog},
    {"LOG10", 1, 1, false, FnLog10},
    {"LOWER", 1, 1, false, FnLower},
    {"MATCH", 2, 3, false, FnMatch},
    {"MAX", 1, kAny, false, FnMax},
    {"MEDIAN", 1, kAny, false, FnMedian},
    {"MID", 3, 3, false, FnMid},
    {"MIN", 1, kAny, false, FnMin},
    {"MOD", 2, 2, false, FnMod},
    {"MONTH", 1, 1, false, FnMonth},
    {"NA", 0, 0, false, FnNa},
    {"NOT", 1, 1, false, FnNot},
    {"NOW", 0, 0, true, FnNow},
    {"OR", 1, kAny, false, FnOr},
    {"PI", 0, 0, false, FnPi},
    {"POWER", 2, 2, false, FnPower},
    {"PRODUCT", 1, kAny, false, FnProduct},
    {"PROPER", 1, 1, false, FnProper},
    {"REPLACE", 4, 4, false, FnReplace},
    {"REPT", 2, 2, false, FnRept},
    {"RIGHT", 1, 2, false, FnRight},
    {"ROUND", 2, 2, false, FnRound},
    {"ROUNDDOWN", 2, 2, false, FnRoundDown},
    {"ROUNDUP", 2, 2, false, FnRoundUp},
    {"ROW", 0, 1, false, FnRow},
    {"ROWS", 1, 1, false, FnRows},
    {"SEARCH", 2, 3, false, FnSearch},
    {"SIGN", 1, 1, false, FnSign},
    {"SMALL", 2, 2, false, FnSmall},
    {"SQRT", 1, 1, false, FnSqrt},
    {"STDEV", 1, kAny, false, FnStdev},
    {"STDEVP", 1, kAny, false, FnStdevP},
    {"SUBSTITUTE", 3, 4, false, FnSubstitute},
    {"SUBTOTAL", 2, kAny, false, FnSubtotal},
    {"SUM", 1, kAny, false, FnSum},
    {"SUMIF", 2, 3, false, FnSumIf},
    {"SUMIFS", 3, kAny, false, FnSumIfs},
    {"SUMPRODUCT", 1, kAny, false, FnSumProduct},
    {"TEXT", 2, 2, false, FnText},
    {"TODAY", 0, 0, true, FnToday},
    {"TRIM", 1, 1, false, FnTrim},
    {"TRUE", 0, 0, false, FnTrue},
    {"TRUNC", 1, 2, false, FnTrunc},
    {"UPPER", 1, 1, false, FnUpper},
    {"VALUE", 1, 1, false, FnValueOf},
    {"VAR", 1, kAny, false, FnVar},
    {"VARP", 1, kAny, false, FnVarP},
    {"VLOOKUP", 3, 4, false, FnVLookup},
    {"YEAR", 1, 1, false, FnYear},
};

} // namespace

const FunctionInfo* FindFunction(std::string_view name) {
    for (const auto& f : kFunctions)
        if (name.size() == std::strlen(f.Name) && strncasecmp(name.data(), f.Name, name.size()) == 0) return &f;
    return nullptr;
}

const FunctionInfo* FunctionTable(size_t& count) {
    count = sizeof kFunctions / sizeof kFunctions[0];
    return kFunctions;
}

} // namespace platform::sheet::formula
