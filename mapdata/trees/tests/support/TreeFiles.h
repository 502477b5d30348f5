#pragma once
// Item files of the data trees for the tests: save a tree as the program
// does and load it back into a root of the same class.
#include <string>
#include <vector>

#include "foundation/files/QItemFile.h"
#include "foundation/objects/QCItem.h"
#include "mapdata/trees/B8TreeUtils.h"

namespace testsupport {

// Saves with the program's file-type code unless told otherwise; answers
// the error text (empty on success).
inline std::string SaveTree(TQCItem* root, const std::string& fileName, int32_t fileType = kAppItemFileType)
{
    std::string error;
    SaveItemToFile(root, true, fileType, 0, fileName, error);
    return error;
}

// Loads as the data manager does (the stored IDs kept).
inline std::string LoadTree(TQCItem* root, const std::string& fileName, int32_t fileType = kAppItemFileType)
{
    std::string error;
    int32_t caller = 0;
    LoadItemFromFile(root, fileType, caller, root->ClassType().GetClassCode(), true, false, fileName, true, false,
                     error);
    return error;
}

// The display names of an item's children, in order.
inline std::vector<std::string> ChildNames(TQC* c)
{
    std::vector<std::string> names;
    for (int i = 0; i < c->GetChildCount(); ++i)
        names.push_back(c->GetChild(i)->GetDisplayName());
    return names;
}

} // namespace testsupport
