// The complex numbers of the engineering family, written as texts ("3+4i",
// "-j", "1.5E-10"): COMPLEX and the IM functions. Each part is written at 15 significant digits; a result
// keeps the suffix (i or j) of its arguments, and arguments of both kinds
// are "#VALUE!".
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsEngineering.h"

#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <string>
#include <string_view>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace fcomplex {

using Cx = std::complex<double>;

// A complex number with the suffix its text was written with: 0 where it
// named no imaginary part (a plain number).
struct Written {
    Cx Z;
    char Suffix = 0;
};

// The length of a plain decimal number at the start of s (digits, a point,
// an exponent), no sign; 0 where there is none.
size_t NumberLength(std::string_view s) {
    size_t i = 0, digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const size_t start = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        if (j > start) i = j;
    }
    return i;
}

double NumberOf(std::string_view s) { return std::strtod(std::string(s).c_str(), nullptr); }

// A complex number's text: "a", "bi", "a+bi", "a-bi", "i", "-i", "a+i",
// the suffix i or j. False for any other text.
bool ParseComplex(std::string_view s, Written& out) {
    size_t pos = 0;
    const auto sign = [&](double& f) {
        f = 1;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) f = s[pos++] == '-' ? -1 : 1;
    };
    const auto isSuffix = [&](size_t p) { return p < s.size() && (s[p] == 'i' || s[p] == 'j'); };
    double f1 = 1;
    sign(f1);
    const size_t n1 = NumberLength(s.substr(pos));
    const double v1 = n1 ? f1 * NumberOf(s.substr(pos, n1)) : f1;
    pos += n1;
    if (pos == s.size()) {
        if (n1 == 0) return false;
        out = {Cx(v1, 0), 0};
        return true;
    }
    if (isSuffix(pos) && pos + 1 == s.size()) {
        out = {Cx(0, v1), s[pos]};
        return true;
    }
    if (n1 == 0 || (s[pos] != '+' && s[pos] != '-')) return false;
    double f2 = 1;
    sign(f2);
    const size_t n2 = NumberLength(s.substr(pos));
    const double v2 = n2 ? f2 * NumberOf(s.substr(pos, n2)) : f2;
    pos += n2;
    if (!isSuffix(pos) || pos + 1 != s.size()) return false;
    out = {Cx(v1, v2), s[pos]};
    return true;
}

// A value as a complex number: a number is real, a text is read as above
// ("#NUM!" where it is none, an empty cell too); a truth value "#VALUE!".
bool ComplexOf(const Value& v, Written& out, Value& fail) {
    switch (v.K) {
    case Value::Kind::Blank: fail = Value::Fail(Error::Num); return false;
    case Value::Kind::Number: out = {Cx(v.Num, 0), 0}; return true;
    case Value::Kind::Text:
        if (ParseComplex(v.Text.Str(), out)) return true;
        fail = Value::Fail(Error::Num);
        return false;
    case Value::Kind::Error: fail = v; return false;
    default: fail = Value::Fail(Error::Value); return false;
    }
}

// An argument as a complex number, a text's length charged as walked.
bool ComplexIn(Context& cx, const Value& v, Written& out, Value& fail) {
    if (v.IsText() && !cx.Charge(TextUnits(v.Text.size()))) {
        fail = Value::Fail(Error::Calc);
        return false;
    }
    return ComplexOf(v, out, fail);
}

// The suffix of two arguments together: "#VALUE!" where one is written
// with i and the other with j.
bool JoinSuffix(char& kept, char next) {
    if (!next) return true;
    if (kept && kept != next) return false;
    kept = next;
    return true;
}

// A part of a complex number's text at 15 significant digits.
std::string PartText(double x) { return GeneralNumberText(x); }

// The text of z with its suffix ("i" where none was given); "#NUM!" where a
// part is no finite number.
Value ComplexResult(Context& cx, Cx z, char suffix) {
    if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) return Value::Fail(Error::Num);
    const char sx = suffix ? suffix : 'i';
    const std::string re = PartText(z.real()), im = PartText(z.imag());
    std::string out;
    if (im == "0") {
        out = re;
    } else {
        if (re != "0") out = re;
        if (im == "1")
            out += re != "0" ? "+" : "";
        else if (im == "-1")
            out += '-';
        else
            out += (im[0] != '-' && re != "0" ? "+" : "") + im;
        out += sx;
    }
    const size_t letters = out.size();
    return TextResult(cx, std::move(out), letters);
}

