#pragma once
// Tide ports: standard ports carry yearly tables of four daily tide events
// packed in bytes (binary property "YTI"); secondary ports below them take
// their events from their standard port by time differences and a height
// ratio. This unit holds the item classes that the tide-port file
// ("Brakon.pd") is made of.
//
// Tide table block: 4 bytes not read, u16 year count Y, then Y year records
// of 2984 bytes (i16 year, 6 bytes not read, 12 x 31 day slots of 8 bytes:
// month m, day d at 248 x (m - 1) + 8 x d). Valid only when longer than 6
// bytes and exactly 6 + Y x 2984 long.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/objects/QCContainer.h"
#include "platform/core/Types.h"

inline constexpr int32_t kTideYearRecordSize = 2984;
inline constexpr int32_t kTideBlockHeaderSize = 6;

// The year count of a tide table block, 0 when the block is not valid.
int32_t TideBlockYearCount(const uint8_t* block, size_t size);

// One tide event. Time and Height keep the values decoded from the bytes
// (-1 when none), but -1.0 m is also a real height (byte 117) and 0 a real
// time (00:00): whether there is an event and a height is told apart.
struct TQCTideEvent {
    double Time = -1; // date-time (or time of day from DecodeTideSlot)
    double Height = -1; // metres
    bool HasEvent = false;
    bool HasHeight = false;
};

// The record that day queries fill: high water 1, low water 1, high water 2,
// low water 2.
struct TQCTideDay {
    enum { teHigh1, teLow1, teHigh2, teLow2 };
    double Date = 0;
    TQCTideEvent Events[4];
};

// Time byte: 0..239 is t div 10 hours and (t mod 10) x 6 minutes, 240 is
// 23:59, above that none (-1). In days.
double DecodeTideTime(uint8_t t);
// Height byte: 255 none (-1), otherwise (h - 127) / 10 metres.
double DecodeTideHeight(uint8_t h);
// The four events of an 8-byte day slot (low 1, low 2, high 1, high 2), times
// as time of day; DecodeTideDay adds the whole days of Day.Date to them.
void DecodeTideSlot(const uint8_t* slot, TQCTideDay& day);
void DecodeTideDay(TQCTideDay& day, const uint8_t* slot);

// The fraction (0..1) of the synodic month at Date + Offset, counted from
// the new moon of 1998-11-19 21:36 in either direction.
double MoonAge(double offset, double date);
// "New", "Waxing Crescent", ... for a moon age in percent.
std::string MoonPhaseName(double percent);
// The Modified Julian Date of a date-time (Julian calendar up to 4 October 1582).
double ModifiedJulianDate(double dateTime);
// Low-precision right ascension (hours, 0..24) and declination (degrees) at
// T Julian centuries since J2000 (Montenbruck and Pfleger's MiniMoon, MiniSun).
void MoonPosition(double t, double& ra, double& dec);
void SunPosition(double t, double& ra, double& dec);
// Local mean sidereal time in hours; lambda counts positive to the west.
double LocalMeanSiderealTime(double mjd, double lambda);
// Sine of the altitude of the Moon (object 1) or the Sun at mjd0 + hour / 24.
double SinAltitude(int object, double sinPhi, double cosPhi, double lambda, double hour, double mjd0);
// The parabola through (-1, yMinus), (0, y0), (1, yPlus): its extremum and its
// roots within -1..1 (count returned; a single root is always root1).
int QuadraticInterpolation(double yMinus, double y0, double yPlus, double& xe, double& ye, double& root1,
                           double& root2);
// Rise and set on a local date (zoneHours east of UTC) as date-times: Kind 0
// with 0 for an event not found; Kind 1 up all day, 2 down all day, both times
// the date's midnight.
void SunRiseSet(double latitude, double longitude, double zoneHours, double localDate, double& rise, double& set,
                int& kind);
void MoonRiseSet(double latitude, double longitude, double zoneHours, double localDate, double& rise, double& set,
                 int& kind);

