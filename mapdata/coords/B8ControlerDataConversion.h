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

private:
    std::unique_ptr<TQSQMDReprojector> Reprojector;
};
