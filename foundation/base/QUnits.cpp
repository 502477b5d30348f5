/*
 * Turns a value held in its kind's base unit into the display unit chosen for that quantity, and
 * writes it with a fitting count of decimals. A kind number selects an entry in one table; the
 * entry lists the factors to apply, and gUnits says which factor of each list is current.
 * MeasureToStr goes through FindKind, Convert and FormatMeasureValue in that order. gUnits is
 * shared by the whole process and has no lock, so callers must keep unit changes and conversions
 * on different threads from overlapping.
 */
#include "foundation/base/QUnits.h"

#include <array>
#include <optional>
#include <vector>

#include "foundation/base/QValueText.h"

namespace {

// Unit indexes in the order of TQMeasureSetting: the 2 in third place makes hectares the start
// unit of msArea. A new setting needs its place here, in the enum and in the table of
// Abbreviations.
constexpr std::array<uint8_t, msSettingCount> kDefaults{1, 0, 2, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0};
std::array<uint8_t, msSettingCount> gUnits = kDefaults;

constexpr double kFeetPerMetre = 3.2808398950131233596;
constexpr double kInchesPerMetre = 39.370078740157480317;
constexpr double kCubicFeetPerCubicMetre = 35.31466672148859025;
constexpr double kAcresPerSquareMetre = 0.00024710439303894965;

// One multiplication or division. The current unit index of the setting picks the factor, so
// factors must stand in the same order as the names in Abbreviations.
struct Scale {
    TQMeasureSetting setting;
    std::vector<double> factors; // by unit index
    bool divide = false;
};

// The value is multiplied by pre, then goes through the steps in turn. The extra decimals are
// added to the count the caller asks for.
struct Kind {
    double pre = 1.0;                 // into the base of the steps
    std::vector<Scale> steps;
    TQMeasureSetting decimalsBy;      // the setting that picks the extra decimals
    std::vector<int> extraDecimals;
};

// Starts from kilometres: unit index 2 turns 10 into about 6.21 miles.
const Scale kDistance{msDistanceKm, {1000.0, 1.0, 0.6213711922373339696, 3280.8398950131233596, 0.5399568034557235421}};
// Dividing suits amounts per area: 10 per hectare becomes 10 / 2.47104393, about 4.05, per acre.
const Scale kAreaDivide{msArea, {10000.0, 10000.0, 1.0, 2.47104393}, true};
const std::vector<int> kDistanceDecimals{0, 2, 2, 0, 2};
const std::vector<int> kMassDecimals{1, 1, 4, 4, 4};
const Scale kMass{msMass, {1.0, 2.2046, 0.001, 0.00098425196850393701, 0.0011025358324145535}};

// Works on a copy, so kind 2 can reuse the factors of kDistance under msDistanceM while kDistance
// keeps its own setting.
Scale WithSetting(Scale s, TQMeasureSetting setting) {
    s.setting = setting;
    return s;
}

// Kinds 1 to 21; kind 15 has no conversion.
const std::vector<std::optional<Kind>>& Kinds() {
    // The position is the kind number, so entries cannot be moved and kind 15 needs its empty
    // place. Kinds with two steps depend on two settings: kind 20 in pounds and feet turns 1 into
    // 2.2046 / 3.2808, about 0.672.
    static const std::vector<std::optional<Kind>> kinds{
        Kind{1.0, {}, msDistanceKm, {0}}, // 0: the value unchanged
        Kind{1.0, {kDistance}, msDistanceKm, kDistanceDecimals},
        Kind{0.001, {WithSetting(kDistance, msDistanceM)}, msDistanceM, kDistanceDecimals},
        Kind{1.0, {{msArea, {1.0, 1e-6, 1e-4, kAcresPerSquareMetre}}}, msArea, {0, 3, 2, 2}},
        Kind{1.0, {{msHeight, {1.0, kFeetPerMetre}}}, msHeight, {0, 2}},
        Kind{0.01, {{msLength, {100.0, 1.0, kFeetPerMetre, kInchesPerMetre}}}, msLength, {0, 2, 2, 0}},
        Kind{0.001, {{msSmallLength1, {1000.0, 100.0, 1.0, kInchesPerMetre, kFeetPerMetre}}}, msSmallLength1,
             {0, 1, 2, 1, 2}},
        Kind{0.001, {{msSmallLength2, {1000.0, 100.0, kInchesPerMetre}}}, msSmallLength2, {0, 1, 1}},
        Kind{0.001, {{msSmallLength3, {100.0, 1.0, kInchesPerMetre, kFeetPerMetre}}}, msSmallLength3, {0, 2, 1, 1}},
        Kind{1.0, {{msSurface, {0.01, 1.0, 0.09290304}}}, msSurface, {3, 2, 2}},
        Kind{1.0, {{msSurface, {0.01, 1.0, 0.09290304}}, kAreaDivide}, msArea, {3, 3, 3, 2}},
        Kind{1.0, {{msVolume, {1.0, kCubicFeetPerCubicMetre}}}, msVolume, {3, 2}},
        Kind{1.0, {{msVolume, {1.0, kCubicFeetPerCubicMetre}}, kAreaDivide}, msArea, {0, 2, 1, 1}},
        Kind{1.0, {kAreaDivide}, msArea, {3, 0, 0, 1}},
        Kind{1.0, {{msRatePerYear, {1.0, 0.039370078740157480317}}}, msRatePerYear, {0, 2}},
        std::nullopt,
        Kind{1.0, {{msArea, {1.0, 1e-6, 1e-4, kAcresPerSquareMetre}, true}}, msArea, {0, 2, 2, 2}},
        Kind{1.0, {{msVolume, {1.0, kCubicFeetPerCubicMetre}, true}}, msVolume, {2, 2}},
        Kind{1.0, {{msAngle, {1.0, 57.295779513082320877}}}, msAngle, {4, 1}},
        Kind{1.0, {kMass}, msMass, kMassDecimals},
        Kind{1.0, {kMass, {msLength, {100.0, 1.0, kFeetPerMetre, kInchesPerMetre}, true}}, msMass, kMassDecimals},
        Kind{1.0, {{msTorque, {1.0, 0.73756215}}}, msTorque, {1, 1}},
    };
    return kinds;
}

const Kind* FindKind(int kind) {
    // Adding 128 makes negative kinds wrap as well: 129 becomes 1 and -107 becomes 21.
    kind = ((kind % 128) + 128) % 128;
    const auto& kinds = Kinds();
    if (kind >= static_cast<int>(kinds.size()) || !kinds[kind]) return nullptr;
    return &*kinds[kind];
}

std::optional<double> Convert(const Kind& k, double value) {
    double v = value * k.pre;
    for (const Scale& s : k.steps) {
        const uint8_t index = gUnits[s.setting];
        // SetDisplayUnit does not compare an index with the number of units, so an index without a
        // factor is caught here.
        if (index >= s.factors.size()) return std::nullopt;
        v = s.divide ? v / s.factors[index] : v * s.factors[index];
    }
    return v;
}

const std::vector<const char*>& Abbreviations(TQMeasureSetting s) {
    static const std::array<std::vector<const char*>, msSettingCount> table{{
        {"m", "km", " miles", "ft", "nm"},
        {"m", "km", " miles", "ft", "nm"},
        {"m\xB2", "km\xB2", "ha", "acres"},
        {"mas", "fas"},
        {"cm", "m", "ft", "in"},
        {"mm", "cm", "m", "in", "ft"},
        {"mm", "cm", "in"},
        {"cm", "m", "in", "ft"},
        {"dm\xB2", "m\xB2", "ft\xB2"},
        {"m\xB3", "ft\xB3"},
        {"mm/annum", "in/annum"},
        {" Radians", " Degrees"},
        {"kg", "lb", " tonne", " tons (UK/long)", " tons (US/short)"},
        {"Nm", "Lbft"},
    }};
    return table[s];
}

} // namespace

