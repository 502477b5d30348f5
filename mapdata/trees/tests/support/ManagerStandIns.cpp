#include "mapdata/trees/tests/support/ManagerStandIns.h"

namespace testsupport {

QC_DEFINE_CLASS(TStandInRenderQueue, {.Name = "TStandInRenderQueue",
                                      .Parent = &B8BaseRoot::StaticClass,
                                      .Code = 29901,
                                      .Caption = "Stand-in Queue"})
QC_DEFINE_CLASS(TStandInRouteRoot, {.Name = "TStandInRouteRoot",
                                    .Parent = &B8BaseRoot::StaticClass,
                                    .Code = 29902,
                                    .Caption = "Trip"})
QC_DEFINE_CLASS(TStandInTidePortsRoot, {.Name = "TStandInTidePortsRoot",
                                        .Parent = &B8BaseRoot::StaticClass,
                                        .Code = 29903,
                                        .Caption = "Port Data"})

namespace {

// Set while a StandInManagerServices exists. The services use it without a null check, so they
// must not be called outside that time, and a second object alive at once would take over the log.
ServiceLog* CurrentLog = nullptr;

class TDisplay : public TB8DisplayServices {
public:
    const TQCItemClass* GetRenderQueueClass() const override { return &TStandInRenderQueue::StaticClass(); }
    bool IsRenderQueueBusy(TQCItem* queue) const override
    {
        auto* q = dynamic_cast<TStandInRenderQueue*>(queue);
        return q && q->Busy;
    }
    void FlushRenderQueue(TQCItem*, bool releaseOnly) override
    {
        // The queue is not recorded, just which of the two kinds of flush was asked for.
        CurrentLog->Calls.push_back(releaseOnly ? "flush release" : "flush reset");
    }
    void InitializeRenderData(const TB8RenderDataRoots& roots) override
    {
        CurrentLog->Calls.push_back("render data");
        CurrentLog->RenderData = roots;
    }
    void SetRenderDataRoutesRoot(TQCItem* routes) override
    {
        CurrentLog->Calls.push_back("routes");
        CurrentLog->Routes = routes;
    }
    void ReleaseUnusedCells(bool force) override { CurrentLog->Calls.push_back(force ? "release cells" : "release"); }
    void InitializeMapStyles(TQCItem* mapStylesRoot, TQCItem* queue) override
    {
        CurrentLog->Calls.push_back("styles");
        CurrentLog->MapStyles = mapStylesRoot;
        CurrentLog->StylesQueue = queue;
    }
};

class TPlaces : public TB8PlacesServices {
public:
    const TQCItemClass* GetRouteRootClass() const override { return &TStandInRouteRoot::StaticClass(); }
    const TQCItemClass* GetTidePortsRootClass() const override { return &TStandInTidePortsRoot::StaticClass(); }
    void SetTripRoot(TQCItem* root) override
    {
        CurrentLog->Calls.push_back("trip");
        CurrentLog->Trip = root;
    }
    std::vector<uint8_t> GetRouteMapData(TQCItem* item) override
    {
        return dynamic_cast<TStandInRouteRoot*>(item) ? CurrentLog->RouteBlock : std::vector<uint8_t>{};
    }
};

} // namespace

StandInManagerServices::StandInManagerServices()
{
    // The log is in place before either service can be created and called.
    CurrentLog = &Log;
    TB8DisplayServices::ReleaseInstance();
    TB8DisplayServices::AccessInstance(1, [] { return static_cast<TB8DisplayServices*>(new TDisplay); });
    TB8PlacesServices::ReleaseInstance();
    TB8PlacesServices::AccessInstance(1, [] { return static_cast<TB8PlacesServices*>(new TPlaces); });
}

StandInManagerServices::~StandInManagerServices()
{
    // Both services are released while the log pointer is still set, and it is cleared last.
    TB8DisplayServices::ReleaseInstance();
    TB8PlacesServices::ReleaseInstance();
    CurrentLog = nullptr;
}

} // namespace testsupport
