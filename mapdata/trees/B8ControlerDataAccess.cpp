/*
 * Finds, creates and fills the user's icon and object collections under a set of root containers
 * held by one shared instance. SetRoots supplies those roots and has to run before the lookups can
 * find anything. The copy methods turn a source item into a block of map data, get a target
 * collection through the find-or-create methods, which get their folder the same way, and load the
 * block into it. The remaining methods look up a collection by ID, list a tree as indented text
 * and empty the search results.
 */
#include "mapdata/trees/B8ControlerDataAccess.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/B8Types.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/QMOIconTypes.h"
#include "mapdata/trees/B8MapDataSource.h"
#include "mapdata/trees/B8PlacesServices.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

namespace {

// Returns a reference to the pointer itself, so that access, release and the destructor all change
// the same slot. The function-local static is ready at first use, whatever the order of static
// initialization.
TB8ControlerDataAccess*& B8ControlerDataAccessSlot()
{
    static TB8ControlerDataAccess* instance = nullptr;
    return instance;
}

// Walks depth first, writing a parent before its children with one tab per level: an item two
// levels below the start gets two tabs. Items that are not a TQC end the recursion.
void ListItem(TQCItem* item, int depth, TQStringList& list)
{
    list.push_back(std::string(static_cast<size_t>(depth), '\t') + item->GetDisplayName());
    auto* container = dynamic_cast<TQC*>(item);
    if (!container)
        return;
    int count = container->GetChildCount();
    // A results root can hold a different number of children than its result count, so the smaller
    // one limits the loop: 50 children with a count of 12 list 12. A negative count lists none.
    if (auto* results = dynamic_cast<TB8AbsSearchResultRoot*>(item))
        count = std::max(0, std::min(count, results->GetResultCount()));
    for (int i = 0; i < count; ++i)
        ListItem(container->GetChild(i), depth + 1, list);
}

} // namespace

void TB8ControlerDataAccess::ReleaseInstance() { ReleaseInstanceOf(B8ControlerDataAccessSlot()); }

TB8ControlerDataAccess* TB8ControlerDataAccess::AccessInstance(int request)
{
    return AccessInstanceWith(B8ControlerDataAccessSlot(), request, [] { return new TB8ControlerDataAccess(); });
}

TB8ControlerDataAccess::~TB8ControlerDataAccess()
{
    // Clears the slot only when it points to this object, so destroying another instance leaves
    // the registered one reachable.
    if (B8ControlerDataAccessSlot() == this)
        B8ControlerDataAccessSlot() = nullptr;
}

// The destructor deletes none of these roots. The search results, user icons and user objects
// roots may be null: methods that need them then return null or do nothing.
void TB8ControlerDataAccess::SetRoots(const TB8DataAccessRoots& roots)
{
    SearchResultsRoot = roots.SearchResults;
    UserIconsRoot = roots.UserIcons;
    UserObjectsRoot = roots.UserObjects;
    MapStylesRoot = roots.MapStyles;
    SavedLocationsRoot = roots.SavedLocations;
    GpsRoot = roots.Gps;
    TidePortsRoot = roots.TidePorts;
}

TQC* TB8ControlerDataAccess::FindOrCreateFolder(TQC* parent, const std::string& folderName,
                                                const TQCItemClass* folderClass, bool reuse)
{
    if (!parent || !folderClass)
        return nullptr;
    // Runs from the last child to the first, so of several folders with the same name the last one
    // is reused. The class must match exactly; a folder of a derived class is passed over.
    if (reuse)
        for (int i = parent->GetChildCount() - 1; i >= 0; --i) {
            TQCItem* child = parent->GetChild(i);
            if (&child->ClassType() == folderClass && child->GetDisplayName() == folderName)
                return dynamic_cast<TQC*>(child);
        }
    auto* folder = dynamic_cast<TQC*>(parent->AddAllowedChildOfClass(folderClass));
    if (folder)
        folder->SetDisplayName(folderName);
    return folder;
}

// With reuse false a new icon collection is added even if the name is already taken in the folder.
// Null means that the folder or the collection could not be had.
TB8UserIcon* TB8ControlerDataAccess::FindOrCreateUserIcon(const std::string& name, const std::string& folderName,
                                                          bool reuse, bool reuseFolder)
{
    TQC* folder = FindOrCreateFolder(UserIconsRoot, folderName, &TB8UserIconFolder::StaticClass(), reuseFolder);
    if (!folder)
        return nullptr;
    if (reuse)
        if (auto* found = dynamic_cast<TB8UserIcon*>(folder->FindChildByName(name, true, 0, false, false)))
            return found;
    auto* icon = dynamic_cast<TB8UserIcon*>(folder->AddChildOfClass(&TB8UserIcon::StaticClass()));
    if (!icon)
        return nullptr;
    icon->SetDisplayName(name);
    icon->SetIconLabelType(iltIconText);
    return icon;
}

