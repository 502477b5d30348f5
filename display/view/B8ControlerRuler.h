#pragma once
// The measuring line of the main map: an ordered list of native points that
// the Measure mode lays down, with its length (open line), the area it
// encloses (closed ring) and whether it crosses itself. Every change is
// announced on the message bus as msgRulerChanged, which repaints the map's
// overlay. GUI thread only.
#include <cstdint>
#include <memory>

#include "platform/core/Types.h"

class TB8ControlerRuler {
public:
    // 0 the instance or none, 1 the instance (created on first use), 2
    // forget it; any other request raises.
    static TB8ControlerRuler* AccessInstance(int request);
    static TB8ControlerRuler* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    // Follows the switches of the rendering projection on the bus.
    TB8ControlerRuler();
    ~TB8ControlerRuler();
    TB8ControlerRuler(const TB8ControlerRuler&) = delete;
    TB8ControlerRuler& operator=(const TB8ControlerRuler&) = delete;

    bool IsShowing() const { return Active && Count > 0; }
    bool IsActive() const { return Active; }
    // Activation of a ruler with points is announced; deactivation is not.
    void SetActive(bool flag);
    void AddPoint(TPoint point);
    void MovePoint(int32_t index, TPoint point);
    // Keeps the points' memory.
    void Clear();
    // Nothing below two points: a single point goes only with Clear.
    void RemoveLastPoint();
    // No range check; callers stay within 0 .. Count - 1.
    TPoint GetPoint(int32_t index) const { return Points[index]; }
    TRect GetBounds() const;
    // Metres along the open line: its length in the grid in NZTM, on the
    // ground (geodesics) in Web Mercator.
    double GetLength() const;
    // Square metres inside the closed ring: in the grid in NZTM, on the
    // ground (geodesic sides) in Web Mercator; 0 below three points and for
    // a ring that crosses itself, its closing side included.
    double GetArea() const;
    // False with no points; else a copy the caller owns.
    bool CopyPoints(std::unique_ptr<TPoint[]>& points, int32_t& count) const;
    // Segment I (1 .. Count - 1) as (first x, first y, second x, second y).
    TRect Segment(int32_t i) const;

    int32_t GetCount() const { return Count; }
    int32_t GetCapacity() const { return Capacity; } // bytes
    bool IsSelfIntersecting() const { return SelfIntersecting; }

private:
    // Whether segment J (J from max(start, 1)) crosses some other segment.
    bool CrossingTest(int32_t start) const;
    // Whether the closing side (last point to point 0) crosses a segment
    // that does not share one of its ends.
    bool ClosingSideCrosses() const;
    void Changed();
    // The rendering projection is about to become `to`: the points are
    // converted into its numbers (the line is cleared where one fails).
    void ProjectionChanging(int to);

    bool Active = false;
    std::unique_ptr<TPoint[]> Points;
    int32_t Capacity = 0;
    int32_t Count = 0;
    bool SelfIntersecting = false;
};
