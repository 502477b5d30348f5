#include "bench/BenchDemoMaps.h"

#include <memory>
#include <vector>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/B8ControlerIO.h"
#include "shell/B8DemoMap.h"

namespace {
struct Slot {
    std::string Folder;
    int Projection = -1;
    std::unique_ptr<TB8DemoMap> Map;
    int64_t Generation = 0;
    bool Found = false; // whether its containers were found when it was made
    std::vector<std::function<void()>> AtEnd;
    void End() {
        if (!Map) return;
        for (const auto& f : AtEnd) f();
        Map.reset(); // its singletons go before the next one's start
    }
};
Slot& TheSlot() {
    static Slot slot;
    return slot;
}

// Whether the map's services are still the installed ones. They are
// compared by what they hold (the map's own queue and modules, the demo's
// container opened), not by address: a service made since may sit where a
// freed one was.
bool StillInstalled(const TB8DemoMap& map, bool found) {
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    if (!data || data->RenderQueue != map.GetQueue() || data->VectorModules != map.GetModules()->GetVectorFolder())
        return false;
    if (!dynamic_cast<TB8ControlerIO*>(TQControlerIO::AccessInstance(0))) return false;
    if (!dynamic_cast<TB8ControlerCME*>(TQCompiledFileControler::AccessInstance(0))) return false;
    const TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    return projection && projection->CurrentProjection == map.GetProjection() && (!found || map.IsInstalled());
}
} // namespace

TB8DemoMap& BenchDemoMap(const std::string& dataFolder, int projection) {
    Slot& s = TheSlot();
    if (!s.Map || s.Folder != dataFolder || s.Projection != projection || !StillInstalled(*s.Map, s.Found)) {
        s.End();
        s.Map = std::make_unique<TB8DemoMap>(dataFolder, projection);
        s.Folder = dataFolder;
        s.Projection = projection;
        s.Found = s.Map->IsInstalled();
        ++s.Generation;
    }
    return *s.Map;
}

void ReleaseBenchDemoMap() { TheSlot().End(); }

int64_t BenchDemoMapGeneration() { return TheSlot().Generation; }

void AtBenchDemoMapEnd(std::function<void()> end) { TheSlot().AtEnd.push_back(std::move(end)); }
