// The table of the functions formulas call: each by name, with its argument
// counts and its body.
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
    {"AVERAGEA", 1, kAny, false, FnAverageA},
    {"AVERAGEIF", 2, 3, false, CriteriaLifted<FnAverageIf, 1, kAny>},
    {"AVERAGEIFS", 3, kAny, false, CriteriaLifted<FnAverageIfs, 2, 2>},
    {"CEILING", 2, 2, false, Lifted<FnCeiling>},
    {"CHAR", 1, 1, false, Lifted<FnChar>},
    {"CHOOSE", 2, kAny, false, FnChoose},
    {"CLEAN", 1, 1, false, Lifted<FnClean>},
    {"CODE", 1, 1, false, Lifted<FnCode>},
    {"COLUMN", 0, 1, false, FnColumn},
    {"COLUMNS", 1, 1, false, FnColumns},
    {"CONCAT", 1, kAny, false, FnConcat},
    {"CONCATENATE", 1, kAny, false, FnConcatenate},
    {"COUNT", 1, kAny, false, FnCount},
    {"COUNTA", 1, kAny, false, FnCountA},
    {"COUNTBLANK", 1, 1, false, FnCountBlank},
    {"COUNTIF", 2, 2, false, CriteriaLifted<FnCountIf, 1, kAny>},
    {"COUNTIFS", 2, kAny, false, CriteriaLifted<FnCountIfs, 1, 2>},
    {"DATE", 3, 3, false, Lifted<FnDate>},
    {"DATEDIF", 3, 3, false, Lifted<FnDateDif>},
    {"DATEVALUE", 1, 1, false, Lifted<FnDateValue>},
    {"DAY", 1, 1, false, Lifted<FnDay>},
    {"DAYS", 2, 2, false, Lifted<FnDays>},
    {"EDATE", 2, 2, false, Lifted<FnEDate>},
    {"EOMONTH", 2, 2, false, Lifted<FnEoMonth>},
    {"ERROR.TYPE", 1, 1, false, Lifted<FnErrorType>},
    {"EVEN", 1, 1, false, Lifted<FnEven>},
    {"EXACT", 2, 2, false, Lifted<FnExact>},
    {"EXP", 1, 1, false, Lifted<FnExp>},
    {"FACT", 1, 1, false, Lifted<FnFact>},
    {"FALSE", 0, 0, false, FnFalse},
    {"FIND", 2, 3, false, Lifted<FnFind>},
    {"FIXED", 1, 3, false, Lifted<FnFixed>},
    {"FLOOR", 2, 2, false, Lifted<FnFloor>},
    {"HLOOKUP", 3, 4, false, FnHLookup},
    {"HOUR", 1, 1, false, Lifted<FnHour>},
    {"IF", 2, 3, false, FnIf},
    {"IFERROR", 2, 2, false, FnIfError},
    {"IFNA", 2, 2, false, FnIfNa},
    {"IFS", 2, kAny, false, FnIfs},
    {"INDEX", 2, 3, false, FnIndex},
    {"INDIRECT", 1, 2, true, FnIndirect},
    {"INT", 1, 1, false, Lifted<FnInt>},
    {"ISBLANK", 1, 1, false, Lifted<FnIsBlank>},
    {"ISERR", 1, 1, false, Lifted<FnIsErr>},
    {"ISERROR", 1, 1, false, Lifted<FnIsError>},
    {"ISEVEN", 1, 1, false, Lifted<FnIsEven>},
    {"ISLOGICAL", 1, 1, false, Lifted<FnIsLogical>},
    {"ISNA", 1, 1, false, Lifted<FnIsNa>},
    {"ISNONTEXT", 1, 1, false, Lifted<FnIsNonText>},
    {"ISNUMBER", 1, 1, false, Lifted<FnIsNumber>},
    {"ISODD", 1, 1, false, Lifted<FnIsOdd>},
    {"ISTEXT", 1, 1, false, Lifted<FnIsText>},
    {"LARGE", 2, 2, false, FnLarge},
    {"LEFT", 1, 2, false, Lifted<FnLeft>},
    {"LEN", 1, 1, false, Lifted<FnLen>},
    {"LN", 1, 1, false, Lifted<FnLn>},
    {"LOG", 1, 2, false, Lifted<FnLog>},
    {"LOG10", 1, 1, false, Lifted<FnLog10>},
    {"LOOKUP", 2, 3, false, FnLookup},
    {"LOWER", 1, 1, false, Lifted<FnLower>},
    {"MATCH", 2, 3, false, FnMatch},
    {"MAX", 1, kAny, false, FnMax},
    {"MAXIFS", 3, kAny, false, CriteriaLifted<FnMaxIfs, 2, 2>},
    {"MEDIAN", 1, kAny, false, FnMedian},
    {"MID", 3, 3, false, Lifted<FnMid>},
    {"MIN", 1, kAny, false, FnMin},
    {"MINIFS", 3, kAny, false, CriteriaLifted<FnMinIfs, 2, 2>},
    {"MINUTE", 1, 1, false, Lifted<FnMinute>},
    {"MOD", 2, 2, false, Lifted<FnMod>},
    {"MODE", 1, kAny, false, FnMode},
    {"MONTH", 1, 1, false, Lifted<FnMonth>},
    {"N", 1, 1, false, FnN},
    {"NA", 0, 0, false, FnNa},
    {"NETWORKDAYS", 2, 3, false, FnNetworkDays},
    {"NOT", 1, 1, false, Lifted<FnNot>},
    {"NOW", 0, 0, true, FnNow},
    {"ODD", 1, 1, false, Lifted<FnOdd>},
    {"OFFSET", 3, 5, true, FnOffset},
    {"OR", 1, kAny, false, FnOr},
    {"PI", 0, 0, false, FnPi},
    {"POWER", 2, 2, false, Lifted<FnPower>},
    {"PRODUCT", 1, kAny, false, FnProduct},
    {"PROPER", 1, 1, false, Lifted<FnProper>},
    {"RANK", 2, 3, false, FnRank},
    {"REPLACE", 4, 4, false, Lifted<FnReplace>},
    {"REPT", 2, 2, false, Lifted<FnRept>},
    {"RIGHT", 1, 2, false, Lifted<FnRight>},
    {"ROUND", 2, 2, false, Lifted<FnRound>},
    {"ROUNDDOWN", 2, 2, false, Lifted<FnRoundDown>},
    {"ROUNDUP", 2, 2, false, Lifted<FnRoundUp>},
    {"ROW", 0, 1, false, FnRow},
    {"ROWS", 1, 1, false, FnRows},
    {"SEARCH", 2, 3, false, Lifted<FnSearch>},
    {"SECOND", 1, 1, false, Lifted<FnSecond>},
    {"SIGN", 1, 1, false, Lifted<FnSign>},
    {"SMALL", 2, 2, false, FnSmall},
    {"SQRT", 1, 1, false, Lifted<FnSqrt>},
    {"STDEV", 1, kAny, false, FnStdev},
    {"STDEVP", 1, kAny, false, FnStdevP},
    {"SUBSTITUTE", 3, 4, false, Lifted<FnSubstitute>},
    {"SUBTOTAL", 2, kAny, false, FnSubtotal},
    {"SUM", 1, kAny, false, FnSum},
    {"SUMIF", 2, 3, false, CriteriaLifted<FnSumIf, 1, kAny>},
    {"SUMIFS", 3, kAny, false, CriteriaLifted<FnSumIfs, 2, 2>},
    {"SUMPRODUCT", 1, kAny, false, FnSumProduct},
    {"SWITCH", 3, kAny, false, FnSwitch},
    {"T", 1, 1, false, FnT},
    {"TEXT", 2, 2, false, Lifted<FnText>},
    {"TEXTJOIN", 3, kAny, false, FnTextJoin},
    {"TIME", 3, 3, false, Lifted<FnTime>},
    {"TIMEVALUE", 1, 1, false, Lifted<FnTimeValue>},
    {"TODAY", 0, 0, true, FnToday},
    {"TRIM", 1, 1, false, Lifted<FnTrim>},
    {"TRUE", 0, 0, false, FnTrue},
    {"TRUNC", 1, 2, false, Lifted<FnTrunc>},
    {"TYPE", 1, 1, false, FnType},
    {"UNICHAR", 1, 1, false, Lifted<FnUnichar>},
    {"UNICODE", 1, 1, false, Lifted<FnUnicode>},
    {"UPPER", 1, 1, false, Lifted<FnUpper>},
    {"VALUE", 1, 1, false, Lifted<FnValueOf>},
    {"VAR", 1, kAny, false, FnVar},
    {"VARP", 1, kAny, false, FnVarP},
    {"VLOOKUP", 3, 4, false, FnVLookup},
    {"WEEKDAY", 1, 2, false, Lifted<FnWeekday>},
    {"WORKDAY", 2, 3, false, FnWorkDay},
    {"XOR", 1, kAny, false, FnXor},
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
