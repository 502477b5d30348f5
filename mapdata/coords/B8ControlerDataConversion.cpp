#include "mapdata/coords/B8ControlerDataConversion.h"

#include "foundation/base/QAccess.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/B8Types.h"
#include "foundation/objects/QCTraveler.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QItemFile.h"
#include "foundation/files/QRegistry.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "platform/core/Files.h"

#include <cstring>
#include <vector>

namespace {

TB8ControlerDataConversion*& B8ControlerDataConversionSlot() {
    static TB8ControlerDataConversion* instance = nullptr;
    return instance;
}

// The item and every item below it, in tree order.
std::vector<TQCItem*> ItemAndSubtree(TQCItem* item) {
    std::vector<TQCItem*> items;
    if (!item) return items;
    items.push_back(item);
    for (TQCFastTraveler t(item); !t.Done; t.Next()) items.push_back(t.Current);
    return items;
}

} // namespace

void TB8ControlerDataConversion::ReleaseInstance() { ReleaseInstanceOf(B8ControlerDataConversionSlot()); }

TB8ControlerDataConversion* TB8ControlerDataConversion::AccessInstance(int request) {
    return AccessInstanceWith(B8ControlerDataConversionSlot(), request, [] { return new TB8ControlerDataConversion(); });
}

TB8ControlerDataConversion::TB8ControlerDataConversion() = default;
TB8ControlerDataConversion::~TB8ControlerDataConversion() {
    if (B8ControlerDataConversionSlot() == this) B8ControlerDataConversionSlot() = nullptr;
}

TQSQMDReprojector& TB8ControlerDataConversion::GetReprojector() {
    if (!Reprojector) {
        Reprojector = std::make_unique<TQSQMDReprojector>();
        Reprojector->SetGridFile(TQControlerIO::Instance()->FindFile(GridFileName));
    }
    return *Reprojector;
}

bool TB8ControlerDataConversion::ReprojectMapData(TQMOBlock& block, int fromProjection, int toProjection) {
    const int from = TQSQMDReprojector::MapProjectionCode(fromProjection);
    const int to = TQSQMDReprojector::MapProjectionCode(toProjection);
    if (from == rpUnsupported || from == to) return false;
    // The copies the map draws and edits: Web Mercator in the numbers the
    // map's view has, east of 180 degrees past the wrap line.
    struct MapSide {
        TQSQMDReprojector& r;
        explicit MapSide(TQSQMDReprojector& reprojector) : r(reprojector) { r.WebMapSide = true; }
        ~MapSide() { r.WebMapSide = false; }
    } side(GetReprojector());
    return side.r.ReprojectBlock(block.data(), block.size(), true, TQToProjection{to}, TQFromProjection{from});
}

int TB8ControlerDataConversion::ConvertTree(TQCItem* item, int fromProjection, int toProjection) {
    const int from = TQSQMDReprojector::MapProjectionCode(fromProjection);
    const int to = TQSQMDReprojector::MapProjectionCode(toProjection);
    if (!item || from == rpUnsupported || to == rpUnsupported || from == to) return 0;
    TQSQMDReprojector& reprojector = GetReprojector();
    struct Block {
        TQCBaseMO* Collection;
        std::vector<uint8_t> Converted;
    };
    struct Location {
        TB8AbsGoto* Goto;
        TPoint Converted;
    };
    std::vector<Block> blocks;
    std::vector<Location> locations;
    item->BeginUpdate();
    try {
        // Everything is converted on copies first: a failure part way then
        // leaves the whole tree as it was.
        for (TQCItem* i : ItemAndSubtree(item)) {
            if (auto* collection = dynamic_cast<TQCBaseMO*>(i)) {
                int32_t size = 0;
                const uint8_t* block = collection->GetMapData(size);
                if (!block || size <= 0) continue;
                std::vector<uint8_t> copy(block, block + size);
                if (!reprojector.ReprojectBlock(copy.data(), copy.size(), true, TQToProjection{to},
                                                TQFromProjection{from})) {
                    item->EndUpdate(true);
                    return 0;
                }
                blocks.push_back({collection, std::move(copy)});
            } else if (auto* location = dynamic_cast<TB8AbsGoto*>(i)) {
                if (location->GetCoordinateProjection() != fromProjection) continue;
                TPoint converted;
                if (!reprojector.ReprojectPointCopy({location->GetViewLeft(), location->GetViewTop()}, converted,
                                                    from, to)) {
                    item->EndUpdate(true);
                    return 0;
                }
                locations.push_back({location, converted});
            }
        }
        for (Block& b : blocks) {
            int32_t size = 0;
            uint8_t* block = b.Collection->GetMapData(size);
            std::memcpy(block, b.Converted.data(), b.Converted.size());
            b.Collection->MapDataChanged();
            b.Collection->Notify(b.Collection, cfMapObjectContent, true);
        }
        for (Location& l : locations) {
            l.Goto->SetViewLeft(l.Converted.X);
            l.Goto->SetViewTop(l.Converted.Y);
            l.Goto->SetCoordinateProjection(static_cast<uint8_t>(toProjection));
        }
    } catch (...) {
        item->EndUpdate(true);
        throw;
    }
    item->EndUpdate(true);
    return static_cast<int>(blocks.size() + locations.size());
}

