#pragma once
// The families of functions: each file of functions ends with its table of
// rows, named here so that the whole table can join them.
#include "platform/sheet/formula/FormulaFunctions.h"

namespace platform::sheet::formula::fn {

FunctionRows AggregatesRows();
FunctionRows ArithmeticRows();
FunctionRows StatsRows();
FunctionRows DistributionsRows();
FunctionRows TrigRows();
FunctionRows EngineeringRows();
FunctionRows ComplexRows();
FunctionRows MatrixRows();
FunctionRows FinanceRows();
FunctionRows BondsRows();
FunctionRows LogicRows();
FunctionRows InfoRows();
FunctionRows DatesRows();
FunctionRows WorkdaysRows();
FunctionRows TextRows();
FunctionRows NumberTextsRows();
FunctionRows LookupRows();
FunctionRows ReferenceRows();
FunctionRows CriteriaRows();
FunctionRows DatabaseRows();
FunctionRows ForecastRows();
FunctionRows XmlRows();

} // namespace platform::sheet::formula::fn
