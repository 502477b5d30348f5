#pragma once
// The views the main map has shown, so that "Previous Map View" and "Next
// Map View" step back and forth like a browser: at most 200 views in a
// doubly linked chain with a current position, fed by the map's view
// messages; stepping moves the map by posting msgMapSetView.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Types.h"

struct TB8MapHistoryItem {
    TB8MapHistoryItem* Older = nullptr;
    TB8MapHistoryItem* Newer = nullptr;
    TRect View{-1, -1, -1, -1};
};

class TB8ControlerMapHistory {
public:
    // 0 the instance or none, 1 the instance (created on first use), 2
    // forget it; any other request raises.
    static TB8ControlerMapHistory* AccessInstance(int request);
    static TB8ControlerMapHistory* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TB8ControlerMapHistory() = default;
    ~TB8ControlerMapHistory();
    TB8ControlerMapHistory(const TB8ControlerMapHistory&) = delete;
    TB8ControlerMapHistory& operator=(const TB8ControlerMapHistory&) = delete;

    // Clears; with RecordHome first records the current projection's
    // whole-country view; then follows the map's changed and settled views
    // and the switches of the rendering projection.
    void Start(bool recordHome);
    void Stop();
    void Clear();
    void Record(const TRect& view);
    // N extra steps beyond the first (the actions take 0).
    void Back(int32_t n = 0);
    void Forward(int32_t n = 0);
    int32_t BackCount() const;
    int32_t ForwardCount() const;

    const TB8MapHistoryItem* GetCurrent() const { return Current; }
    int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }
    int32_t Capacity = 200;

private:
    void Show();
    // The rendering projection is about to become `to`: every kept view is
    // converted into its numbers (emptied where that fails).
    void ProjectionChanging(int to);

    std::vector<std::unique_ptr<TB8MapHistoryItem>> Items;
    std::vector<TB8MapHistoryItem*> Spare;
    TB8MapHistoryItem* Current = nullptr;
};
