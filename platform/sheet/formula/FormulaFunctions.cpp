#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <cstring>
#include <strings.h>

namespace platform::sheet::formula {

namespace {

using namespace fn;

constexpr uint8_t kAny = 255;

// Every function a formula may call, by name, with its argument counts;
// those of single values taken over arrays element by element.
const FunctionInfo kFunctions[] = {
    {"ABS", 1, 1, false, Lifted<FnAbs>},
    {"AND", 1, kAny, false, FnAnd},
    {"AVERAGE", 1, kAny, false, FnAverage},
    {"AVERAGEIF", 2, 3, false, FnAverageIf},
    {"AVERAGEIFS", 3, kAny, false, FnAverageIfs},
    {"CEILING", 2, 2, false, Lifted<FnCeiling>},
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
    {"DATE", 3, 3, false, Lifted<FnDate>},
    {"DAY", 1, 1, false, Lifted<FnDay>},
    {"EXACT", 2, 2, false, Lifted<FnExact>},
    {"EXP", 1, 1, false, Lifted<FnExp>},
    {"FALSE", 0, 0, false, FnFalse},
    {"FIND", 2, 3, false, Lifted<FnFind>},
    {"FLOOR", 2, 2, false, Lifted<FnFloor>},
    {"HLOOKUP", 3, 4, false, FnHLookup},
    {"IF", 2, 3, false, FnIf},
    {"IFERROR", 2, 2, false, FnIfError},
    {"IFNA", 2, 2, false, FnIfNa},
    {"INDEX", 2, 3, false, FnIndex},
    {"INT", 1, 1, false, Lifted<FnInt>},
    {"ISBLANK", 1, 1, false, Lifted<FnIsBlank>},
    {"ISERR", 1, 1, false, Lifted<FnIsErr>},
    {"ISERROR", 1, 1, false, Lifted<FnIsError>},
    {"ISLOGICAL", 1, 1, false, Lifted<FnIsLogical>},
    {"ISNA", 1, 1, false, Lifted<FnIsNa>},
    {"ISNONTEXT", 1, 1, false, Lifted<FnIsNonText>},
    {"ISNUMBER", 1, 1, false, Lifted<FnIsNumber>},
    {"ISTEXT", 1, 1, false, Lifted<FnIsText>},
    {"LARGE", 2, 2, false, FnLarge},
    {"LEFT", 1, 2, false, Lifted<FnLeft>},
    {"LEN", 1, 1, false, Lifted<FnLen>},
    {"LN", 1, 1, false, Lifted<FnLn>},
    {"LOG", 1, 2, false, Lifted<FnLog>},
    {"LOG10", 1, 1, false, Lifted<FnLog10>},
    {"LOWER", 1, 1, false, Lifted<FnLower>},
    {"MATCH", 2, 3, false, FnMatch},
    {"MAX", 1, kAny, false, FnMax},
    {"MEDIAN", 1, kAny, false, FnMedian},
    {"MID", 3, 3, false, Lifted<FnMid>},
    {"MIN", 1, kAny, false, FnMin},
    {"MOD", 2, 2, false, Lifted<FnMod>},
    {"MONTH", 1, 1, false, Lifted<FnMonth>},
    {"NA", 0, 0, false, FnNa},
    {"NOT", 1, 1, false, Lifted<FnNot>},
    {"NOW", 0, 0, true, FnNow},
    {"OR", 1, kAny, false, FnOr},
    {"PI", 0, 0, false, FnPi},
    {"POWER", 2, 2, false, Lifted<FnPower>},
    {"PRODUCT", 1, kAny, false, FnProduct},
    {"PROPER", 1, 1, false, Lifted<FnProper>},
    {"REPLACE", 4, 4, false, Lifted<FnReplace>},
    {"REPT", 2, 2, false, Lifted<FnRept>},
    {"RIGHT", 1, 2, false, Lifted<FnRight>},
    {"ROUND", 2, 2, false, Lifted<FnRound>},
    {"ROUNDDOWN", 2, 2, false, Lifted<FnRoundDown>},
    {"ROUNDUP", 2, 2, false, Lifted<FnRoundUp>},
    {"ROW", 0, 1, false, FnRow},
    {"ROWS", 1, 1, false, FnRows},
    {"SEARCH", 2, 3, false, Lifted<FnSearch>},
    {"SIGN", 1, 1, false, Lifted<FnSign>},
    {"SMALL", 2, 2, false, FnSmall},
    {"SQRT", 1, 1, false, Lifted<FnSqrt>},
    {"STDEV", 1, kAny, false, FnStdev},
    {"STDEVP", 1, kAny, false, FnStdevP},
    {"SUBSTITUTE", 3, 4, false, Lifted<FnSubstitute>},
    {"SUBTOTAL", 2, kAny, false, FnSubtotal},
    {"SUM", 1, kAny, false, FnSum},
    {"SUMIF", 2, 3, false, FnSumIf},
    {"SUMIFS", 3, kAny, false, FnSumIfs},
    {"SUMPRODUCT", 1, kAny, false, FnSumProduct},
    {"TEXT", 2, 2, false, Lifted<FnText>},
    {"TODAY", 0, 0, true, FnToday},
    {"TRIM", 1, 1, false, Lifted<FnTrim>},
    {"TRUE", 0, 0, false, FnTrue},
    {"TRUNC", 1, 2, false, Lifted<FnTrunc>},
    {"UPPER", 1, 1, false, Lifted<FnUpper>},
    {"VALUE", 1, 1, false, Lifted<FnValueOf>},
    {"VAR", 1, kAny, false, FnVar},
    {"VARP", 1, kAny, false, FnVarP},
    {"VLOOKUP", 3, 4, false, FnVLookup},
    {"YEAR", 1, 1, false, Lifted<FnYear>},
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