// The principal power of z through its polar form, as spreadsheets take
// it (so that the square root of -4 is 1.22464679914735E-16+2i).
Cx PolarPower(Cx z, double n) {
    const double r = std::pow(std::abs(z), n), t = std::arg(z) * n;
    return {r * std::cos(t), r * std::sin(t)};
}

// One complex number in, a complex number (its text) out; `f` answers
// false where the result is not defined ("#NUM!").
template <class F>
Value Unary(Context& cx, const Argv& args, F f) {
    Written a;
    Value failed;
    if (!ComplexIn(cx, args.Val(0), a, failed)) return failed;
    Cx r;
    if (!f(a.Z, r)) return Value::Fail(Error::Num);
    return ComplexResult(cx, r, a.Suffix);
}

// One complex number in, a number out.
template <class F>
Value ToReal(Context& cx, const Argv& args, F f) {
    Written a;
    Value failed;
    if (!ComplexIn(cx, args.Val(0), a, failed)) return failed;
    return f(a.Z);
}

template <class F>
Value Binary(Context& cx, const Argv& args, F f) {
    Written a, b;
    Value failed;
    if (!ComplexIn(cx, args.Val(0), a, failed) || !ComplexIn(cx, args.Val(1), b, failed)) return failed;
    char suffix = a.Suffix;
    if (!JoinSuffix(suffix, b.Suffix)) return Value::Fail(Error::Value);
    Cx r;
    if (!f(a.Z, b.Z, r)) return Value::Fail(Error::Num);
    return ComplexResult(cx, r, suffix);
}

Cx Times(Cx a, Cx b) { return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()}; }

// IMSUM and IMPRODUCT: every value of their arguments (the cells of
// ranges) taken together, empty cells and empty texts skipped.
template <class F>
Value Fold(Context& cx, Args& args, Cx start, F f) {
    Cx acc = start;
    char suffix = 0;
    Value failed;
    for (size_t i = 0; i < args.Count(); ++i) {
        const Value a = args.Get(i);
        const bool complete = ForEachValue(cx, a, [&](const Value& v, bool fromRange) {
            if (fromRange && v.IsBlank()) return true;
            const Value s = fromRange ? v : ToScalar(cx, v);
            if (s.IsText() && s.Text.empty()) return true;
            Written w;
            if (!ComplexOf(s, w, failed)) return false;
            if (!JoinSuffix(suffix, w.Suffix)) {
                failed = Value::Fail(Error::Value);
                return false;
            }
            acc = f(acc, w.Z);
            return true;
        });
        if (failed.IsError()) return failed;
        if (!complete) return Value::Fail(Error::Calc);
    }
    return ComplexResult(cx, acc, suffix);
}

bool IsZero(Cx z) { return z.real() == 0 && z.imag() == 0; }


Cx Sin(Cx z) { return {std::sin(z.real()) * std::cosh(z.imag()), std::cos(z.real()) * std::sinh(z.imag())}; }
Cx Cos(Cx z) { return {std::cos(z.real()) * std::cosh(z.imag()), -std::sin(z.real()) * std::sinh(z.imag())}; }
Cx Sinh(Cx z) { return {std::sinh(z.real()) * std::cos(z.imag()), std::cosh(z.real()) * std::sin(z.imag())}; }
Cx Cosh(Cx z) { return {std::cosh(z.real()) * std::cos(z.imag()), std::sinh(z.real()) * std::sin(z.imag())}; }

// tan z (or cot z) through the double angles, which keeps the digits of a
// small real part that sin z / cos z cancels away.
bool TanCot(Cx z, bool cot, Cx& r) {
    const double s2 = std::sin(2 * z.real()), c2 = std::cos(2 * z.real());
    const double sh2 = std::sinh(2 * z.imag()), ch2 = std::cosh(2 * z.imag());
    if (std::isinf(ch2)) {
        // Far from the real axis tan is i (or -i) and cot its opposite.
        r = {0, (z.imag() > 0) != cot ? 1.0 : -1.0};
        return true;
    }
    double d = cot ? ch2 - c2 : c2 + ch2;
    // Near a zero of sin z (cot) or cos z (tan) the sum cancels and loses
    // digits (cot 0.001 was off in its 11th): 2(sinh^2 y + sin^2 x), or
    // with cos x, then.
    const double sx = cot ? std::sin(z.real()) : std::cos(z.real()), shy = std::sinh(z.imag());
    const double stable = 2 * (shy * shy + sx * sx);
    if (!(std::fabs(d - stable) <= stable * 0x1p-49)) d = stable;
    if (d == 0) return false;
    r = {s2 / d, (cot ? -sh2 : sh2) / d};
    return true;
}

