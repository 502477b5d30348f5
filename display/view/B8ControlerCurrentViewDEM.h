#pragma once
// The ground height under a point of the main map as currently shown. Once
// per settled view (a view change followed by a finished render) the
// elevation model's area layer that suits the view's scale is made current;
// heights are then read from it. Until both the map's client rectangle and
// a view are known, and while a new view is still being drawn, the answer
// is the no-data height. A full render that finished after the map
// announced the view as moving counts as drawing it, also when it came
// before the view's change or settling was posted.
#include <cstdint>

#include "platform/core/Types.h"

class TB8ControlerCurrentViewDEM {
public:
    // Request 0 answers the instance or null, 1 makes it on first use, 2
    // forgets it (without freeing); other requests raise.
    static TB8ControlerCurrentViewDEM* AccessInstance(int request);
    static TB8ControlerCurrentViewDEM* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    ~TB8ControlerCurrentViewDEM();
    TB8ControlerCurrentViewDEM(const TB8ControlerCurrentViewDEM&) = delete;
    TB8ControlerCurrentViewDEM& operator=(const TB8ControlerCurrentViewDEM&) = delete;

    // Follows the main map's view, client size and finished renders on the bus.
    void SubscribeMessages();
    // Drops the subscriptions and closes the elevation model's file.
    void UnsubscribeMessages();
    int16_t HeightAt(TPoint point);
    // HeightAt in metres, NaN where it answers the model's no-data value:
    // the one test of "no height here" for every reader of the ground.
    double GroundHeight(TPoint point);

    const TRect& GetWorldRect() const { return WorldRect; }
    const TRect& GetClientRect() const { return ClientRect; }
    bool GetViewChanged() const { return ViewChanged; }
    bool GetRenderFinished() const { return RenderFinished; }
    int16_t GetNoData() const { return NoData; }

private:
    TB8ControlerCurrentViewDEM() = default;
    TRect WorldRect{-1, -1, -1, -1};
    TRect ClientRect{-1, -1, -1, -1};
    // The view the map last announced as moving.
    TRect MovingRect{-1, -1, -1, -1};
    bool ViewChanged = true;
    bool RenderFinished = false;
    int16_t NoData = -9999;
    bool Subscribed = false;
};
