#pragma once
// Owns the map-data reprojector, serves the projection controller's
// reprojection of map-data blocks and converts whole user-data trees.
#include <memory>
#include <string>

#include "mapdata/objects/QMOBlock.h"
#include "mapdata/coords/QSQMDReprojector.h"

class TQCItem;

class TB8ControlerDataConversion {
public:
    // The grid file: the NZGD49 -> NZGD2000 shift (named the other way round).
    static constexpr const char* GridFileName = "BrakonGD2kToGD49.gsb";
    static constexpr const char* UserDataReprojectedValue = "User Data Reprojected";
    static constexpr const char* AppPathsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Brakon";

    // 0 the instance or none, 1 the instance (created on first use), 2 forget.
    static TB8ControlerDataConversion* AccessInstance(int request);
    static TB8ControlerDataConversion* Instance() { return AccessInstance(1); }

    TB8ControlerDataConversion();
    ~TB8ControlerDataConversion();

    TQSQMDReprojector& GetReprojector();
    // Projection codes (TQSMapProjections). False for equal or unsupported
    // codes and when the block cannot be converted, which then stays as it was.
    bool ReprojectMapData(TQMOBlock& block, int fromProjection, int toProjection);
    // Converts every map-object collection and every saved location of the
    // item's subtree (the item included) between two projection codes, all
    // or nothing: when one of them cannot be converted, none is changed and
    // the answer is 0. Saved locations held in another projection than
    // `fromProjection` are left as they are; converted ones take the new
    // code. Answers the number converted.
    int ConvertTree(TQCItem* item, int fromProjection, int toProjection);
    // Converts, in place, the block of the item and of every map-object
    // collection below it (projection codes as above). A block that cannot
    // be converted stays as it was and the rest go on; nothing raises.
    // Answers the number of blocks converted. No notification: each
    // converted collection only drops what it derived from its block.
    int ConvertSubtreeBlocks(TQCItem* item, int fromProjection, int toProjection);

    // The one-time import of the user map objects of an older installation
    // into the data manager's user map-object root, marked by the value
    // "User Data Reprojected" under the application's registry key: nothing
    // when the mark is set, else the import runs and its result is stored
    // (4 imported, 1 nothing to import, 3 failed). Answers what was stored,
    // 0 when nothing ran.
    int ReprojectUserDataOnce();
    int ReprojectUserDataOnce(TQCItem* userRoot, const std::string& registryKey);
    // The import itself (without the mark). The current "TMBrakon.ume" found
    // by the file locator wins: nothing is imported. Otherwise the first of
    // "Brakon.ume" (the older installations " B4" and " B3" beside the one
    // that the local machine's App Paths entry names) and "Brakon.umd" (that
    // installation) that loads is taken and converted from NZMG to NZTM as a
    // whole: when any collection cannot be converted, or anything raises,
    // the user root is left as it was and the answer is 3.
    int ImportOldUserData(TQCItem* userRoot);

private:
    std::unique_ptr<TQSQMDReprojector> Reprojector;
};
