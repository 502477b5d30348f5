#pragma once
// The shared render data: the render queue and the data roots that render
// elements look things up in, the icon sheets and textures loaded once at
// start-up, the image list of the user icons, and the list of open map
// views whose world rectangles decide which loaded vector-module cells may
// be released (at most every ReleaseInterval seconds).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "display/render/QBitMapImageGrid.h"
#include "foundation/objects/QCTraveler.h"

class TQC;
class TQCItem;
class TQCRenderQueueBase;
class TDMOLayerProxy;
class TQMOBaseMapper;
class TQMOGeoImageProxy;
class TQRenderShadingManager;
namespace platform {
class TImageList;
}

class TB8ControlerRenderData {
public:
    // Request 1 answers the instance, made on first use; 2 forgets it; 0 answers it or null.
    static TB8ControlerRenderData* AccessInstance(int request);
    static TB8ControlerRenderData* Instance() { return AccessInstance(1); }
    static void ReleaseInstance() { delete AccessInstance(0); } // the destructor forgets it
    ~TB8ControlerRenderData();

    TQCRenderQueueBase* RenderQueue = nullptr;
    TQC* ModulesRoot = nullptr;
    TQC* VectorModules = nullptr;
    TQC* ImageModules = nullptr;
    TQC* MapBooks = nullptr;
    TQC* UserObjectsRoot = nullptr;
    TQC* UserIconsRoot = nullptr;
    TQC* LinksRoot = nullptr;
    TQC* DataServersRoot = nullptr;
    TQC* MapMarkersRoot = nullptr;
    TQC* GpsRoot = nullptr;
    TQC* RoutesRoot = nullptr;
    TQBitMapImages32 Textures;
    std::vector<std::unique_ptr<TQBitMapImageList>> IconSheets;
    std::unique_ptr<platform::TImageList> UserIconImages;
    std::vector<TQMOBaseMapper*> Views;
    // The hill-shading manager over the elevation model, made by Initialize.
    std::unique_ptr<TQRenderShadingManager> ShadingManager;
    double LastRelease = 0;        // seconds of the clock below
    // Counts the releases that freed cells, so that whoever keeps addresses
    // into cells or their blocks between paints knows when to look them up
    // again.
    uint64_t CellReleases = 0;
    int32_t ReleaseInterval = 10;  // seconds
    // Seconds of a steady clock; tests replace it.
    std::function<double()> Clock;

    // Stores the roots, makes the shading manager, loads the four icon
    // sheets and the textures through the file locator, listens for views
    // coming and going, user icons loaded and projection switches (which
    // close the elevation model, releasing its loaded areas).
    void Initialize(TQCRenderQueueBase* queue, TQC* vectorModules, TQC* dataServers, TQC* links, TQC* userIcons,
                    TQC* userObjects, TQC* mapBooks, TQC* imageModules);
    // -1 when the file is missing and AlwaysAdd is false; else the new
    // sheet's position (filled from the file when it exists).
    int32_t AddIconSheet(const std::string& fileName, int32_t cellWidth, bool alwaysAdd, TColor transparent,
                         int32_t cellHeight);
    // Sheet N (1-based); the first sheet when N is out of range.
    TQBitMapImageList* GetIconSheet(int32_t n);
    platform::TImageList* GetIconSheetImageList(int32_t n);
    // The first vector-module layer (exact class) with that layer ID or
    // unique layer ID; null when none, or when OnlyAvailable and its module
    // is disabled.
    TDMOLayerProxy* FindLayerByLayerID(int32_t id, bool onlyAvailable);
    TDMOLayerProxy* FindLayerByUniqueID(int32_t id, bool onlyAvailable);
    // The first geo-image item of the image modules with that unique layer
    // ID; null when none, or when OnlyAvailable and its module is disabled.
    TQMOGeoImageProxy* FindGeoImageByID(int32_t id, bool onlyAvailable);
    // At most every ReleaseInterval seconds: the vector-module cells outside
    // every registered view (Force with views) or all of them. When any was
    // freed, CellReleases counts up and every element of the render queue
    // is told (CellsReleased).
    void ReleaseUnusedCells(bool force);

private:
    TB8ControlerRenderData();
    TDMOLayerProxy* FindLayer(int32_t id, bool unique, bool onlyAvailable);
    TQCFastTraveler Walker{nullptr};
    bool Subscribed = false;
};
