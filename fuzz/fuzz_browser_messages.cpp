// The online map's page messages: any text, over a small user-data tree of
// shapes and icons. The blocks must stay sound whatever the page says.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/objects/QObserver.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "output/browser/B8ControlerBrowserMap.h"

namespace {

// Holds the user-data trees and the two pristine blocks that each run starts from. The data access
// gets raw pointers to the roots, so this object has to outlive its use; Shapes and IconSet point
// to items found or created through that access.
struct Tree {
    std::unique_ptr<TB8UserQMORoot> Objects = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    std::unique_ptr<TB8UserIconRoot> Icons = NewItem<TB8UserIconRoot>(nullptr, -1, "Map Icons");
    TB8UserQMO* Shapes = nullptr;
    TB8UserIcon* IconSet = nullptr;
    TQMOBlock ShapeBlock, IconBlock;

    // The roots must be registered before the FindOrCreate calls, which work through the data
    // access.
    Tree()
    {
        TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New)->CurrentProjection = mpNZTM;
        TB8ControlerDataAccess* access = TB8ControlerDataAccess::Instance();
        TB8DataAccessRoots roots;
        roots.UserObjects = Objects.get();
        roots.UserIcons = Icons.get();
        access->SetRoots(roots);
        Shapes = access->FindOrCreateUserObject("Shapes", "Fuzz", false, true, true);
        IconSet = access->FindOrCreateUserIcon("Icons", "Fuzz", true, true);
        Shapes->SetProjection(mpNZTM, false);
        IconSet->SetProjection(mpNZTM, false);
        // The points are 10000 apart in x with b raised by 10000, so the polygon is a triangle
        // standing on the line from a to c.
        const TPoint a{17489960, 54276240}, b{17499960, 54286240}, c{17509960, 54276240};
        ShapeBlock = testsupport::MOBlockBuilder()
                         .Points(mokPolygon, {a, b, c})
                         .Points(mokPolyline, {a, c})
                         .TextPoint(b, "t")
                         .Build();
        IconBlock = testsupport::MOBlockBuilder().TextPoint(a, "one").TextPoint(c, "two").Build();
    }
};

// An item without a block passes; otherwise an empty answer from CheckMapDataBlock means sound,
// and any text aborts the run.
void Check(const TQCBaseMO* c)
{
    const uint8_t* b = c->GetBlock();
    if (b && !CheckMapDataBlock(b, GetMapDataBlockSize(b)).empty())
        std::abort();
}

} // namespace

// The tree is built once and kept, but both blocks are set again on each run, so an input's edits
// to them don't carry over to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Tree tree;
    tree.Shapes->SetMapData(static_cast<int32_t>(tree.ShapeBlock.size()), tree.ShapeBlock.data());
    tree.IconSet->SetMapData(static_cast<int32_t>(tree.IconBlock.size()), tree.IconBlock.data());
    TB8ControlerBrowserMap* map = TB8ControlerBrowserMap::Instance();
    // Texts that start like a message, with the tree's IDs, reach deeper.
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first letter is swapped for a message head with a real ID: were that ID 7, "S12" would
    // become "GPF#7#12" and "I5" would become "UIMoved#7#5". Other text goes through as it is.
    if (!text.empty() && text[0] == 'S')
        text = "GPF#" + std::to_string(tree.Shapes->GetUniqueID()) + "#" + text.substr(1);
    else if (!text.empty() && text[0] == 'I')
        text = "UIMoved#" + std::to_string(tree.IconSet->GetUniqueID()) + "#" + text.substr(1);
    map->HandlePageMessage(text);
    Check(tree.Shapes);
    Check(tree.IconSet);
    // The map instance lives across runs, so edits left pending pile up; past 64 they are dropped
    // to keep memory bounded.
    if (map->PendingEdits.size() > 64)
        map->PendingEdits.clear();
    return 0;
}
