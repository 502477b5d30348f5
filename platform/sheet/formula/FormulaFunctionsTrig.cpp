// The trigonometric and hyperbolic functions and their inverses, with a
// spreadsheet's limits: an angle of 2^27 radians or more has lost every
// digit of its place on the circle, and is "#NUM!".
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <boost/math/constants/constants.hpp>

#include <cmath>
#include <numbers>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace ftrig {

// The largest angle the circle functions take, exclusive.
constexpr double kTrigAngleLimit = 134217728.0;  // 2^27

bool AngleTooLarge(double x) { return !(std::fabs(x) < kTrigAngleLimit); }

// f of an angle, "#NUM!" where the angle has lost its place on the circle.
Value OfAngle(double x, double (*f)(double)) { return AngleTooLarge(x) ? Value::Fail(Error::Num) : Value::Number(f(x)); }

// 1/d, "#DIV/0!" where d is 0.
Value Reciprocal(double d) { return d == 0 ? Value::Fail(Error::Div0) : Value::Number(1 / d); }
Value ReciprocalOfAngle(double x, double (*f)(double)) {
    return AngleTooLarge(x) ? Value::Fail(Error::Num) : Reciprocal(f(x));
}

double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Tanh(double x) { return std::tanh(x); }
double Sinh(double x) { return std::sinh(x); }

} // namespace ftrig

// ---- The rows ---------------------------------------------------------------

namespace {

using ftrig::OfAngle;
using ftrig::ReciprocalOfAngle;

const FunctionInfo kTrigRows[] = {
    Row("SIN", 1, [](Context&, const Argv& a) { return OfAngle(a.Num(0), ftrig::Sin); }, {arg::Num()}),
    Row("COS", 1, [](Context&, const Argv& a) { return OfAngle(a.Num(0), ftrig::Cos); }, {arg::Num()}),
    Row("TAN", 1, [](Context&, const Argv& a) { return OfAngle(a.Num(0), ftrig::Tan); }, {arg::Num()}),
    // COT, SEC and CSC: the reciprocals; "#DIV/0!" at 0 (COT, CSC).
    Row("COT", 1, [](Context&, const Argv& a) {
        const double x = a.Num(0);
        if (ftrig::AngleTooLarge(x)) return Value::Fail(Error::Num);
        return x == 0 ? Value::Fail(Error::Div0) : Value::Number(std::cos(x) / std::sin(x));
    }, {arg::Num()}),
    Row("SEC", 1, [](Context&, const Argv& a) { return ReciprocalOfAngle(a.Num(0), ftrig::Cos); }, {arg::Num()}),
    Row("CSC", 1, [](Context&, const Argv& a) { return ReciprocalOfAngle(a.Num(0), ftrig::Sin); }, {arg::Num()}),
    Row("ASIN", 1, [](Context&, const Argv& a) { return Value::Number(std::asin(a.Num(0))); }, {arg::Num().Between(-1, 1)}),
    Row("ACOS", 1, [](Context&, const Argv& a) { return Value::Number(std::acos(a.Num(0))); }, {arg::Num().Between(-1, 1)}),
    Row("ATAN", 1, [](Context&, const Argv& a) { return Value::Number(std::atan(a.Num(0))); }, {arg::Num()}),
    // ACOT: the angle in 0..pi whose cotangent is x (ACOT(0) is pi/2).
    Row("ACOT", 1, [](Context&, const Argv& a) { return Value::Number(std::numbers::pi / 2 - std::atan(a.Num(0))); }, {arg::Num()}),
    // ATAN2(x, y): the angle of the point (x, y), in -pi..pi; x first, as a
    // spreadsheet orders them. The origin has none: "#DIV/0!".
    Row("ATAN2", 2, [](Context&, const Argv& a) {
        const double x = a.Num(0), y = a.Num(1);
        return x == 0 && y == 0 ? Value::Fail(Error::Div0) : Value::Number(std::atan2(y, x));
    }, {arg::Num(), arg::Num()}),
    // The hyperbolic functions; past a double's range "#NUM!". COTH, SECH
    // and CSCH take what the circle functions take.
    Row("SINH", 1, [](Context&, const Argv& a) { return Value::Number(std::sinh(a.Num(0))); }, {arg::Num()}),
    Row("COSH", 1, [](Context&, const Argv& a) { return Value::Number(std::cosh(a.Num(0))); }, {arg::Num()}),
    Row("TANH", 1, [](Context&, const Argv& a) { return Value::Number(std::tanh(a.Num(0))); }, {arg::Num()}),
    Row("COTH", 1, [](Context&, const Argv& a) { return ReciprocalOfAngle(a.Num(0), ftrig::Tanh); }, {arg::Num()}),
    Row("SECH", 1, [](Context&, const Argv& a) {
        return ftrig::AngleTooLarge(a.Num(0)) ? Value::Fail(Error::Num) : Value::Number(1 / std::cosh(a.Num(0)));
    }, {arg::Num()}),
    Row("CSCH", 1, [](Context&, const Argv& a) { return ReciprocalOfAngle(a.Num(0), ftrig::Sinh); }, {arg::Num()}),
    Row("ASINH", 1, [](Context&, const Argv& a) { return Value::Number(std::asinh(a.Num(0))); }, {arg::Num()}),
    Row("ACOSH", 1, [](Context&, const Argv& a) { return Value::Number(std::acosh(a.Num(0))); }, {arg::Num().AtLeast(1)}),
    Row("ATANH", 1, [](Context&, const Argv& a) {
        const double x = a.Num(0);
        return std::fabs(x) >= 1 ? Value::Fail(Error::Num) : Value::Number(std::atanh(x));
    }, {arg::Num()}),
    // ACOTH: atanh(1/x), defined only beyond -1..1.
    Row("ACOTH", 1, [](Context&, const Argv& a) {
        const double x = a.Num(0);
        return std::fabs(x) <= 1 ? Value::Fail(Error::Num) : Value::Number(std::atanh(1 / x));
    }, {arg::Num()}),
    Row("DEGREES", 1, [](Context&, const Argv& a) { return Value::Number(a.Num(0) * (180 / std::numbers::pi)); }, {arg::Num()}),
    Row("RADIANS", 1, [](Context&, const Argv& a) { return Value::Number(a.Num(0) * (std::numbers::pi / 180)); }, {arg::Num()}),
    // SQRTPI: the square root of x times pi; below 0 "#NUM!".
    Row("SQRTPI", 1, [](Context&, const Argv& a) {
        return Value::Number(std::sqrt(a.Num(0)) * boost::math::constants::root_pi<double>());
    }, {arg::Num().AtLeast(0)}),
};

} // namespace

FunctionRows TrigRows() { return {kTrigRows, std::size(kTrigRows)}; }

} // namespace platform::sheet::formula::fn
