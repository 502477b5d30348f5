#pragma once
// The entry point through which other features put data into the user's
// trees: named folders with user icon and user map-object collections in
// them (found again or made), copies of the map data of other items
// (search results, collections, shapefile layers, routes) as new user
// collections, a subtree listed as indented text, and the clearing of the
// search results. The data manager hands it its roots when it starts; until
// then, and for any root it lacks, every operation gives none.
#include <cstdint>
#include <string>

#include "foundation/base/QStrUtils.h"

class TQC;
class TQCItem;
class TQCItemClass;
class TB8UserIcon;
class TB8UserQMO;

struct TB8DataAccessRoots {
    TQC* SearchResults = nullptr;
    TQC* UserIcons = nullptr;
    TQC* UserObjects = nullptr;
    TQC* MapStyles = nullptr;
    TQC* SavedLocations = nullptr;
    TQC* Gps = nullptr;
    TQC* TidePorts = nullptr;
};

class TB8ControlerDataAccess {
public:
    // 0 the instance or none; 1 the instance, made on first use; 2 forget
    // it; other requests raise. It lives until ReleaseInstance frees it.
    static TB8ControlerDataAccess* AccessInstance(int request);
    static void ReleaseInstance();
    static TB8ControlerDataAccess* Instance() { return AccessInstance(1); }
    TB8ControlerDataAccess() = default;
    ~TB8ControlerDataAccess();
    TB8ControlerDataAccess(const TB8ControlerDataAccess&) = delete;
    TB8ControlerDataAccess& operator=(const TB8ControlerDataAccess&) = delete;

    void SetRoots(const TB8DataAccessRoots& roots);

    // With reuse, the last child of exactly that class and that name
    // (letter case counts); otherwise, or when there is none, a new child of
    // the class so named when the parent allows the class. None without a
    // parent or when it refuses the class.
    TQC* FindOrCreateFolder(TQC* parent, const std::string& folderName, const TQCItemClass* folderClass, bool reuse);
    // A user icon collection in the named icon folder directly under the
    // user-icon root; with reuse, the first child of that name when it is a
    // user icon collection. A new one shows icon and text labels.
    TB8UserIcon* FindOrCreateUserIcon(const std::string& name, const std::string& folderName, bool reuse,
                                      bool reuseFolder);
    // The same under the user map-object root: a found item counts when it
    // is a user collection and, with textKind, a text collection; a new one
    // is a text collection with textKind.
    TB8UserQMO* FindOrCreateUserObject(const std::string& name, const std::string& folderName, bool textKind,
                                       bool reuse, bool reuseFolder);
    // The results of a search-result root (or one result) as text points with
    // the icon number, in a new user icon collection; none when the source is
    // neither or gives no data. Options is the results' symbol size.
    TB8UserIcon* CopySearchResultsToIcons(TQCItem* source, int32_t iconNumber, bool reuseFolder,
                                          const std::string& folderName, const std::string& name, int32_t options);
    // The map data of a map-object collection (its exportable objects from
    // `firstObject`), of an item that holds map data of its own (a shapefile
    // layer, TB8MapDataSource) or of a route item, in a new user map-object
    // collection; none when the source gives no data.
    TB8UserQMO* CopyToUserObject(TQCItem* source, const std::string& name, int32_t firstObject, bool reuseFolder,
                                 const std::string& folderName);
    // The item with that unique ID among the user's map objects, else among
    // the user's icons.
    TQCItem* FindUserCollectionByID(int32_t uniqueID);
    // One line for the item and, for a container, one per item below it in
    // depth-first order: as many tabs as the depth below the item, then the
    // name. Of a search-result root only its current results are listed.
    void ListTree(TQCItem* item, TQStringList& list);
    // With current results: none shown, no info text, then the sidebar is
    // asked to show the root (113, value 7) and the change is posted (15).
    void ClearSearchResults();

    TQC* SearchResultsRoot = nullptr;
    TQC* UserIconsRoot = nullptr;
    TQC* UserObjectsRoot = nullptr;
    TQC* MapStylesRoot = nullptr;
    TQC* SavedLocationsRoot = nullptr;
    TQC* GpsRoot = nullptr;
    TQC* TidePortsRoot = nullptr;
};