int TB8ControlerDataConversion::ConvertCollections(TQCItem* item, int fromProjection, int toProjection,
                                                   std::vector<std::string>& failed) {
    const int from = TQSQMDReprojector::MapProjectionCode(fromProjection);
    const int to = TQSQMDReprojector::MapProjectionCode(toProjection);
    if (!item || from == rpUnsupported || to == rpUnsupported || from == to) return 0;
    TQSQMDReprojector& reprojector = GetReprojector();
    std::vector<TQCItem*> leftOut;
    int converted = 0;
    for (TQCItem* i : ItemAndSubtree(item)) {
        bool ok = true;
        try {
            if (auto* collection = dynamic_cast<TQCBaseMO*>(i)) {
                int32_t size = 0;
                const uint8_t* block = collection->GetMapData(size);
                if (!block || size <= 0) continue;
                // Converted on a copy: a collection is taken whole or not at all.
                std::vector<uint8_t> copy(block, block + size);
                ok = reprojector.ReprojectBlock(copy.data(), copy.size(), true, TQToProjection{to},
                                                TQFromProjection{from});
                if (ok) {
                    std::memcpy(collection->GetMapData(size), copy.data(), copy.size());
                    collection->MapDataChanged();
                    ++converted;
                }
            } else if (auto* location = dynamic_cast<TB8AbsGoto*>(i)) {
                if (location->GetCoordinateProjection() != fromProjection) continue;
                TPoint point;
                ok = reprojector.ReprojectPointCopy({location->GetViewLeft(), location->GetViewTop()}, point, from, to);
                if (ok) {
                    location->SetViewLeft(point.X);
                    location->SetViewTop(point.Y);
                    location->SetCoordinateProjection(static_cast<uint8_t>(toProjection));
                }
            }
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok && i != item) leftOut.push_back(i);
    }
    for (TQCItem* i : leftOut) {
        failed.push_back(i->GetPathCaption(false));
        if (TQC* parent = i->GetParent(); parent && parent->RemoveChild(i, true) >= 0) delete i;
    }
    return converted;
}

int TB8ControlerDataConversion::ConvertSubtreeBlocks(TQCItem* item, int fromProjection, int toProjection) {
    if (!item) return 0;
    const int from = TQSQMDReprojector::MapProjectionCode(fromProjection);
    const int to = TQSQMDReprojector::MapProjectionCode(toProjection);
    if (from == rpUnsupported || from == to) return 0;
    int converted = 0;
    auto convert = [&](TQCItem* node) {
        auto* mo = dynamic_cast<TQCBaseMO*>(node);
        if (!mo || !mo->GetBlock()) return;
        try {
            if (GetReprojector().ReprojectBlock(mo->GetBlock(), mo->GetMapDataSize(), true, TQToProjection{to},
                                                TQFromProjection{from})) {
                mo->MapDataChanged();
                ++converted;
            }
        } catch (const std::exception&) {
            // The old-data import takes what converts and keeps the rest.
        }
    };
    convert(item);
    for (TQCFastTraveler t(item); !t.Done; t.Next()) convert(t.Current);
    return converted;
}

