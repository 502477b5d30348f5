#include "mapdata/coords/B8ControlerUnits.h"

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QAccess.h"
#include "foundation/base/QUnits.h"

namespace {
TB8ControlerUnits* gB8ControlerUnits = nullptr;

constexpr int kDistanceKind = 1;
constexpr int kAreaKind = 3;
constexpr int32_t kLastDistanceUnit = 4; // m, km, miles, ft, nm
constexpr int32_t kLastAreaUnit = 3;     // m², km², ha, acres

// Makes the unit current and tells the map; answers false when nothing changed.
bool ChangeUnit(TB8ControlerUnits* self, TQMeasureSetting setting, int32_t value, int32_t last) {
    if (value < 0 || value > last || value == DisplayUnit(setting)) return false;
    SetDisplayUnit(setting, static_cast<uint8_t>(value));
    TB8ControlerMsg::Instance()->Post(self, {msgMapDataChanged});
    return true;
}
} // namespace

TB8ControlerUnits* TB8ControlerUnits::AccessInstance(int request) {
    return AccessInstanceOf(gB8ControlerUnits, request);
}

TB8ControlerUnits::~TB8ControlerUnits() {
    if (auto* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    if (gB8ControlerUnits == this) AccessInstance(2);
}

void TB8ControlerUnits::Install() {
    auto* bus = TB8ControlerMsg::Instance();
    bus->AddIntHandler(this, {msgSetDistanceUnit}, [this](void*, int32_t v) { OnSetDistanceUnit(v); });
    bus->AddIntHandler(this, {msgSetAreaUnit}, [this](void*, int32_t v) { OnSetAreaUnit(v); });
}

std::string TB8ControlerUnits::FormatDistance(double metres) const {
    return MeasureToStr(kDistanceKind, 1, false, metres / 1000.0) +
           MeasureUnitAbbrev(kDistanceKind, DisplayUnit(msDistanceKm));
}

std::string TB8ControlerUnits::FormatArea(double squareMetres) const {
    return MeasureToStr(kAreaKind, 1, false, squareMetres) + MeasureUnitAbbrev(kAreaKind, DisplayUnit(msArea));
}

void TB8ControlerUnits::OnSetDistanceUnit(int32_t value) {
    ChangeUnit(this, msDistanceKm, value, kLastDistanceUnit);
}

void TB8ControlerUnits::OnSetAreaUnit(int32_t value) { ChangeUnit(this, msArea, value, kLastAreaUnit); }