TB8UserQMO* TB8ControlerDataAccess::FindOrCreateUserObject(const std::string& name, const std::string& folderName,
                                                           bool textKind, bool reuse, bool reuseFolder)
{
    TQC* folder = FindOrCreateFolder(UserObjectsRoot, folderName, &TB8UserQMOFolder::StaticClass(), reuseFolder);
    if (!folder)
        return nullptr;
    if (reuse) {
        TQCItem* found = folder->FindChildByName(name, true, 0, false, false);
        // When a text collection is wanted, a plain one of the same name is not accepted and a new
        // text collection is added beside it. Otherwise any TB8UserQMO with that name will do.
        if (auto* collection = dynamic_cast<TB8UserQMO*>(found);
            collection && (!textKind || dynamic_cast<TB8UserTextQMO*>(found)))
            return collection;
    }
    const TQCItemClass* cls = textKind ? &TB8UserTextQMO::StaticClass() : &TB8UserQMO::StaticClass();
    auto* collection = dynamic_cast<TB8UserQMO*>(folder->AddChildOfClass(cls));
    if (collection)
        collection->SetDisplayName(name);
    return collection;
}

TB8UserIcon* TB8ControlerDataAccess::CopySearchResultsToIcons(TQCItem* source, int32_t iconNumber, bool reuseFolder,
                                                              const std::string& folderName, const std::string& name,
                                                              int32_t options)
{
    std::vector<uint8_t> block;
    // A results root exports its results together, a single result only itself. Any other source,
    // null included, leaves the block empty.
    if (auto* root = dynamic_cast<TB8AbsSearchResultRoot*>(source))
        block = root->BuildResultsMapData(options, iconNumber, 0, -1);
    else if (auto* result = dynamic_cast<TB8AbsSearchResult*>(source))
        block = result->BuildMapData(options, iconNumber);
    // Checked before the target is looked up, so a source with nothing to copy does not leave an
    // empty folder or collection behind.
    if (block.empty())
        return nullptr;
    TB8UserIcon* icons = FindOrCreateUserIcon(name, folderName, false, reuseFolder);
    if (icons)
        icons->AssignMapData(block.data(), true);
    return icons;
}

TB8UserQMO* TB8ControlerDataAccess::CopyToUserObject(TQCItem* source, const std::string& name, int32_t firstObject,
                                                     bool reuseFolder, const std::string& folderName)
{
    std::vector<uint8_t> block;
    // The order of the casts decides: an item that is both a TQCBaseMO and a map data source is
    // exported as the former. firstObject matters only in that branch; the others take the whole
    // source.
    if (auto* collection = dynamic_cast<TQCBaseMO*>(source))
        block = collection->BuildExportBlock(firstObject);
    else if (auto* holder = dynamic_cast<TB8MapDataSource*>(source))
        block = holder->CopyMapDataBlock();
    else if (source)
        block = TB8PlacesServices::Instance()->GetRouteMapData(source);
    if (block.empty())
        return nullptr;
    // Passing false for reuse makes each copy a new collection, so an earlier one with the same
    // name is not overwritten.
    TB8UserQMO* copy = FindOrCreateUserObject(name, folderName, false, false, reuseFolder);
    if (copy)
        copy->AssignMapData(block.data(), true);
    return copy;
}

TQCItem* TB8ControlerDataAccess::FindUserCollectionByID(int32_t uniqueID)
{
    // User objects are searched before icons, so an ID present under both roots gives the user
    // object.
    if (UserObjectsRoot)
        if (TQCItem* found = UserObjectsRoot->FindItemByID(uniqueID, true, false, false))
            return found;
    return UserIconsRoot ? UserIconsRoot->FindItemByID(uniqueID, true, false, false) : nullptr;
}

void TB8ControlerDataAccess::ListTree(TQCItem* item, TQStringList& list)
{
    // Cleared even for a null item, so the caller never sees lines from an earlier listing.
    list.clear();
    if (item)
        ListItem(item, 0, list);
}

void TB8ControlerDataAccess::ClearSearchResults()
{
    auto* root = dynamic_cast<TB8AbsSearchResultRoot*>(SearchResultsRoot);
    // Returning here when there are no results also keeps the two messages from going out for
    // nothing.
    if (!root || root->GetResultCount() <= 0)
        return;
    // The root is emptied before anything is posted, so a receiver that reads it while handling a
    // message finds the count at zero.
    root->SetResultCount(0);
    root->SetInfoText("");
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->PostItem(this, root, 7, TB8MsgSet{msgShowInSidebar});
    bus->Post(this, TB8MsgSet{msgSearchResultsChanged});
}
