// Arbitrary bytes as what GPSBabel writes while live tracking, delivered in
// pieces: cut into lines, handled by the tracker (position lines and
// messages), each line also read on its own as a position. Nothing may be
// left queued, and a taken position must be what its line says.
#include "exchange/gps/QSGPSBabelNMEATracker.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    TQSGPSBabelNMEATracker tracker;
    tracker.ListSerialPorts = nullptr;
    int positions = 0;
    tracker.OnPosition = [&positions](TQSGPSBabelNMEATracker*) { ++positions; };
    std::string pending;
    for (size_t at = 0; at < size;) {
        const size_t piece = 1 + data[at] % 23;
        pending.append(input, at, piece);
        at += piece;
        TQStringList lines;
        const bool all = at >= size;
        if (CutTrackerOutput(pending, all, lines) && lines.empty()) __builtin_trap();
        for (const std::string& line : lines) {
            if (line.empty()) __builtin_trap();
            double values[5];
            const bool read = ReadTrackerPositionLine(line, values);
            if (read)
                for (double v : values)
                    if (!std::isfinite(v)) __builtin_trap();
            // Split in place or through the general comma-text split (a
            // quote after a NUL takes that path): the same answer.
            double general[5];
            if (ReadTrackerPositionLine(line + std::string("\0\"", 2), general) != read) __builtin_trap();
            for (int i = 0; read && i < 5; ++i)
                if (general[i] != values[i]) __builtin_trap();
        }
        const int before = positions;
        tracker.Lines = lines;
        tracker.ProcessLines();
        if (!tracker.Lines.empty() || positions > before + 1) __builtin_trap();
        if (positions > before) {
            // The taken values are those of one of the lines.
            bool found = false;
            for (const std::string& line : lines) {
                double v[5];
                if (ReadTrackerPositionLine(TrimBlanks(line), v) && v[0] == tracker.GetLatitude() &&
                    v[1] == tracker.GetLongitude() && v[2] == tracker.GetAltitude() && v[3] == tracker.GetSpeed() &&
                    v[4] == tracker.GetHeading())
                    found = true;
            }
            if (!found) __builtin_trap();
        }
    }
    if (!pending.empty()) __builtin_trap();
    return 0;
}
