// Arbitrary bytes as a standard port's tide table block ("YTI"), read through
// the standard port and a secondary port below it: days of every month of
// the block's years decode without reading outside the block, events fall
// on their day, and height ranges are ordered.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "foundation/base/QCaptions.h"
#include "places/tides/B8QCTideData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    auto* standard = dynamic_cast<TQCStandardPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass()));
    auto* secondary = dynamic_cast<TQCAbsPort*>(standard->AddChildOfClass(&TB8TideDataSecondaryPort::StaticClass()));
    // The first two bytes pick the levels and the time differences.
    standard->SetValue(TQCAbsPort::piMHWS, data[0] % 4 * 0.5);
    standard->SetValue(TQCAbsPort::piMLWS, data[0] / 64 * 0.5);
    secondary->SetValue(TQCAbsPort::piMHW, (data[1] % 32 - 16) / 24.0);
    secondary->SetValue(TQCAbsPort::piMLW, (data[1] / 8 - 16) / 24.0);
    secondary->SetValue(TQCAbsPort::piMHWS, 2.0);
    standard->SetTideData(static_cast<int32_t>(size - 2), data + 2);
    const int years = standard->YearCount();
    for (int i = 0; i < years && i < 3; ++i) {
        const uint8_t* record = data + 2 + 6 + static_cast<size_t>(i) * 2984;
        const int year = static_cast<int16_t>(record[0] | (record[1] << 8));
        if (year < 1900 || year > 3000) continue;
        for (int m = 1; m <= 12; ++m)
            for (TQCAbsPort* port : {static_cast<TQCAbsPort*>(standard), secondary}) {
                TQCTideDay day;
                day.Date = EncodeDate(year, m, 1 + (data[1] + m) % 28);
                if (!port->GetDay(day)) __builtin_trap();
                for (const TQCTideEvent& e : day.Events)
                    if (e.HasEvent && std::floor(e.Time) != std::floor(day.Date)) __builtin_trap();
            }
    }
    for (TQCAbsPort* port : {static_cast<TQCAbsPort*>(standard), secondary}) {
        double low = 0, high = 0;
        if (port->GetHeightRange(low, high) && !(low < high)) __builtin_trap();
    }
    return 0;
}
