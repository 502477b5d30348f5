#include "bench/BenchDemoMaps.h"

#include <memory>

#include "shell/B8DemoMap.h"

namespace {
struct Slot {
    std::string Folder;
    int Projection = -1;
    std::unique_ptr<TB8DemoMap> Map;
};
Slot& TheSlot() {
    static Slot slot;
    return slot;
}
} // namespace

TB8DemoMap& BenchDemoMap(const std::string& dataFolder, int projection) {
    Slot& s = TheSlot();
    if (!s.Map || s.Folder != dataFolder || s.Projection != projection) {
        s.Map.reset(); // its singletons go before the next one's start
        s.Map = std::make_unique<TB8DemoMap>(dataFolder, projection);
        s.Folder = dataFolder;
        s.Projection = projection;
    }
    return *s.Map;
}

void ReleaseBenchDemoMap() { TheSlot().Map.reset(); }
