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

inline constexpr int32_t kTideYearRecordSize = 2984;
inline constexpr int32_t kTideBlockHeaderSize = 6;

// The year count of a tide table block, 0 when the block is not valid.
int32_t TideBlockYearCount(const uint8_t* block, size_t size);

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

    virtual bool FindYear(int year, int& index) { return false; }
    virtual int32_t YearCount() { return 0; }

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

    // The first year record with that year, 1-based.
    bool FindYear(int year, int& index) override;
    int32_t YearCount() override;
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
};