namespace platform {
struct TSystemTime;
}
// The date-time of a time-zone rule in a year; -1 for a month outside 1..12.
double TransitionDate(int year, const platform::TSystemTime& rule);
// New Zealand's daylight period of a year in New Zealand standard time, from
// the zoneinfo rules whatever the machine's zone: Bias -1/24 (days) with its
// Start and End, or Bias 0 when the year has none or the rules cannot be read.
void GetDaylightSaving(int year, double& bias, double& start, double& end);

class TQCAbsPort;
// The port of the root's subtree nearest to a point in NZMG decimetres; the
// first in tree order among equals; nullptr when there is none.
TQCAbsPort* FindNearestPort(TQCItem* root, const TPoint& point);

class TQCPortsRoot : public TQCRoot {
    QC_DECLARE_CLASS(TQCPortsRoot)
public:
    using TQCRoot::TQCRoot;
    uint32_t GetCapabilities() const override { return TQCRoot::GetCapabilities() | 0x21; }
};

// A port: its levels and position. On a secondary port "MHW" and "MLW" hold
// the time differences (days) added to its standard port's high and low
// waters. The tags are the stored keys; "LON" holds the latitude, "LAT" the
// longitude, "NOR" the easting and "EAS" the northing (NZMG metres).
class TQCAbsPort : public TQC {
    QC_DECLARE_CLASS(TQCAbsPort)
public:
    enum {
        piMHW = 3, piMHWN, piMHWS, piMLW, piMLWN, piMLWS, piMSL, piLatitude, piLongitude, piEasting, piNorthing,
        PropertyCountOfAbsPort,
    };
    using TQC::TQC;

    // The values by property index (piMHW .. piNorthing).
    double GetValue(int index) const;
    void SetValue(int index, double value);

    virtual bool GetDay(TQCTideDay& day) { return false; }
    virtual bool GetHeightRange(double& low, double& high) { return false; }
    virtual bool FindYear(int year, int& index) { return false; }
    virtual int32_t YearCount() { return 0; }
    virtual int DeleteYear(int year) { return 0; }
    virtual bool ApplyDaylightSaving(int year, double first, double second) { return false; }

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

private:
    double Values[PropertyCountOfAbsPort - piMHW] = {};
};

class TQCStandardPort : public TQCAbsPort {
    QC_DECLARE_CLASS(TQCStandardPort)
public:
    enum { piYearsTideData = PropertyCountOfAbsPort, PropertyCountOfStandardPort };
    using TQCAbsPort::TQCAbsPort;

    bool GetDay(TQCTideDay& day) override;
    // Lowest and highest water of the first year record.
    bool GetHeightRange(double& low, double& high) override;
    // The first year record with that year, 1-based.
    bool FindYear(int year, int& index) override;
    int32_t YearCount() override;
    int DeleteYear(int year) override;
    // Moves the events outside first..second one hour earlier.
    bool ApplyDaylightSaving(int year, double first, double second) override;
    const uint8_t* GetTideData(int32_t& size) const;
    // Replaces the block and notifies 2 and 64.
    void SetTideData(int32_t size, const uint8_t* data);

    const uint8_t* GetPropertyBinary(int index, int32_t& size) override;
    void SetPropertyBinary(int index, int32_t size, const uint8_t* data) override;

private:
    std::vector<uint8_t> TideData;
};

class TQCSecondaryPort : public TQCAbsPort {
    QC_DECLARE_CLASS(TQCSecondaryPort)
public:
    using TQCAbsPort::TQCAbsPort;

    // The standard port above: its events moved by MHW (high waters) and MLW
    // (low waters) and their heights scaled by the spring ranges; heights are
    // left out when the standard port's spring range is empty.
    bool GetDay(TQCTideDay& day) override;
    bool GetHeightRange(double& low, double& high) override;

    // The nearest standard port above, nullptr when there is none.
    TQCStandardPort* StandardPort() const;
};