bool Ln(Cx z, Cx& r) {
    if (IsZero(z)) return false;
    r = {std::log(std::abs(z)), std::arg(z)};
    return true;
}


// COMPLEX: the text of real + imaginary i (or j, as the third argument
// asks; any other suffix "#VALUE!").
Value Complex(Context& cx, const Argv& args) {
    double re = 0, im = 0;
    Value failed;
    // Truth values are refused before either part is read.
    if (args.Val(0).IsBoolean() || args.Val(1).IsBoolean()) return Value::Fail(Error::Value);
    if (!feng::EngNumber(args.Val(0), re, failed) || !feng::EngNumber(args.Val(1), im, failed)) return failed;
    std::string suffix;
    if (!feng::EngText(cx, args.Val(2), suffix, failed)) return failed;
    if (suffix.empty()) suffix = "i";
    if (suffix != "i" && suffix != "j") return Value::Fail(Error::Value);
    return ComplexResult(cx, Cx(re, im), suffix[0]);
}

Value ImAbs(Context& cx, const Argv& args) {
    return ToReal(cx, args, [](Cx z) { return Value::Number(std::sqrt(z.real() * z.real() + z.imag() * z.imag())); });
}

Value Imaginary(Context& cx, const Argv& args) {
    return ToReal(cx, args, [](Cx z) { return Value::Number(z.imag()); });
}

Value ImReal(Context& cx, const Argv& args) {
    return ToReal(cx, args, [](Cx z) { return Value::Number(z.real()); });
}

// IMARGUMENT: the angle from the positive real axis, -pi..pi; of 0 "#DIV/0!".
Value ImArgument(Context& cx, const Argv& args) {
    return ToReal(cx, args, [](Cx z) {
        if (IsZero(z)) return Value::Fail(Error::Div0);
        return Value::Number(std::atan2(z.imag(), z.real()));
    });
}

Value ImConjugate(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        r = std::conj(z);
        return true;
    });
}

Value ImCos(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        r = Cos(z);
        return true;
    });
}

Value ImCosh(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        r = Cosh(z);
        return true;
    });
}

Value ImSin(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        r = Sin(z);
        return true;
    });
}

Value ImSinh(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        r = Sinh(z);
        return true;
    });
}

Value ImTan(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) { return TanCot(z, false, r); });
}

Value ImCot(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) { return TanCot(z, true, r); });
}

// 1/w, where w is sin, cos, sinh or cosh of z and 2|w|^2 is also
// `doubleAngles` (cosh 2y - cos 2x for sin z, and so on): divided by that
// sum, as spreadsheets take these reciprocals ("#NUM!" where w is 0), so that the 15th digit comes
// out as theirs (sec(4+3i) is -0.0652940278579471-...). Where the sum
// cancels (near a zero of w) it has lost digits: |w|^2 itself then.
bool DoubleAngleReciprocal(Cx w, double doubleAngles, Cx& r) {
    if (IsZero(w)) return false;
    const double d2 = 2 * (w.real() * w.real() + w.imag() * w.imag());
    const double d = std::fabs(doubleAngles - d2) <= d2 * 0x1p-49 ? doubleAngles : d2;
    r = {2 * w.real() / d, -2 * w.imag() / d};
    return std::isfinite(r.real()) && std::isfinite(r.imag());
}

Value ImCsc(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        return DoubleAngleReciprocal(Sin(z), std::cosh(2 * z.imag()) - std::cos(2 * z.real()), r);
    });
}

Value ImSec(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        return DoubleAngleReciprocal(Cos(z), std::cos(2 * z.real()) + std::cosh(2 * z.imag()), r);
    });
}

Value ImCsch(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        return DoubleAngleReciprocal(Sinh(z), std::cosh(2 * z.real()) - std::cos(2 * z.imag()), r);
    });
}

Value ImSech(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        return DoubleAngleReciprocal(Cosh(z), std::cos(2 * z.imag()) + std::cosh(2 * z.real()), r);
    });
}

Value ImExp(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        const double m = std::exp(z.real());
        r = {m * std::cos(z.imag()), m * std::sin(z.imag())};
        return true;
    });
}

Value ImLn(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) { return Ln(z, r); });
}

Value ImLog10(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        if (!Ln(z, r)) return false;
        r /= std::numbers::ln10;
        return true;
    });
}

Value ImLog2(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        if (!Ln(z, r)) return false;
        r /= std::numbers::ln2;
        return true;
    });
}

