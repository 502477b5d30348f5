/*
 * Records the views the map reports and steps back and forth through them. The items form a chain
 * linked by Older and Newer, with Current as the view last recorded or shown; Items owns them all,
 * while Spare lists those cut out of the chain for reuse. Start subscribes to the message bus,
 * whose messages lead to Record and ProjectionChanging; Back and Forward move Current and post its
 * view through Show.
 */
#include "display/view/B8ControlerMapHistory.h"

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "mapdata/coords/QControlerMapDataProjection.h"

namespace {
TB8ControlerMapHistory* gB8ControlerMapHistory = nullptr;
} // namespace

TB8ControlerMapHistory* TB8ControlerMapHistory::AccessInstance(int request) {
    switch (request) {
    case 0: return gB8ControlerMapHistory;
    case 1:
        if (!gB8ControlerMapHistory) gB8ControlerMapHistory = new TB8ControlerMapHistory();
        return gB8ControlerMapHistory;
    case 2: gB8ControlerMapHistory = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

void TB8ControlerMapHistory::ReleaseInstance() { delete gB8ControlerMapHistory; }

TB8ControlerMapHistory::~TB8ControlerMapHistory() {
    // The bus handlers capture this object, so they must go before it does.
    Stop();
    Clear();
    if (gB8ControlerMapHistory == this) gB8ControlerMapHistory = nullptr;
}

void TB8ControlerMapHistory::Start(bool recordHome) {
    Clear();
    if (recordHome) {
        auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0));
        if (projection) Record(projection->GetDefaultViewRect());
    }
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // Removing first keeps a repeated Start from registering the handlers twice.
    bus->RemoveHandlers(this);
    // Both messages may carry the same view; Record drops the repeat, so it takes one entry.
    bus->AddRectHandler(this, {msgMapViewChanged, msgMapViewSettled},
                        [this](void*, const TRect& rect, int32_t) { Record(rect); });
    bus->AddIntHandler(this, {msgProjectionChanging}, [this](void*, int32_t to) { ProjectionChanging(to); });
}

void TB8ControlerMapHistory::ProjectionChanging(int to) {
    // Posted before the switch: the controller still names the old code.
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    if (!projection || projection->CurrentProjection == to) return;
    const int from = projection->CurrentProjection;
    // Going through Items instead of the links reaches the views on both sides of Current. An
    // emptied view stays in the chain and still counts in BackCount and ForwardCount.
    for (const std::unique_ptr<TB8MapHistoryItem>& item : Items) {
        TRect converted;
        // A view that does not convert is emptied: the map ignores it.
        item->View = projection->ConvertRect(from, to, converted, item->View) == 0 ? converted : kEmptyRect;
    }
}

void TB8ControlerMapHistory::Stop() {
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

void TB8ControlerMapHistory::Clear() {
    // Current and Spare point into Items, so they are emptied before the items are freed.
    Current = nullptr;
    Spare.clear();
    Items.clear();
}

void TB8ControlerMapHistory::Record(const TRect& view) {
    // Returning here also leaves the forward part intact.
    if (Current && Current->View == view) return;
    // The forward part goes to the spares.
    if (Current) {
        for (TB8MapHistoryItem* i = Current->Newer; i; i = i->Newer) Spare.push_back(i);
        // Without this cut, Forward could still walk into items that now wait for reuse.
        Current->Newer = nullptr;
    }
    TB8MapHistoryItem* item = nullptr;
    if (!Spare.empty()) {
        item = Spare.front();
        Spare.erase(Spare.begin());
    } else if (static_cast<int32_t>(Items.size()) < Capacity) {
        Items.push_back(std::make_unique<TB8MapHistoryItem>());
        item = Items.back().get();
    } else {
        // All items are in the chain here, so the oldest is reused. With a capacity of 3 and views
        // A, B, C, recording D takes A's item and leaves B, C, D.
        item = Current;
        while (item && item->Older) item = item->Older;
        if (!item) return; // a capacity of 0 keeps nothing
        if (item->Newer) item->Newer->Older = nullptr;
    }
    item->Older = item->Newer = nullptr;
    item->View = view;
    // With a capacity of 1 the oldest item is Current itself and must not be linked to itself.
    if (item != Current) {
        item->Older = Current;
        if (Current) Current->Newer = item;
    }
    Current = item;
}

// Goes one step and then up to n more, stopping at the oldest: Back(0) moves one view, Back(2)
// three. Forward counts the same way.
void TB8ControlerMapHistory::Back(int32_t n) {
    if (!Current || !Current->Older) return;
    Current = Current->Older;
    for (int32_t i = 0; i < n && Current->Older; ++i) Current = Current->Older;
    Show();
}

void TB8ControlerMapHistory::Forward(int32_t n) {
    if (!Current || !Current->Newer) return;
    Current = Current->Newer;
    for (int32_t i = 0; i < n && Current->Newer; ++i) Current = Current->Newer;
    Show();
}

int32_t TB8ControlerMapHistory::BackCount() const {
    int32_t n = 0;
    for (const TB8MapHistoryItem* i = Current ? Current->Older : nullptr; i; i = i->Older) ++n;
    return n;
}

int32_t TB8ControlerMapHistory::ForwardCount() const {
    int32_t n = 0;
    for (const TB8MapHistoryItem* i = Current ? Current->Newer : nullptr; i; i = i->Newer) ++n;
    return n;
}

void TB8ControlerMapHistory::Show() {
    if (!Current) return;
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // The map's answer to the post must not be recorded as a new view.
    bus->SuspendObserver(this);
    try {
        bus->PostRect(this, Current->View, 0, {msgMapSetView});
    } catch (...) {
        // Left suspended after an exception, the history would record no further views.
        bus->ResumeObserver(this);
        throw;
    }
    bus->ResumeObserver(this);
}
