#pragma once
// What the data manager uses of the drawing library above this one: the
// class of the render queue it creates, whether that queue is busy
// rendering, the flush of its elements on a projection switch, the shared
// render data (its roots and the release of unused vector cells) and the
// map-style controller. The drawing library installs its implementation at
// start-up; the base answers nothing and does nothing, so that the data
// trees stand alone.
#include <cstdint>

class TQC;
class TQCItem;
class TQCItemClass;

// The roots the shared render data looks things up in.
struct TB8RenderDataRoots {
    TQCItem* RenderQueue = nullptr;
    TQC* ModulesRoot = nullptr;
    TQC* VectorModules = nullptr;
    TQC* ImageModules = nullptr;
    TQC* MapBooks = nullptr;
    TQC* DataServers = nullptr;
    TQC* Links = nullptr;
    TQC* UserIcons = nullptr;
    TQC* UserObjects = nullptr;
    TQC* Gps = nullptr;
    TQC* MapMarkers = nullptr;
};

class TB8DisplayServices {
public:
    using TFactory = TB8DisplayServices* (*)();

    // 0 the instance or none; 1 the instance, created through `factory`
    // (the base class when none is given) on first use; 2 forget it; any
    // other request raises.
    static TB8DisplayServices* AccessInstance(int request, TFactory factory = nullptr);
    static void ReleaseInstance(); // frees the instance
    static TB8DisplayServices* Instance() { return AccessInstance(1); }

    virtual ~TB8DisplayServices();
    // The class of the render queue (data tree 1); none in the base.
    virtual const TQCItemClass* GetRenderQueueClass() const { return nullptr; }
    // Whether the queue is rendering now (its busy counter is above 0).
    virtual bool IsRenderQueueBusy(TQCItem* queue) const { return false; }
    // Every element of the queue releases its caches (releaseOnly) or is reset.
    virtual void FlushRenderQueue(TQCItem* queue, bool releaseOnly) {}
    // The shared render data takes its roots (the initialisation that loads
    // the icon sheets and textures, then the modules, GPS and marker roots).
    virtual void InitializeRenderData(const TB8RenderDataRoots& roots) {}
    virtual void SetRenderDataRoutesRoot(TQCItem* routes) {}
    virtual void ReleaseUnusedCells(bool force) {}
    // The map-style controller takes the saved map styles and the queue.
    virtual void InitializeMapStyles(TQCItem* mapStylesRoot, TQCItem* queue) {}
};
