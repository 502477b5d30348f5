#pragma once
// The main tree of the first sidebar page: the search results, the saved map
// styles, three settings trees, the saved locations, the map markers and the
// trip. It goes to saved locations (asking to switch the render projection
// when a location wants its own), applies map styles, centres on markers
// and results, shows or hides marker folders, and decides per item kind
// what may be renamed, dragged, deleted and which commands it offers.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/app/QAppServices.h"
#include "platform/core/Types.h"
#include "shell/sidebar/B8VTVManagerBase.h"

class QAction;
class TB8AbsGoto;
class TB8AbsSchemeEntry;
class TB8AbsSearchResult;
class TB8MapMarker;

// The kinds of item the tree tells apart, in the order they are tested.
enum class TB8MainItemKind : uint8_t {
    MarkersRoot,
    MarkerFolder,
    Marker,
    LocationFolder,
    Location,
    ResultsRoot,
    Result,
    StyleFolder,
    Style,
    TripRoot,
    TripLeg,
    TripRoad,
    Other,
};

class TB8VTVManagerMain : public TB8VTVManagerBase {
public:
    enum { rootResults, rootStyles, rootMapBrowsing, rootUnits, rootCoordinates, rootLocations, rootMarkers,
           rootTrip, RootCount };

    explicit TB8VTVManagerMain(TB8Treeview* tree);
    ~TB8VTVManagerMain() override;

    // The roots in display order; by default those of the data manager and
    // the settings controller (read when the tree is attached).
    TQCItem* Roots[RootCount] = {};
    void FindDefaultRoots();
    // Binds the tree (the default roots when none were given); the search
    // results start expanded.
    void Attach();

    TB8MainItemKind KindOf(TQCItem* item) const;
    // Editable saved locations, styles and their folders (their own flag or
    // that of the nearest folder).
    static bool IsEditable(TQCItem* item);
    // The user's top folders ("My Saved Locations", "My Map Styles").
    bool IsUserTopFolder(TQCItem* item) const;
    // Rename, delete and drag share this answer.
    bool CanChange(TQCItem* item) const;

    // Loads a style file; by default the scheme controller's load.
    std::function<bool(const std::string& fileName)> LoadStyle;
    // Where the question and the message go; the application's dialogs when none.
    TQMsgResult Ask(const std::string& text, TQMsgKind kind, TQMsgButtons buttons);

    void ShowWorldRect(const TRect& rect, int projection);
    void GotoLocation(TB8AbsGoto* location);
    void ShowSearchResult(TB8AbsSearchResult* result);
    void CentreOnMarker(TB8MapMarker* marker);
    void ApplyMapStyle(TB8AbsSchemeEntry* entry);

    // ---- the base's questions
    int GetRootNodeCount() override { return RootCount; }
    void InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    int GetNodeChildCount(TB8VTVNodeData& data) override;
    void SelectionChanged(TB8TreeNode* node, TB8VTVNodeData* data) override;
    void NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked) override;
    void NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data) override;
    bool BuildActions(TB8VTVActionList& list, TB8TreeNode* node, TB8VTVNodeData* data) override;
    bool CanEditNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    bool CanDeleteNode(TB8VTVNodeData& data) override;
    void SetNodeCaption(TB8TreeNode* node, TB8VTVNodeData& data, const std::string& text) override;
    bool CanDragNode(TB8VTVNodeData& data) override;
    bool AcceptsChild(TQCItem* item, TQCItem* container) override;

    // The action of the action table with this caption (and hint, when
    // given); none when the table lacks it.
    static QAction* FindAction(const std::string& caption, const std::string& hint = "");
};
