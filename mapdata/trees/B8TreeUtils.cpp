/*
 * Turns projection codes into captions and swaps a tree's installed folders for those of a freshly
 * loaded file. The import checks and loads everything before it touches the target, so a failed
 * load leaves the target as it was.
 */
#include "mapdata/trees/B8TreeUtils.h"

#include "foundation/base/QCaptions.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QCContainer.h"
#include "platform/core/Files.h"

namespace {
// The position in this list is the projection code, so the order must stay.
const TQEnumNames kProjectionNames{"mpUnknown", "mpNZMG", "mpNZTM", "mpWGS84", "mpNZGD49", "mpEPSG3857"};
} // namespace

std::string ProjectionCaption(int code) { return EnumValueCaption(kProjectionNames, code, 2, true); }

void FillProjectionCaptions(TQStringList& list) { FillEnumCaptions(list, kProjectionNames, 0, 5, true, 2); }

bool ImportInstalledFolders(TQC* target, TQC* loaded, const std::string& fileName,
                            const std::string& userFolderName)
{
    if (!target || !loaded || !platform::FileExists(fileName))
        return false;
    int32_t caller = 0;
    std::string error;
    if (!LoadItemFromFile(loaded, kAppItemFileType, caller, loaded->ClassType().GetClassCode(), true, true, fileName,
                          false, false, error))
        return false;
    if (loaded->GetChildCount() < 2)
        return false;
    target->BeginUpdate();
    try {
        // Backwards, because each deletion shortens the list.
        for (int i = target->GetChildCount(); i-- > 0;) {
            TQCItem* child = target->GetChild(i);
            if (!SameTextAscii(child->GetDisplayName(), userFolderName))
                delete child; // its destruction takes it out of the list
        }
        // Going backwards while inserting at the front keeps file order: C, then B, then A ends as
        // A, B, C.
        for (int i = loaded->GetChildCount(); i-- > 0;) {
            TQCItem* child = loaded->GetChild(i);
            if (SameTextAscii(child->GetDisplayName(), userFolderName))
                continue;
            loaded->RemoveChild(child, false);
            target->InsertChild(child, 0, true);
        }
    } catch (...) {
        // Closes the update on failure too, so BeginUpdate stays paired.
        target->EndUpdate(true);
        throw;
    }
    target->EndUpdate(true);
    return true;
}
