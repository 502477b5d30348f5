#pragma once
// Owns the map-data reprojector, serves the projection controller's
// reprojection of map-data blocks and converts whole user-data trees.
#include <memory>
#include <string>
#include <vector>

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
    static void ReleaseInstance(); // frees the instance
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
    // installation) that loads is taken and converted from NZMG to NZTM
    // collection by collection: each converted collection is taken whole, one
    // that cannot be converted is left out and named in the application's
    // error log. The old file is only read. Answers 4 when anything was
    // imported, 3 when no collection converted (the user root is left as it
    // was), 1 when there was nothing to import.
    int ImportOldUserData(TQCItem* userRoot);
    // Converts each collection (and saved location) below the item on its
    // own; those that cannot be converted are removed from the tree, their
    // path captions added to failed. Answers the number of collections
    // converted.
    int ConvertCollections(TQCItem* item, int fromProjection, int toProjection, std::vector<std::string>& failed);

private:
    std::unique_ptr<TQSQMDReprojector> Reprojector;
};
