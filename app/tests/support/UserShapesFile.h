#pragma once
// The user's shapes file ("TMBrakon.ume") as the program tests seed it before
// a start and read it back after Exit: a folder holding one shape layer with
// one object, and a layer found again by its name.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/QItemFile.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8UserQMO.h"
#include "shell/controllers/B8ControlerApp.h"

namespace xtest {

// Where the user's data files lie below the home folder.
inline const std::string kUserDataFolder = "/.local/share/Qorvel Software/Brakon/";

inline bool WriteUserShapesFile(const std::string& file, const std::string& folderName, const std::string& layerName,
                                uint8_t kind, const std::vector<TPoint>& points, std::string& error) {
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "My Data");
    auto* folder = dynamic_cast<TB8UserQMOFolder*>(root->AddChildOfClass(&TB8UserQMOFolder::StaticClass()));
    if (!folder) return error = "no folder", false;
    folder->SetDisplayName(folderName);
    auto* layer = dynamic_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
    if (!layer) return error = "no layer", false;
    layer->SetDisplayName(layerName);
    const TQMOBlock block = testsupport::MOBlockBuilder().Points(kind, points).Build();
    layer->SetMapData(int32_t(block.size()), block.data());
    return SaveItemToFile(root.get(), true, cB8ConfigContainerId, 0, file, error);
}

// The saved layer of that name in a folder of the file; null when the file
// cannot be read or holds no such layer. The root keeps it alive.
inline TB8UserQMO* FindUserShapesLayer(const std::string& file, const std::string& layerName,
                                       std::unique_ptr<TB8UserQMORoot>& root) {
    root = NewItem<TB8UserQMORoot>(nullptr, -1, "My Data");
    int32_t caller = 0;
    std::string error;
    if (!LoadItemFromFile(root.get(), cB8ConfigContainerId, caller, root->ClassType().GetClassCode(), true, true, file,
                          false, false, error))
        return nullptr;
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (auto* folder = dynamic_cast<TQC*>(root->GetChild(i)))
            for (int j = 0; j < folder->GetChildCount(); ++j)
                if (auto* layer = dynamic_cast<TB8UserQMO*>(folder->GetChild(j));
                    layer && layer->GetDisplayName() == layerName)
                    return layer;
    return nullptr;
}

} // namespace xtest
