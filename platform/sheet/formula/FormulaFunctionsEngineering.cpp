// The engineering family: Bessel functions, whole numbers between bases
// (two's complement in ten digits), units of measure (CONVERT), DELTA,
// GESTEP and FACTDOUBLE. Their numbers take no truth value ("#VALUE!", as
// Excel's engineering functions answer), so each parameter is handed as it
// is and read here, in the order the arguments are written.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"
#include "platform/sheet/formula/FormulaFunctionsEngineering.h"

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/bessel.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <iterator>

namespace platform::sheet::formula::fn {

namespace feng {

// A number as the engineering functions read one: a truth value is no
// number here ("#VALUE!"), a number's text is; left out or empty, 0.
bool EngNumber(const Value& v, double& out, Value& fail) {
    if (v.IsBoolean()) {
        fail = Value::Fail(Error::Value);
        return false;
    }
    Error e{};
    if (ToNumber(v, out, e)) return true;
    fail = Value::Fail(e);
    return false;
}

// A text argument (a unit's name), its length charged as a text walked.
bool EngText(Context& cx, const Value& v, std::string& out, Value& fail) {
    if (v.IsText() && !cx.Charge(TextUnits(v.Text.size()))) {
        fail = Value::Fail(Error::Calc);
        return false;
    }
    Error e{};
    if (ToText(v, out, e)) return true;
    fail = Value::Fail(e);
    return false;
}

// ---- Bessel functions -------------------------------------------------------

// Overflow and underflow come back as NaN or infinity (answered "#NUM!");
// a series or fraction that does not settle, or an order past an int,
// throws and is "#NUM!" too, never the loop's last state.
using BesselPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::denorm_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::throw_on_error>,
    boost::math::policies::rounding_error<boost::math::policies::throw_on_error>>;

enum class BesselKind : uint8_t { I, J, K, Y };

// The highest order worked out: the functions' recurrences and fractions
// take steps in proportion to the order (some milliseconds here), and past
// it a spreadsheet's own series do not settle either.
constexpr double kMaxBesselOrder = 100'000;

// The function of order n (a whole number, n >= 0) at x; each order step
// charged as a unit of work.
Value BesselOf(Context& cx, BesselKind kind, double n, double x) {
    if (!std::isfinite(x)) return Value::Fail(Error::Num);
    if (n > kMaxBesselOrder) {
        // Far past x the series' first term, (|x|/2)^n / n! <= (e|x|/2n)^n,
        // lies below the smallest number even grown by e^|x|: J and I are
        // 0 there (Y and K past the largest, as everywhere else here).
        const double ax = std::fabs(x);
        const bool vanishes = ax == 0 || n * std::log(std::exp(1.0) * ax / (2 * n)) + ax < -750;
        return vanishes && (kind == BesselKind::J || kind == BesselKind::I) ? Value::Number(0) : Value::Fail(Error::Num);
    }
    if (!cx.Charge(uint64_t(n) + 1)) return Value::Fail(Error::Calc);
    if ((kind == BesselKind::K || kind == BesselKind::Y) && x <= 0) return Value::Fail(Error::Num);
    const BesselPolicy pol;
    double r = 0;
    try {
        switch (kind) {
        case BesselKind::I: r = boost::math::cyl_bessel_i(n, x, pol); break;
        case BesselKind::J: r = boost::math::cyl_bessel_j(n, x, pol); break;
        case BesselKind::K: r = boost::math::cyl_bessel_k(n, x, pol); break;
        case BesselKind::Y: r = boost::math::cyl_neumann(n, x, pol); break;
        }
    } catch (...) {
        return Value::Fail(Error::Num);
    }
    // J never leaves [-1, 1]: an answer outside is no answer.
    if (kind == BesselKind::J && !(std::fabs(r) <= 1)) return Value::Fail(Error::Num);
    return Value::Number(r);
}

Value Bessel(Context& cx, const Argv& a, BesselKind kind) {
    double x = 0, n = 0;
    Value failed;
    if (!EngNumber(a.Val(0), x, failed) || !EngNumber(a.Val(1), n, failed)) return failed;
    n = std::trunc(n);
    if (n < 0) return Value::Fail(Error::Num);
    return BesselOf(cx, kind, n, x);
}

// ---- Bases ------------------------------------------------------------------

// Ten digits at most; a tenth digit with its top bit set makes the number
// negative (two's complement over the ten digits).
constexpr int kBaseDigits = 10;

double Power(int base, int digits) {
    double p = 1;
    for (int k = 0; k < digits; ++k) p *= base;
    return p;
}

// The number a text of digits in `base` names; false ("#NUM!") for a text
// of other letters or of more than ten digits. An empty text is 0.
bool ParseBase(const std::string& text, int base, double& out) {
    if (text.size() > size_t(kBaseDigits)) return false;
    double v = 0;
    for (const char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c - 'A' + 10;
        if (d < 0 || d >= base) return false;
        v = v * base + d;
    }
    const double full = Power(base, kBaseDigits);
    if (text.size() == size_t(kBaseDigits) && v >= full / 2) v -= full;
    out = v;
    return true;
}

// The digits of a whole number in `base`: a negative one in ten digits of
// two's complement (places ignored), else padded with zeros to `places`
// (0: as many as it needs). False ("#NUM!") outside what ten digits hold or
// where places are too few.
bool WriteBase(double v, int base, double places, std::string& out) {
    const double full = Power(base, kBaseDigits);
    if (v < -full / 2 || v >= full / 2) return false;
    auto u = uint64_t(v < 0 ? v + full : v);
    std::string digits;
    do {
        const auto d = int(u % uint64_t(base));
        digits.insert(digits.begin(), char(d < 10 ? '0' + d : 'A' + d - 10));
        u /= uint64_t(base);
    } while (u);
    if (v >= 0 && places > 0) {
        if (double(digits.size()) > places) return false;
        digits.insert(0, size_t(places) - digits.size(), '0');
    }
    out = std::move(digits);
    return true;
}

// The optional places argument: cut to a whole number, 1..10; false with
// `fail` set otherwise. Left out or empty: 0 (as many digits as needed).
bool Places(const Argv& a, size_t i, double& places, Value& fail) {
    places = 0;
    if (!a.Given(i)) return true;
    if (!EngNumber(a.Val(i), places, fail)) return false;
    places = std::trunc(places);
    if (places < 1 || places > kBaseDigits) {
        fail = Value::Fail(Error::Num);
        return false;
    }
    return true;
}

// The digits of BIN2DEC and kin: a text, or a number read as its digits
// (1010 as "1010").
bool Digits(const Value& v, std::string& out, Value& fail) {
    if (v.IsBoolean()) {
        fail = Value::Fail(Error::Value);
        return false;
    }
    Error e{};
    if (!ToText(v, out, e)) {
        fail = Value::Fail(e);
        return false;
    }
    return true;
}

// From digits in one base to a number (to == 10) or digits in another.
Value FromBase(Context& cx, const Argv& a, int from, int to) {
    std::string text;
    Value failed;
    if (!Digits(a.Val(0), text, failed)) return failed;
    double v = 0;
    if (!ParseBase(text, from, v)) return Value::Fail(Error::Num);
    if (to == 10) return Value::Number(v);
    double places = 0;
    if (!Places(a, 1, places, failed)) return failed;
    std::string out;
    if (!WriteBase(v, to, places, out)) return Value::Fail(Error::Num);
    const size_t letters = out.size();
    return TextResult(cx, std::move(out), letters);
}

// From a number to digits in a base.
Value FromDecimal(Context& cx, const Argv& a, int to) {
    double v = 0;
    Value failed;
    if (!EngNumber(a.Val(0), v, failed)) return failed;
    v = std::trunc(v);
    double places = 0;
    if (!Places(a, 1, places, failed)) return failed;
    std::string out;
    if (!WriteBase(v, to, places, out)) return Value::Fail(Error::Num);
    const size_t letters = out.size();
    return TextResult(cx, std::move(out), letters);
}

// ---- Units of measure ---------------------------------------------------------

enum class Quantity : uint8_t { Mass, Distance, Time, Pressure, Force, Energy, Power, Magnetism, Temperature,
                                Volume, Area, Information, Speed };

// Temperatures go through degrees Celsius; the rest multiply into the
// quantity's own unit (gram, metre, second, pascal, newton, joule, watt,
// tesla, cubic metre, square metre, bit, metre a second).
enum class Scale : uint8_t { Factor, Celsius, Fahrenheit, Kelvin, Rankine, Reaumur };

struct Unit {
    const char* Name;
    Quantity Q;
    double Factor;   // of the quantity's own unit
    uint8_t Prefix;  // 0 no prefix; else the power the prefix is raised to (km2: 2)
    bool Binary = false;  // takes ki, Mi, Gi... too
    Scale S = Scale::Factor;
};

constexpr double kInch = 0.0254, kFoot = 0.3048, kMile = 1609.344, kNauticalMile = 1852;
constexpr double kPica = kInch / 72, kLightYear = 9460730472580800.0;
constexpr double kParsec = 3.0856775814913673e16;
constexpr double kPound = 453.59237, kGravity = 9.80665;
constexpr double kGallon = 3.785411784e-3, kHorsepower = 745.69987158227022;

constexpr Unit kUnits[] = {
    // Mass, in grams.
    {"g", Quantity::Mass, 1, 1},
    {"sg", Quantity::Mass, kPound * kGravity / kFoot, 0},
    {"lbm", Quantity::Mass, kPound, 0},
    {"u", Quantity::Mass, 1.660538782e-24, 1},
    {"ozm", Quantity::Mass, kPound / 16, 0},
    {"grain", Quantity::Mass, 0.06479891, 0},
    {"cwt", Quantity::Mass, kPound * 100, 0},
    {"shweight", Quantity::Mass, kPound * 100, 0},
    {"uk_cwt", Quantity::Mass, kPound * 112, 0},
    {"lcwt", Quantity::Mass, kPound * 112, 0},
    {"hweight", Quantity::Mass, kPound * 112, 0},
    {"stone", Quantity::Mass, kPound * 14, 0},
    {"ton", Quantity::Mass, kPound * 2000, 0},
    {"uk_ton", Quantity::Mass, kPound * 2240, 0},
    {"LTON", Quantity::Mass, kPound * 2240, 0},
    {"brton", Quantity::Mass, kPound * 2240, 0},
    // Distance, in metres.
    {"m", Quantity::Distance, 1, 1},
    {"mi", Quantity::Distance, kMile, 0},
    {"Nmi", Quantity::Distance, kNauticalMile, 0},
    {"in", Quantity::Distance, kInch, 0},
    {"ft", Quantity::Distance, kFoot, 0},
    {"yd", Quantity::Distance, 3 * kFoot, 0},
    {"ang", Quantity::Distance, 1e-10, 1},
    {"ell", Quantity::Distance, 45 * kInch, 0},
    {"ly", Quantity::Distance, kLightYear, 1},
    {"parsec", Quantity::Distance, kParsec, 1},
    {"pc", Quantity::Distance, kParsec, 1},
    {"Pica", Quantity::Distance, kPica, 0},
    {"Picapt", Quantity::Distance, kPica, 0},
    {"pica", Quantity::Distance, kInch / 6, 0},
    {"survey_mi", Quantity::Distance, 6336000.0 / 3937, 0},
    // Time, in seconds.
    {"yr", Quantity::Time, 365.25 * 86400, 0},
    {"day", Quantity::Time, 86400, 0},
    {"d", Quantity::Time, 86400, 0},
    {"hr", Quantity::Time, 3600, 0},
    {"mn", Quantity::Time, 60, 0},
    {"min", Quantity::Time, 60, 0},
    {"sec", Quantity::Time, 1, 1},
    {"s", Quantity::Time, 1, 1},
    // Pressure, in pascals.
    {"Pa", Quantity::Pressure, 1, 1},
    {"p", Quantity::Pressure, 1, 1},
    {"atm", Quantity::Pressure, 101325, 1},
    {"at", Quantity::Pressure, 101325, 1},
    {"mmHg", Quantity::Pressure, 133.322387415, 1},
    {"psi", Quantity::Pressure, kPound * kGravity / (kInch * kInch) / 1000, 0},
    {"Torr", Quantity::Pressure, 101325.0 / 760, 0},
    // Force, in newtons.
    {"N", Quantity::Force, 1, 1},
    {"dyn", Quantity::Force, 1e-5, 1},
    {"dy", Quantity::Force, 1e-5, 1},
    {"lbf", Quantity::Force, kPound * kGravity / 1000, 0},
    {"pond", Quantity::Force, kGravity / 1000, 1},
    // Energy, in joules.
    {"J", Quantity::Energy, 1, 1},
    {"e", Quantity::Energy, 1e-7, 1},
    {"c", Quantity::Energy, 4.184, 1},
    {"cal", Quantity::Energy, 4.1868, 1},
    {"eV", Quantity::Energy, 1.602176487e-19, 1},
    {"ev", Quantity::Energy, 1.602176487e-19, 1},
    {"HPh", Quantity::Energy, kHorsepower * 3600, 0},
    {"hh", Quantity::Energy, kHorsepower * 3600, 0},
    {"Wh", Quantity::Energy, 3600, 1},
    {"wh", Quantity::Energy, 3600, 1},
    {"flb", Quantity::Energy, kFoot * kFoot * kPound / 1000, 0},  // the foot-poundal
    {"BTU", Quantity::Energy, 1055.05585262, 0},
    {"btu", Quantity::Energy, 1055.05585262, 0},
    // Power, in watts.
    {"HP", Quantity::Power, kHorsepower, 0},
    {"h", Quantity::Power, kHorsepower, 0},
    {"PS", Quantity::Power, 75 * kGravity, 0},
    {"W", Quantity::Power, 1, 1},
    {"w", Quantity::Power, 1, 1},
    // Magnetism, in teslas.
    {"T", Quantity::Magnetism, 1, 1},
    {"ga", Quantity::Magnetism, 1e-4, 1},
    // Temperature.
    {"C", Quantity::Temperature, 1, 0, false, Scale::Celsius},
    {"cel", Quantity::Temperature, 1, 0, false, Scale::Celsius},
    {"F", Quantity::Temperature, 1, 0, false, Scale::Fahrenheit},
    {"fah", Quantity::Temperature, 1, 0, false, Scale::Fahrenheit},
    {"K", Quantity::Temperature, 1, 1, false, Scale::Kelvin},
    {"kel", Quantity::Temperature, 1, 1, false, Scale::Kelvin},
    {"Rank", Quantity::Temperature, 1, 0, false, Scale::Rankine},
    {"Reau", Quantity::Temperature, 1, 0, false, Scale::Reaumur},
    // Volume, in cubic metres.
    {"tsp", Quantity::Volume, kGallon / 768, 0},
    {"tspm", Quantity::Volume, 5e-6, 0},
    {"tbs", Quantity::Volume, kGallon / 256, 0},
    {"oz", Quantity::Volume, kGallon / 128, 0},
    {"cup", Quantity::Volume, kGallon / 16, 0},
    {"pt", Quantity::Volume, kGallon / 8, 0},
    {"us_pt", Quantity::Volume, kGallon / 8, 0},
    {"uk_pt", Quantity::Volume, 4.54609e-3 / 8, 0},
    {"qt", Quantity::Volume, kGallon / 4, 0},
    {"uk_qt", Quantity::Volume, 4.54609e-3 / 4, 0},
    {"gal", Quantity::Volume, kGallon, 0},
    {"uk_gal", Quantity::Volume, 4.54609e-3, 0},
    {"l", Quantity::Volume, 1e-3, 1},
    {"L", Quantity::Volume, 1e-3, 1},
    {"lt", Quantity::Volume, 1e-3, 1},
    {"ang3", Quantity::Volume, 1e-30, 3},
    {"ang^3", Quantity::Volume, 1e-30, 3},
    {"barrel", Quantity::Volume, kGallon * 42, 0},
    {"bushel", Quantity::Volume, 0.03523907016688, 0},
    {"ft3", Quantity::Volume, kFoot * kFoot * kFoot, 0},
    {"ft^3", Quantity::Volume, kFoot * kFoot * kFoot, 0},
    {"in3", Quantity::Volume, kInch * kInch * kInch, 0},
    {"in^3", Quantity::Volume, kInch * kInch * kInch, 0},
    {"ly3", Quantity::Volume, kLightYear * kLightYear * kLightYear, 0},
    {"ly^3", Quantity::Volume, kLightYear * kLightYear * kLightYear, 0},
    {"m3", Quantity::Volume, 1, 3},
    {"m^3", Quantity::Volume, 1, 3},
    {"mi3", Quantity::Volume, kMile * kMile * kMile, 0},
    {"mi^3", Quantity::Volume, kMile * kMile * kMile, 0},
    {"yd3", Quantity::Volume, 27 * kFoot * kFoot * kFoot, 0},
    {"yd^3", Quantity::Volume, 27 * kFoot * kFoot * kFoot, 0},
    {"Nmi3", Quantity::Volume, kNauticalMile * kNauticalMile * kNauticalMile, 0},
    {"Nmi^3", Quantity::Volume, kNauticalMile * kNauticalMile * kNauticalMile, 0},
    {"Pica3", Quantity::Volume, kPica * kPica * kPica, 0},
    {"Pica^3", Quantity::Volume, kPica * kPica * kPica, 0},
    {"Picapt3", Quantity::Volume, kPica * kPica * kPica, 0},
    {"Picapt^3", Quantity::Volume, kPica * kPica * kPica, 0},
    {"GRT", Quantity::Volume, 100 * kFoot * kFoot * kFoot, 0},
    {"regton", Quantity::Volume, 100 * kFoot * kFoot * kFoot, 0},
    {"MTON", Quantity::Volume, 40 * kFoot * kFoot * kFoot, 0},
    // Area, in square metres.
    {"uk_acre", Quantity::Area, 4840 * 9 * kFoot * kFoot, 0},
    {"us_acre", Quantity::Area, 4046.8726098742513, 0},
    {"ang2", Quantity::Area, 1e-20, 2},
    {"ang^2", Quantity::Area, 1e-20, 2},
    {"ar", Quantity::Area, 100, 1},
    {"ft2", Quantity::Area, kFoot * kFoot, 0},
    {"ft^2", Quantity::Area, kFoot * kFoot, 0},
    {"ha", Quantity::Area, 10000, 0},
    {"in2", Quantity::Area, kInch * kInch, 0},
    {"in^2", Quantity::Area, kInch * kInch, 0},
    {"ly2", Quantity::Area, kLightYear * kLightYear, 0},
    {"ly^2", Quantity::Area, kLightYear * kLightYear, 0},
    {"m2", Quantity::Area, 1, 2},
    {"m^2", Quantity::Area, 1, 2},
    {"Morgen", Quantity::Area, 2500, 0},
    {"mi2", Quantity::Area, kMile * kMile, 0},
    {"mi^2", Quantity::Area, kMile * kMile, 0},
    {"Nmi2", Quantity::Area, kNauticalMile * kNauticalMile, 0},
    {"Nmi^2", Quantity::Area, kNauticalMile * kNauticalMile, 0},
    {"Pica2", Quantity::Area, kPica * kPica, 0},
    {"Pica^2", Quantity::Area, kPica * kPica, 0},
    {"Picapt2", Quantity::Area, kPica * kPica, 0},
    {"Picapt^2", Quantity::Area, kPica * kPica, 0},
    {"yd2", Quantity::Area, 9 * kFoot * kFoot, 0},
    {"yd^2", Quantity::Area, 9 * kFoot * kFoot, 0},
    // Information, in bits.
    {"bit", Quantity::Information, 1, 1, true},
    {"byte", Quantity::Information, 8, 1, true},
    // Speed, in metres a second.
    {"admkn", Quantity::Speed, 6080 * kFoot / 3600, 0},
    {"kn", Quantity::Speed, kNauticalMile / 3600, 0},
    {"m/h", Quantity::Speed, 1.0 / 3600, 1},
    {"m/hr", Quantity::Speed, 1.0 / 3600, 1},
    {"m/s", Quantity::Speed, 1, 1},
    {"m/sec", Quantity::Speed, 1, 1},
    {"mph", Quantity::Speed, kMile / 3600, 0},
};

struct UnitPrefix {
    const char* Name;
    double Factor;
};

constexpr UnitPrefix kMetricPrefixes[] = {
    {"Y", 1e24}, {"Z", 1e21}, {"E", 1e18}, {"P", 1e15}, {"T", 1e12},  {"G", 1e9},   {"M", 1e6},
    {"k", 1e3},  {"h", 1e2},  {"da", 1e1}, {"e", 1e1},  {"d", 1e-1},  {"c", 1e-2},  {"m", 1e-3},
    {"u", 1e-6}, {"n", 1e-9}, {"p", 1e-12}, {"f", 1e-15}, {"a", 1e-18}, {"z", 1e-21}, {"y", 1e-24},
};

constexpr UnitPrefix kBinaryPrefixes[] = {
    {"ki", 1024.0},
    {"Mi", 1048576.0},
    {"Gi", 1073741824.0},
    {"Ti", 1099511627776.0},
    {"Pi", 1125899906842624.0},
    {"Ei", 1152921504606846976.0},
    {"Zi", 1180591620717411303424.0},
    {"Yi", 1208925819614629174706176.0},
};

const Unit* FindUnit(std::string_view name) {
    for (const Unit& u : kUnits)
        if (name == u.Name) return &u;
    return nullptr;
}

// A unit as written, perhaps after a prefix (a unit's own name first: "mi"
// is the mile, not a thousandth of "i"); its factor with the prefix's.
const Unit* ReadUnit(std::string_view name, double& prefix) {
    prefix = 1;
    if (const Unit* u = FindUnit(name)) return u;
    for (const UnitPrefix& p : kBinaryPrefixes) {
        const std::string_view pn(p.Name);
        if (name.size() > pn.size() && name.substr(0, pn.size()) == pn)
            if (const Unit* u = FindUnit(name.substr(pn.size())); u && u->Binary) {
                prefix = p.Factor;
                return u;
            }
    }
    for (const UnitPrefix& p : kMetricPrefixes) {
        const std::string_view pn(p.Name);
        if (name.size() > pn.size() && name.substr(0, pn.size()) == pn)
            if (const Unit* u = FindUnit(name.substr(pn.size())); u && u->Prefix) {
                prefix = std::pow(p.Factor, double(u->Prefix));
                return u;
            }
    }
    return nullptr;
}

double ToCelsius(double x, Scale s) {
    switch (s) {
    case Scale::Fahrenheit: return (x - 32) / 1.8;
    case Scale::Kelvin: return x - 273.15;
    case Scale::Rankine: return x / 1.8 - 273.15;
    case Scale::Reaumur: return x * 1.25;
    default: return x;
    }
}

double FromCelsius(double c, Scale s) {
    switch (s) {
    case Scale::Fahrenheit: return c * 1.8 + 32;
    case Scale::Kelvin: return c + 273.15;
    case Scale::Rankine: return (c + 273.15) * 1.8;
    case Scale::Reaumur: return c / 1.25;
    default: return c;
    }
}

// CONVERT: a number from one unit to another of the same quantity; "#N/A"
// for a unit not known or of another quantity.
Value Convert(Context& cx, const Argv& args) {
    double x = 0;
    Value failed;
    if (!EngNumber(args.Val(0), x, failed)) return failed;
    std::string from, to;
    if (!EngText(cx, args.Val(1), from, failed) || !EngText(cx, args.Val(2), to, failed)) return failed;
    double fromPrefix = 1, toPrefix = 1;
    const Unit* a = ReadUnit(from, fromPrefix);
    const Unit* b = ReadUnit(to, toPrefix);
    if (!a || !b || a->Q != b->Q) return Value::Fail(Error::NA);
    if (a->Q == Quantity::Temperature)
        return Value::Number(FromCelsius(ToCelsius(x * fromPrefix, a->S), b->S) / toPrefix);
    return Value::Number(x * (a->Factor * fromPrefix) / (b->Factor * toPrefix));
}

// DELTA: 1 where two numbers are equal (the second 0 when left out), else 0;
// GESTEP: 1 where the number is at or above the step (0 when left out).
Value Compare(const Argv& args, bool step) {
    double a = 0, b = 0;
    Value failed;
    if (!EngNumber(args.Val(0), a, failed) || !EngNumber(args.Val(1), b, failed)) return failed;
    return Value::Number((step ? a >= b : a == b) ? 1 : 0);
}

// FACTDOUBLE: n x (n-2) x (n-4) ... down to 1 or 2, n cut to a whole number;
// below zero "#NUM!", as past the largest number.
Value FactDouble(const Argv& args) {
    double x = 0;
    Value failed;
    if (!EngNumber(args.Val(0), x, failed)) return failed;
    const double n = std::trunc(x);
    if (n < 0) return Value::Fail(Error::Num);
    double f = 1;
    for (double k = n; k > 1; k -= 2) {
        f *= k;
        if (!std::isfinite(f)) return Value::Fail(Error::Num);
    }
    return Value::Number(f);
}

template <int From, int To>
Value BaseRow(Context& cx, const Argv& a) {
    return From == 10 ? FromDecimal(cx, a, To) : FromBase(cx, a, From, To);
}

} // namespace feng

// ---- The rows ---------------------------------------------------------------

namespace {


const FunctionInfo kEngineeringRows[] = {
    Row("BESSELI", 2, [](Context& cx, const Argv& a) { return feng::Bessel(cx, a, feng::BesselKind::I); }, {feng::kEng, feng::kEng}),
    Row("BESSELJ", 2, [](Context& cx, const Argv& a) { return feng::Bessel(cx, a, feng::BesselKind::J); }, {feng::kEng, feng::kEng}),
    Row("BESSELK", 2, [](Context& cx, const Argv& a) { return feng::Bessel(cx, a, feng::BesselKind::K); }, {feng::kEng, feng::kEng}),
    Row("BESSELY", 2, [](Context& cx, const Argv& a) { return feng::Bessel(cx, a, feng::BesselKind::Y); }, {feng::kEng, feng::kEng}),
    Row("BIN2DEC", 1, feng::BaseRow<2, 10>, {feng::kEng}),
    Row("BIN2HEX", 1, feng::BaseRow<2, 16>, {feng::kEng, feng::kPlaces}),
    Row("BIN2OCT", 1, feng::BaseRow<2, 8>, {feng::kEng, feng::kPlaces}),
    Row("CONVERT", 3, feng::Convert, {feng::kEng, feng::kEng, feng::kEng}),
    Row("DEC2BIN", 1, feng::BaseRow<10, 2>, {feng::kEng, feng::kPlaces}),
    Row("DEC2HEX", 1, feng::BaseRow<10, 16>, {feng::kEng, feng::kPlaces}),
    Row("DEC2OCT", 1, feng::BaseRow<10, 8>, {feng::kEng, feng::kPlaces}),
    Row("DELTA", 1, [](Context&, const Argv& a) { return feng::Compare(a, false); }, {feng::kEng, feng::kEng}),
    Row("FACTDOUBLE", 1, [](Context&, const Argv& a) { return feng::FactDouble(a); }, {feng::kEng}),
    Row("GESTEP", 1, [](Context&, const Argv& a) { return feng::Compare(a, true); }, {feng::kEng, feng::kEng}),
    Row("HEX2BIN", 1, feng::BaseRow<16, 2>, {feng::kEng, feng::kPlaces}),
    Row("HEX2DEC", 1, feng::BaseRow<16, 10>, {feng::kEng}),
    Row("HEX2OCT", 1, feng::BaseRow<16, 8>, {feng::kEng, feng::kPlaces}),
    Row("OCT2BIN", 1, feng::BaseRow<8, 2>, {feng::kEng, feng::kPlaces}),
    Row("OCT2DEC", 1, feng::BaseRow<8, 10>, {feng::kEng}),
    Row("OCT2HEX", 1, feng::BaseRow<8, 16>, {feng::kEng, feng::kPlaces}),
};

} // namespace

FunctionRows EngineeringRows() { return {kEngineeringRows, std::size(kEngineeringRows)}; }

} // namespace platform::sheet::formula::fn
