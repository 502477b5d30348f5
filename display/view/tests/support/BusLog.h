/*
 * Subscribes to the bus on construction with its own address as the owner key, and every handler
 * appends one text entry to a shared vector. Tests compare that vector directly, or use Names and
 * Count when the values don't matter. Destruction removes the handlers by the same key.
 */
#pragma once
// Records, in order, the map-related messages posted on the bus: the
// message's name and, for rectangles, points and scales, the value.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"

class BusLog {
public:
    BusLog() {
        TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
        // A factory: the outer call fixes the name, the returned lambda is the handler. It keeps
        // the bare pointer, which holds because the names passed are string literals.
        auto notify = [this](const char* name) { return [this, name](void*) { log.push_back(name); }; };
        // No separator is added here because Rect starts its text with a space, giving entries
        // such as "Moving 0,30000,40000,0".
        auto rect = [this](const char* name) {
            return [this, name](void*, const TRect& r, int32_t) {
                log.push_back(std::string(name) + Rect(r));
            };
        };
        auto point = [this](const char* name) {
            return [this, name](void*, const TPoint& p, int32_t) {
                log.push_back(std::string(name) + " " + std::to_string(p.X) + "," + std::to_string(p.Y));
            };
        };
        bus->AddRectHandler(this, {msgMapViewMoving}, rect("Moving"));
        bus->AddRectHandler(this, {msgMapViewChanged}, rect("Changed"));
        bus->AddRectHandler(this, {msgMapViewSettled}, rect("Settled"));
        bus->AddFloatHandler(this, {msgMapScaleChanged}, [this](void*, double) { log.push_back("Scale"); });
        bus->AddPointHandler(this, {msgMapCursorMoved}, point("CursorMoved"));
        bus->AddPointHandler(this, {msgMapCursorResting}, point("Resting"));
        bus->AddPointHandler(this, {msgInteractionModeChanged}, point("Mode"));
        bus->AddPointHandler(this, {msgInteractionSubModeChanged}, point("SubMode"));
        bus->AddNotifyHandler(this, {msgRulerChanged}, notify("Ruler"));
        bus->AddNotifyHandler(this, {msgMapOverlayChanged}, notify("Overlay"));
        bus->AddNotifyHandler(this, {msgMapRenderStarted}, notify("RenderStarted"));
        bus->AddNotifyHandler(this, {msgMapRenderFinished}, notify("RenderFinished"));
        bus->AddNotifyHandler(this, {msgMapPainted}, notify("Painted"));
        bus->AddNotifyHandler(this, {msgMapPaintedMoving}, notify("PaintedMoving"));
        bus->AddMapperHandler(this, {msgMapperCreated}, [this](TQMOBaseMapper*, TQMOPaintStruc*) { log.push_back("MapperCreated"); });
        bus->AddMapperHandler(this, {msgMapperDestroyed}, [this](TQMOBaseMapper*, TQMOPaintStruc*) { log.push_back("MapperDestroyed"); });
    }
    ~BusLog() {
        // The result is tested for null, so a log that outlives the bus skips the removal.
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    }
    // The handlers capture this and are registered under this address; a copy would have no
    // handlers of its own, yet its destructor would act as if it did.
    BusLog(const BusLog&) = delete;
    BusLog& operator=(const BusLog&) = delete;

    static std::string Rect(const TRect& r) {
        char b[80];
        // Four 32-bit numbers of at most 11 characters plus four separators make 48, well within
        // the buffer.
        std::snprintf(b, sizeof b, " %d,%d,%d,%d", r.Left, r.Top, r.Right, r.Bottom);
        return b;
    }
    // The entries without their values.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        // Cuts at the first space. An entry without one gives npos, and substr then returns it
        // whole.
        for (const std::string& s : log) out.push_back(s.substr(0, s.find(' ')));
        return out;
    }
    int Count(const std::string& name) const {
        int n = 0;
        // The comparison is exact on the bare name, so counting "Moving" takes in every rectangle
        // but leaves "PaintedMoving" out.
        for (const std::string& s : Names()) n += s == name;
        return n;
    }
    std::vector<std::string> log;
};
