/*
 * Keeps the state that drawing shares in one instance: the item trees to search, the icon sheets
 * and textures, the terrain shading manager and the list of open views. Initialize supplies the
 * trees, loads the images and subscribes to the message bus; until then the layer and image
 * lookups return null. Bus messages keep the view list current, and ReleaseUnusedCells reads that
 * list to decide which loaded map cells may go. After a release that freed something, the elements
 * in the render queue are told to drop what they recorded of those cells.
 */
#include "display/render/B8ControlerRenderData.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "display/render/QRenderElements.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/QCMapModules.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/QRenderShading.h"
#include "platform/gfx/ImageList.h"
#include "platform/core/Files.h"

namespace {

// Returned by reference, so that AccessInstance can fill the pointer and the destructor can clear
// it.
TB8ControlerRenderData*& B8ControlerRenderDataInstance() {
    static TB8ControlerRenderData* instance = nullptr;
    return instance;
}

// A steady clock keeps the release interval right when the system time is changed.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing. A
// folder answers false too.
bool Exists(const std::string& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(platform::NativePath(name), ec);
}

} // namespace

TB8ControlerRenderData* TB8ControlerRenderData::AccessInstance(int request) {
    return AccessInstanceWith(B8ControlerRenderDataInstance(), request, [] { return new TB8ControlerRenderData(); });
}

TB8ControlerRenderData::TB8ControlerRenderData()
    : UserIconImages(std::make_unique<platform::TImageList>(32, 32)), Clock(&SteadySeconds) {}

TB8ControlerRenderData::~TB8ControlerRenderData() {
    // The handlers capture this, so they must leave the bus before the object goes. The bus may
    // already be gone at shutdown, hence the null check.
    if (Subscribed)
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    if (B8ControlerRenderDataInstance() == this) B8ControlerRenderDataInstance() = nullptr;
}

// May be called again: the trees are replaced and the images reloaded, while the shading manager
// and the bus subscription are kept from the first call.
void TB8ControlerRenderData::Initialize(TQCRenderQueueBase* queue, TQC* vectorModules, TQC* dataServers, TQC* links,
                                        TQC* userIcons, TQC* userObjects, TQC* mapBooks, TQC* imageModules) {
    RenderQueue = queue;
    VectorModules = vectorModules;
    DataServersRoot = dataServers;
    LinksRoot = links;
    UserIconsRoot = userIcons;
    UserObjectsRoot = userObjects;
    MapBooks = mapBooks;
    ImageModules = imageModules;
    if (!ShadingManager) ShadingManager = std::make_unique<TB8ManagerRenderShading>();
    TQControlerIO* io = TQControlerIO::Instance();
    // The order of the four calls fixes the sheet numbers 1 to 4 that GetIconSheet takes. They
    // pass alwaysAdd, so a missing file leaves an empty sheet and the later numbers do not shift.
    IconSheets.clear();
    AddIconSheet(io->FindIconFile("BrakonUserIcons.bmp"), 32, true, 0xFF00FF, 32);
    AddIconSheet(io->FindIconFile("BrakonAPRSImages.bmp"), 20, true, 0xFFFFFF, 20);
    AddIconSheet(io->FindIconFile("BrakonAPRSAltImages.bmp"), 20, true, 0xFFFFFF, 20);
    AddIconSheet(io->FindIconFile("BrakonGPSImages.bmp"), 34, true, 0xFF00FF, 34);
    // The user icons' picker list: a copy of sheet 1's images.
    const platform::TImageList& first = GetIconSheet(1)->ImageList();
    // Filled in place: the style panels keep this list.
    UserIconImages->SetSize(first.Width(), first.Height());
    UserIconImages->Clear();
    for (int32_t k = 0; k < first.Count(); ++k) UserIconImages->AddMasked(*first.Image(k), 0xFF00FF);
    Textures.LoadFromFile(io->FindTextureFile("BrakonTextures.bmp"), 96, true, 96);
    if (!Subscribed) {
        TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
        bus->AddMapperHandler(this, {msgMapperCreated}, [this](TQMOBaseMapper* view, TQMOPaintStruc*) {
            if (view && std::find(Views.begin(), Views.end(), view) == Views.end()) Views.push_back(view);
        });
        // Views holds plain pointers it does not own. ReleaseUnusedCells dereferences them, so a
        // view has to be taken out when it is destroyed.
        bus->AddMapperHandler(this, {msgMapperDestroyed}, [this](TQMOBaseMapper* view, TQMOPaintStruc*) {
            Views.erase(std::remove(Views.begin(), Views.end(), view), Views.end());
        });
        bus->AddItemHandler(this, {msgUserIconsLoaded}, [this](void*, void* item, int32_t) {
            // A void pointer cannot be the source of a dynamic_cast, so the item is first taken as
            // the base grid. Grids of another kind leave the picker list as it was.
            if (auto* grid = static_cast<TQBitMapImageGrid*>(item))
                if (auto* grid32 = dynamic_cast<TQBitMapImageGrid32*>(grid)) grid32->FillImageList(*UserIconImages, clWhite);
        });
        bus->AddIntHandler(this, {msgProjectionChanging}, [this](void*, int32_t) {
            if (ShadingManager) ShadingManager->GetDEM()->Close();
        });
        Subscribed = true;
    }
    // The first release can come only after a full interval from here.
    LastRelease = Clock();
}