Value ImSqrt(Context& cx, const Argv& args) {
    return Unary(cx, args, [](Cx z, Cx& r) {
        r = PolarPower(z, 0.5);
        return true;
    });
}

// IMPOWER: z to a real power; 0 to a power not above 0 "#NUM!".
Value ImPower(Context& cx, const Argv& args) {
    Written a;
    Value failed;
    if (!ComplexIn(cx, args.Val(0), a, failed)) return failed;
    double n = 0;
    if (!feng::EngNumber(args.Val(1), n, failed)) return failed;
    if (IsZero(a.Z)) {
        if (n <= 0) return Value::Fail(Error::Num);
        return ComplexResult(cx, Cx(0, 0), a.Suffix);
    }
    return ComplexResult(cx, PolarPower(a.Z, n), a.Suffix);
}

Value ImDiv(Context& cx, const Argv& args) {
    return Binary(cx, args, [](Cx a, Cx b, Cx& r) {
        if (IsZero(b)) return false;
        const double d = b.real() * b.real() + b.imag() * b.imag();
        r = {(a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d};
        return true;
    });
}

Value ImSub(Context& cx, const Argv& args) {
    return Binary(cx, args, [](Cx a, Cx b, Cx& r) {
        r = a - b;
        return true;
    });
}

} // namespace fcomplex

// IMSUM and IMPRODUCT walk their ranges as they are.
Value FnImSum(Context& cx, Args& args) {
    return fcomplex::Fold(cx, args, fcomplex::Cx(0, 0), [](fcomplex::Cx acc, fcomplex::Cx z) { return acc + z; });
}

Value FnImProduct(Context& cx, Args& args) {
    return fcomplex::Fold(cx, args, fcomplex::Cx(1, 0), fcomplex::Times);
}

// ---- The rows ---------------------------------------------------------------

namespace {

// Each parameter a complex number (a number, or its text) or a number,
// read by the body, a truth value refused.
const FunctionInfo kComplexRows[] = {
    Row("COMPLEX", 2, fcomplex::Complex, {feng::kEng, feng::kEng, feng::kEng}),
    Row("IMABS", 1, fcomplex::ImAbs, {feng::kEng}),
    Row("IMAGINARY", 1, fcomplex::Imaginary, {feng::kEng}),
    Row("IMARGUMENT", 1, fcomplex::ImArgument, {feng::kEng}),
    Row("IMCONJUGATE", 1, fcomplex::ImConjugate, {feng::kEng}),
    Row("IMCOS", 1, fcomplex::ImCos, {feng::kEng}),
    Row("IMCOSH", 1, fcomplex::ImCosh, {feng::kEng}),
    Row("IMCOT", 1, fcomplex::ImCot, {feng::kEng}),
    Row("IMCSC", 1, fcomplex::ImCsc, {feng::kEng}),
    Row("IMCSCH", 1, fcomplex::ImCsch, {feng::kEng}),
    Row("IMDIV", 2, fcomplex::ImDiv, {feng::kEng, feng::kEng}),
    Row("IMEXP", 1, fcomplex::ImExp, {feng::kEng}),
    Row("IMLN", 1, fcomplex::ImLn, {feng::kEng}),
    Row("IMLOG10", 1, fcomplex::ImLog10, {feng::kEng}),
    Row("IMLOG2", 1, fcomplex::ImLog2, {feng::kEng}),
    Row("IMPOWER", 2, fcomplex::ImPower, {feng::kEng, feng::kEng}),
    RawRow("IMPRODUCT", 1, 255, FnImProduct),
    Row("IMREAL", 1, fcomplex::ImReal, {feng::kEng}),
    Row("IMSEC", 1, fcomplex::ImSec, {feng::kEng}),
    Row("IMSECH", 1, fcomplex::ImSech, {feng::kEng}),
    Row("IMSIN", 1, fcomplex::ImSin, {feng::kEng}),
    Row("IMSINH", 1, fcomplex::ImSinh, {feng::kEng}),
    Row("IMSQRT", 1, fcomplex::ImSqrt, {feng::kEng}),
    Row("IMSUB", 2, fcomplex::ImSub, {feng::kEng, feng::kEng}),
    RawRow("IMSUM", 1, 255, FnImSum),
    Row("IMTAN", 1, fcomplex::ImTan, {feng::kEng}),
};

} // namespace

FunctionRows ComplexRows() { return {kComplexRows, std::size(kComplexRows)}; }

} // namespace platform::sheet::formula::fn
