/*
 * Connects the abstract display services to this library's render queue, shared render data and
 * map styles. The implementation has no state of its own: it forwards each call to a shared
 * instance or to the queue the caller passes in. Queues and single roots arrive as general items
 * and are narrowed by dynamic_cast, so an item of another class counts as null. The install
 * function puts this implementation, and the raster renderer with it, in place of whatever stood
 * there before.
 */
#include "display/render/B8DisplayInstall.h"

#include "display/painters/QControlerRenderCMI.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/styles/B8ControlerScheme.h"
#include "mapdata/trees/B8DisplayServices.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/ImageList.h"

namespace {

class TB8DisplayServicesImpl : public TB8DisplayServices {
public:
    const TQCItemClass* GetRenderQueueClass() const override { return &TB8RenderQueue::StaticClass(); }
    bool IsRenderQueueBusy(TQCItem* queue) const override
    {
        auto* q = dynamic_cast<TQCRenderQueueBase*>(queue);
        // A null item or one that is no render queue counts as not busy.
        return q && q->IsBusy();
    }
    void FlushRenderQueue(TQCItem* queue, bool releaseOnly) override
    {
        if (auto* q = dynamic_cast<TQCRenderQueueBase*>(queue))
            q->FlushElements(releaseOnly);
    }
    void InitializeRenderData(const TB8RenderDataRoots& roots) override
    {
        TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
        data->Initialize(dynamic_cast<TQCRenderQueueBase*>(roots.RenderQueue), roots.VectorModules, roots.DataServers,
                         roots.Links, roots.UserIcons, roots.UserObjects, roots.MapBooks, roots.ImageModules);
        // These three roots are not among Initialize's parameters, so they are stored directly.
        data->ModulesRoot = roots.ModulesRoot;
        data->GpsRoot = roots.Gps;
        data->MapMarkersRoot = roots.MapMarkers;
    }
    void SetRenderDataRoutesRoot(TQCItem* routes) override
    {
        TB8ControlerRenderData::Instance()->RoutesRoot = dynamic_cast<TQC*>(routes);
    }
    void ReleaseUnusedCells(bool force) override { TB8ControlerRenderData::Instance()->ReleaseUnusedCells(force); }
    void InitializeMapStyles(TQCItem* mapStylesRoot, TQCItem* queue) override
    {
        TB8ControlerScheme::Instance()->Initialize(dynamic_cast<TQC*>(mapStylesRoot),
                                                   dynamic_cast<TQCRenderQueueBase*>(queue));
    }
};

TB8DisplayServices* NewDisplayServices() { return new TB8DisplayServicesImpl(); }

} // namespace

// Both halves work alike: look for a present instance, drop it only when it is of another class,
// then ask for one with the factory given. Because of the type test, a second call leaves an
// implementation already in place.
void InstallDisplayServices()
{
    // A base instance made before the install gives way to this one.
    if (TB8DisplayServices* current = TB8DisplayServices::AccessInstance(0);
        current && !dynamic_cast<TB8DisplayServicesImpl*>(current))
        TB8DisplayServices::ReleaseInstance();
    TB8DisplayServices::AccessInstance(1, NewDisplayServices);
    // The raster image renderer, before any map is drawn.
    if (TQControlerRenderCMIBase* current = TQControlerRenderCMIBase::AccessInstance(0);
        current && !dynamic_cast<TQControlerRenderCMI*>(current))
        TQControlerRenderCMIBase::AccessInstance(2);
    TQControlerRenderCMIBase::AccessInstance(1, TQControlerRenderCMI::New);
}
