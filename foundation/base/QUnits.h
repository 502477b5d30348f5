#pragma once
// Units of measure: one process-wide display unit per measure setting, the
// conversion of a value from its kind's base unit into that display unit, its
// text with a count of decimals that depends on the unit, and the unit's
// abbreviation (Windows-1252: "m\xB2" for square metres).
#include <cstdint>
#include <string>

// The fourteen display-unit settings.
enum TQMeasureSetting : int {
    msDistanceKm = 0, // kind 1
    msDistanceM,      // kind 2
    msArea,           // kinds 3, 10, 12, 13, 16
    msHeight,         // kind 4
    msLength,         // kinds 5, 20
    msSmallLength1,   // kind 6
    msSmallLength2,   // kind 7
    msSmallLength3,   // kind 8
    msSurface,        // kinds 9, 10
    msVolume,         // kinds 11, 12, 17
    msRatePerYear,    // kind 14
    msAngle,          // kind 18
    msMass,           // kinds 19, 20
    msTorque,         // kind 21
    msSettingCount
};

uint8_t DisplayUnit(TQMeasureSetting setting);
void SetDisplayUnit(TQMeasureSetting setting, uint8_t unitIndex);
// Back to the start-up defaults (km, m, ha, m above sea, m, cm, mm, m, m², m³,
// mm/annum, degrees, kg, Nm).
void ResetDisplayUnits();

// 0 for a kind or setting without a conversion. The kind is taken modulo 128.
double ConvertMeasure(int kind, double value);
// Empty for kind 15 and for a setting index without a unit.
std::string MeasureToStr(int kind, int decimals, bool wholeNumbers, double value);
std::string FormatMeasureValue(int decimals, bool wholeNumbers, double value);
// Empty for kind 0; "Err" where there is no abbreviation.
std::string MeasureUnitAbbrev(int kind, int unitIndex);
