// The trigonometric and hyperbolic functions and their inverses, with a
// spreadsheet's limits: an angle of 2^27 radians or more has lost every
// digit of its place on the circle, and is "#NUM!".
#include "platform/sheet/formula/FormulaFunctionsTrig.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include <boost/math/constants/constants.hpp>

#include <cmath>
#include <numbers>

namespace platform::sheet::formula::fn {

namespace ftrig {

// The largest angle the circle functions take, exclusive.
constexpr double kTrigAngleLimit = 134217728.0;  // 2^27

// One number in, one number out: the argument read as a number (errors and
// texts answer as it reads), then f.
template <class F>
Value TrigUnary(Context& cx, Args& args, F f) {
    double x = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed)) return failed;
    return f(x);
}

bool AngleTooLarge(double x) { return !(std::fabs(x) < kTrigAngleLimit); }

// 1/d, "#DIV/0!" where d is 0.
Value Reciprocal(double d) { return d == 0 ? Value::Fail(Error::Div0) : Value::Number(1 / d); }

} // namespace ftrig

using ftrig::AngleTooLarge;
using ftrig::Reciprocal;
using ftrig::TrigUnary;

Value FnSin(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return AngleTooLarge(x) ? Value::Fail(Error::Num) : Value::Number(std::sin(x)); });
}
Value FnCos(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return AngleTooLarge(x) ? Value::Fail(Error::Num) : Value::Number(std::cos(x)); });
}
Value FnTan(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return AngleTooLarge(x) ? Value::Fail(Error::Num) : Value::Number(std::tan(x)); });
}
// COT, SEC and CSC: the reciprocals; "#DIV/0!" at 0 (COT, CSC).
Value FnCot(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) {
        if (AngleTooLarge(x)) return Value::Fail(Error::Num);
        return x == 0 ? Value::Fail(Error::Div0) : Value::Number(std::cos(x) / std::sin(x));
    });
}
Value FnSec(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return AngleTooLarge(x) ? Value::Fail(Error::Num) : Reciprocal(std::cos(x)); });
}
Value FnCsc(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return AngleTooLarge(x) ? Value::Fail(Error::Num) : Reciprocal(std::sin(x)); });
}

Value FnAsin(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return std::fabs(x) > 1 ? Value::Fail(Error::Num) : Value::Number(std::asin(x)); });
}
Value FnAcos(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return std::fabs(x) > 1 ? Value::Fail(Error::Num) : Value::Number(std::acos(x)); });
}
Value FnAtan(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return Value::Number(std::atan(x)); });
}
// ACOT: the angle in 0..pi whose cotangent is x (ACOT(0) is pi/2).
Value FnAcot(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return Value::Number(std::numbers::pi / 2 - std::atan(x)); });
}

// ATAN2(x, y): the angle of the point (x, y), in -pi..pi; x first, as a
// spreadsheet orders them. The origin has none: "#DIV/0!".
Value FnAtan2(Context& cx, Args& args) {
    double x = 0, y = 0;
    Value failed;
    if (!NumberArg(cx, args, 0, 0, x, failed) || !NumberArg(cx, args, 1, 0, y, failed)) return failed;
    if (x == 0 && y == 0) return Value::Fail(Error::Div0);
    return Value::Number(std::atan2(y, x));
}

// The hyperbolic functions; past a double's range "#NUM!". COTH, SECH and
// CSCH take what the circle functions take.
Value FnSinh(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return Value::Number(std::sinh(x)); });
}
Value FnCosh(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return Value::Number(std::cosh(x)); });
}
Value FnTanh(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return Value::Number(std::tanh(x)); });
}
Value FnCoth(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return AngleTooLarge(x) ? Value::Fail(Error::Num) : Reciprocal(std::tanh(x)); });
}
Value FnSech(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return AngleTooLarge(x) ? Value::Fail(Error::Num) : Value::Number(1 / std::cosh(x)); });
}
Value FnCsch(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return AngleTooLarge(x) ? Value::Fail(Error::Num) : Reciprocal(std::sinh(x)); });
}

Value FnAsinh(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return Value::Number(std::asinh(x)); });
}
Value FnAcosh(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return x < 1 ? Value::Fail(Error::Num) : Value::Number(std::acosh(x)); });
}
Value FnAtanh(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return std::fabs(x) >= 1 ? Value::Fail(Error::Num) : Value::Number(std::atanh(x)); });
}
// ACOTH: atanh(1/x), defined only beyond -1..1.
Value FnAcoth(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return std::fabs(x) <= 1 ? Value::Fail(Error::Num) : Value::Number(std::atanh(1 / x)); });
}

Value FnDegrees(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return Value::Number(x * (180 / std::numbers::pi)); });
}
Value FnRadians(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) { return Value::Number(x * (std::numbers::pi / 180)); });
}

// SQRTPI: the square root of x times pi; below 0 "#NUM!".
Value FnSqrtPi(Context& cx, Args& args) {
    return TrigUnary(cx, args, [](double x) {
        return x < 0 ? Value::Fail(Error::Num) : Value::Number(std::sqrt(x) * boost::math::constants::root_pi<double>());
    });
}

} // namespace platform::sheet::formula::fn