// Returns the index from 0, or -1 when the file is missing and alwaysAdd is false. GetIconSheet
// counts from 1, so index 4 is its sheet 5.
int32_t TB8ControlerRenderData::AddIconSheet(const std::string& fileName, int32_t cellWidth, bool alwaysAdd,
                                             TColor transparent, int32_t cellHeight) {
    const bool exists = Exists(fileName);
    if (!exists && !alwaysAdd) return -1;
    auto sheet = std::make_unique<TQBitMapImageList>();
    sheet->SetCellWidth(cellWidth);
    // A cell height of zero or less means square cells.
    sheet->SetCellHeight(std::clamp(cellHeight, 0, 255) > 0 ? cellHeight : cellWidth);
    sheet->TransparentColor = transparent;
    if (exists) sheet->LoadFromFile(fileName, transparent, false, true);
    IconSheets.push_back(std::move(sheet));
    return static_cast<int32_t>(IconSheets.size()) - 1;
}

// A number out of range falls back to sheet 1; null comes back only while there are no sheets.
TQBitMapImageList* TB8ControlerRenderData::GetIconSheet(int32_t n) {
    if (IconSheets.empty()) return nullptr;
    if (n <= 0 || n > static_cast<int32_t>(IconSheets.size())) n = 1;
    return IconSheets[size_t(n - 1)].get();
}

platform::TImageList* TB8ControlerRenderData::GetIconSheetImageList(int32_t n) {
    TQBitMapImageList* sheet = GetIconSheet(n);
    return sheet ? &sheet->ImageList() : nullptr;
}

// Walks the tree with the shared member Walker, so a search must not be started inside another
// one. The loop header has no step: each path through the body moves on or returns.
TDMOLayerProxy* TB8ControlerRenderData::FindLayer(int32_t id, bool unique, bool onlyAvailable) {
    if (!VectorModules) return nullptr;
    for (Walker.Reset(VectorModules); !Walker.Done;) {
        TQCItem* item = Walker.Current;
        auto* layer = dynamic_cast<TDMOLayerProxy*>(item);
        // Layer folders are entered (the modules keep their layers in them);
        // a layer's own subtree, its data sets, is not.
        if (!layer || layer->IsLayerFolder()) {
            Walker.Next();
            continue;
        }
        // Only the exact class counts; objects of derived classes are passed over together with
        // their subtrees.
        if (&layer->ClassType() == &TDMOLayerProxy::StaticClass() &&
            (unique ? layer->GetUniqueLayerID() : layer->GetLayerID()) == id) {
            if (onlyAvailable) {
                auto* module = dynamic_cast<TQCMapModule*>(layer->FindAncestorOfClass(&TQCMapModule::StaticClass(), false));
                // The first match decides: if its module is disabled the search ends with null,
                // even if a later layer has the same id.
                if (module && module->IsDisabled()) return nullptr;
            }
            return layer;
        }
        Walker.NextSkipSubtree();
    }
    return nullptr;
}

TDMOLayerProxy* TB8ControlerRenderData::FindLayerByLayerID(int32_t id, bool onlyAvailable) {
    return FindLayer(id, false, onlyAvailable);
}

TDMOLayerProxy* TB8ControlerRenderData::FindLayerByUniqueID(int32_t id, bool onlyAvailable) {
    return FindLayer(id, true, onlyAvailable);
}

// Unlike FindLayer, this visits the whole tree with a traveler of its own. The first image with
// the id decides here as well.
TQMOGeoImageProxy* TB8ControlerRenderData::FindGeoImageByID(int32_t id, bool onlyAvailable) {
    if (!ImageModules) return nullptr;
    for (TQCFastTraveler t(ImageModules); !t.Done; t.Next()) {
        auto* image = dynamic_cast<TQMOGeoImageProxy*>(t.Current);
        if (!image || image->GetLayerID() != id) continue;
        if (onlyAvailable) {
            auto* module = dynamic_cast<TQCMapModule*>(image->FindAncestorOfClass(&TQCMapModule::StaticClass(), false));
            if (module && module->IsDisabled()) return nullptr;
        }
        return image;
    }
    return nullptr;
}

void TB8ControlerRenderData::ReleaseUnusedCells(bool force) {
    if (!VectorModules) return;
    const double now = Clock();
    // Calls within the interval return at once, and force does not shorten the wait.
    if (!(now - LastRelease > ReleaseInterval)) return;
    std::vector<TRect> rects;
    for (TQMOBaseMapper* v : Views) rects.push_back(v->GetViewRect());
    // Views limit the release only when force is set and at least one is open. With force but no
    // views, the call acts as an unforced one.
    const bool outsideOnly = force && !rects.empty();
    int64_t freed = 0;
    for (TQCFastTraveler t(VectorModules); !t.Done;) {
        if (auto* root = dynamic_cast<TDMOProxyRoot*>(t.Current)) {
            freed += root->ReleaseCellsOutsideViews(outsideOnly ? &rects : nullptr, !outsideOnly, 1.0);
            // The root has dealt with its own cells, so the walk goes on after its subtree.
            t.NextSkipSubtree();
        } else {
            t.Next();
        }
    }
    // Set even when nothing was freed, so that a fruitless walk is not repeated before the next
    // interval ends.
    LastRelease = now;
    if (freed == 0) return;
    // What the elements recorded of the freed cells (the hit records name
    // the cells) goes with them.
    ++CellReleases;
    if (RenderQueue)
        for (TQCFastTraveler t(RenderQueue); !t.Done; t.Next())
            if (auto* element = dynamic_cast<TQCBaseRenderElement*>(t.Current)) element->CellsReleased();
}