namespace {

// The user-tree index of the data manager's user map objects.
constexpr int kUserObjectsRoot = 2;

// The collections below (and of) the item that hold map data.
int CountCollectionsWithData(TQCItem* item) {
    int count = 0;
    for (TQCItem* i : ItemAndSubtree(item))
        if (auto* collection = dynamic_cast<TQCBaseMO*>(i)) {
            int32_t size = 0;
            if (collection->GetMapData(size) && size > 0) ++count;
        }
    return count;
}

} // namespace

int TB8ControlerDataConversion::ReprojectUserDataOnce() {
    TQCAbsManager* manager = TQCAbsManager::AccessInstance(0);
    TQCItem* root = manager ? manager->GetRoot(kUserObjectsRoot) : nullptr;
    // Without the user tree nothing can be imported now: no mark, so that a
    // later start tries again.
    if (!root) return 0;
    return ReprojectUserDataOnce(root, TQAppControl::Instance()->RegistryKey());
}

int TB8ControlerDataConversion::ReprojectUserDataOnce(TQCItem* userRoot, const std::string& registryKey) {
    if (RegGetInteger(HKEY_CURRENT_USER, registryKey, UserDataReprojectedValue, 0) != 0) return 0;
    int result = 3;
    try {
        result = ImportOldUserData(userRoot);
    } catch (...) {
        result = 3;
    }
    WriteRegInteger(HKEY_CURRENT_USER, registryKey, UserDataReprojectedValue, result);
    return result;
}

int TB8ControlerDataConversion::ImportOldUserData(TQCItem* userRoot) {
    if (!userRoot) return 1;
    TQControlerIO* io = TQControlerIO::Instance();
    if (platform::FileExists(io->FindFile("TMBrakon.ume"))) return 1;
    // Where the program was installed on the local machine; a Linux
    // installation has no such entry unless one was written to the settings.
    const std::string installed =
        RemovePathDelimiter(RegGetString(HKEY_LOCAL_MACHINE, AppPathsKey, "Path", ""));
    struct Candidate {
        const char* Name;
        const char* Suffix;
    };
    const Candidate candidates[] = {{"Brakon.ume", " B4"}, {"Brakon.ume", " B3"}, {"Brakon.umd", ""}};
    const TQCItemClass& cls = userRoot->ClassType();
    for (const Candidate& c : candidates) {
        std::string path = io->FindFile(c.Name);
        if (!platform::FileExists(path)) {
            path.clear();
            if (!installed.empty()) {
                const std::string folder = AddPathDelimiter(installed + c.Suffix);
                if (platform::DirectoryExists(folder) && platform::FileExists(folder + c.Name)) path = folder + c.Name;
            }
        }
        if (path.empty()) continue;
        // Loaded and converted apart from the user's tree: a tree that is only
        // partly converted must never become the user's NZTM data.
        std::unique_ptr<TQCItem> loaded(cls.CreateInstance(nullptr, -1, userRoot->GetDisplayName()));
        std::string error;
        int32_t caller = 0;
        if (!loaded || !LoadItemFromFile(loaded.get(), kAppItemFileType, caller, cls.GetClassCode(), true, false, path,
                                         true, false, error))
            continue;
        const int collections = CountCollectionsWithData(loaded.get());
        std::vector<std::string> failed;
        const int converted = ConvertCollections(loaded.get(), mpNZMG, mpNZTM, failed);
        if (!failed.empty())
            if (TQAppControl* app = TQAppControl::AccessInstance(0))
                for (const std::string& name : failed)
                    app->LogMessage(0, 0, false, "Older user data: \"" + name + "\" could not be converted to NZTM and was not imported");
        // Nothing that converted: nothing imported.
        if (collections > 0 && converted == 0) return 3;
        TQByteBuffer buffer;
        PackItemWithHeader(loaded.get(), true, buffer, kAppItemFileType, 0, 0, true);
        error = UnpackItemWithHeader(userRoot, buffer.data(), buffer.size(), kAppItemFileType, true, true, true, true,
                                     false);
        if (!error.empty()) {
            if (auto* container = dynamic_cast<TQC*>(userRoot)) container->ClearChildren();
            return 3;
        }
        return 4;
    }
    return 1;
}
