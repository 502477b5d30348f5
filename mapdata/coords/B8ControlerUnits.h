#pragma once
// The measurement-units controller: follows the distance and area units the
// user picks on the settings pages (through the message bus), asks the map
// to redraw, and prints distances (metres) and areas (square metres) in the
// current units. It keeps no state: the units are the process-wide display
// settings of the base library.
//
// Only the kind-1 distance and the kind-3 area measures pass through here,
// so the area kinds 10, 12 and 13 of the base library (which divide by
// 10000 for both square metres and square kilometres) are never reached
// from this controller; they are left as the base library has them.
#include <cstdint>
#include <string>

class TB8ControlerUnits {
public:
    // 0 the instance or none, 1 the instance (created on first use), 2 forget
    // it; anything else raises "Illegal request %d in AccessInstance".
    static TB8ControlerUnits* AccessInstance(int request);
    static TB8ControlerUnits* Instance() { return AccessInstance(1); }

    TB8ControlerUnits() = default;
    virtual ~TB8ControlerUnits();
    TB8ControlerUnits(const TB8ControlerUnits&) = delete;
    TB8ControlerUnits& operator=(const TB8ControlerUnits&) = delete;

    // Subscribes to the unit messages of the settings pages.
    void Install();

    std::string FormatDistance(double metres) const;
    std::string FormatArea(double squareMetres) const;

    // Message handlers: a unit in range that differs from the current one
    // becomes current and the map is told its data changed.
    void OnSetDistanceUnit(int32_t value);
    void OnSetAreaUnit(int32_t value);
};