uint8_t DisplayUnit(TQMeasureSetting setting) {
    // The enum can hold any int, so both ends are checked before it serves as an index.
    return setting >= 0 && setting < msSettingCount ? gUnits[setting] : 0;
}

void SetDisplayUnit(TQMeasureSetting setting, uint8_t unitIndex) {
    if (setting >= 0 && setting < msSettingCount) gUnits[setting] = unitIndex;
}

void ResetDisplayUnits() { gUnits = kDefaults; }

double ConvertMeasure(int kind, double value) {
    const Kind* k = FindKind(kind);
    if (!k) return 0.0;
    // A failed conversion gives 0, just like a true zero; MeasureToStr tells the two apart by its
    // empty text.
    return Convert(*k, value).value_or(0.0);
}

std::string MeasureToStr(int kind, int decimals, bool wholeNumbers, double value) {
    const Kind* k = FindKind(kind);
    if (!k) return std::string();
    const std::optional<double> v = Convert(*k, value);
    // Kind 0 has no steps, so the setting named in its entry is not consulted. For kind 1 in
    // miles, 1 requested decimal becomes 1 + 2 = 3.
    const uint8_t index = k->steps.empty() ? 0 : gUnits[k->decimalsBy];
    if (!v || index >= k->extraDecimals.size()) return std::string();
    return FormatMeasureValue(decimals + k->extraDecimals[index], wholeNumbers, *v);
}

std::string FormatMeasureValue(int decimals, bool wholeNumbers, double value) {
    return FloatToStrDigits(wholeNumbers ? 0 : decimals, ffFixed, 15, value);
}

std::string MeasureUnitAbbrev(int kind, int unitIndex) {
    // -1 marks kinds without a single unit name, such as the per-area ones. Here the kind is not
    // taken modulo 128, and the unit comes from the caller, not from gUnits.
    static constexpr int kSettingOfKind[] = {-1, msDistanceKm, msDistanceM, msArea, msHeight, msLength,
                                             msSmallLength1, msSmallLength2, msSmallLength3, msSurface,
                                             -1, msVolume, -1, -1, msRatePerYear, -1, -1, -1, msAngle,
                                             msMass, -1, msTorque};
    if (kind == 0) return std::string();
    if (kind < 0 || kind > 21 || kSettingOfKind[kind] < 0) return "Err";
    const auto& names = Abbreviations(static_cast<TQMeasureSetting>(kSettingOfKind[kind]));
    if (unitIndex < 0 || unitIndex >= static_cast<int>(names.size())) return "Err";
    return names[unitIndex];
}
