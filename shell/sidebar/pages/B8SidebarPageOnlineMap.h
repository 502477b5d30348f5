#pragma once
// The "Online Map" page: one read-only tree with the online map's options,
// the search results, saved locations, the user's map objects and icons.
// Checks, clicks and menu commands reach the online map as messages on the
// bus; the tree is usable once the online map reports its page loaded.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Types.h"
#include "shell/sidebar/B8ControlerSidebarBase.h"
#include "shell/sidebar/pages/B8VTVManagerUserDataBase.h"

// Object nodes, their captions, kinds, images and zoom rectangles come from
// the user-data base; this tree adds the online map's checks and posts.
class TB8VTVManagerBrowseMap : public TB8VTVManagerUserDataBase {
public:
    using TB8VTVManagerUserDataBase::TB8VTVManagerUserDataBase;
    ~TB8VTVManagerBrowseMap() override;

    // The text last entered in "New Search...".
    std::string LastSearchText;

    // Attaches the tree (disabled until the online map has loaded) and
    // expands the options (with their "Map Type" folder) and the results.
    void Attach();
    int GetRootNodeCount() override { return 5; }
    void InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void InitExtraNode(TB8TreeNode* node, TB8VTVNodeData& parentData, TB8VTVNodeData& data) override;
    int GetNodeChildCount(TB8VTVNodeData& data) override;
    void NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked) override;
    void NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data) override;
    bool BuildActions(TB8VTVActionList& list, TB8TreeNode* node, TB8VTVNodeData* data) override;

    // Puts an item (a search result, or object ObjectNumber of a map-object
    // collection) on the online map or takes it off; false when the item
    // is neither and nothing was posted.
    bool ShowOnBrowser(TQCItem* item, int32_t objectNumber, bool checked);
    // Nothing is posted when the rectangle or point cannot be had in Web
    // Mercator.
    void BrowserShowRect(const TRect& rect, int projection, int32_t value);
    void BrowserCentreOn(TPoint point, int projection);
    // The rectangle found for a node (in the render projection), shown in
    // the online map.
    void ShowNodeRect(const TRect& rect, int value) override;

private:
    void SearchCommand();
};

class TB8SidebarPageBrowser : public TB8CustomControlerSidebarPage {
public:
    using TB8CustomControlerSidebarPage::TB8CustomControlerSidebarPage;
    ~TB8SidebarPageBrowser() override;

    void AttachTo(QWidget* host) override;
    void Detach() override;
    void BuildControls(QWidget* host) override;
    int GetImageIndex() override { return 2; }
    std::string GetCaption() override { return "&3 Online Map"; }

    std::unique_ptr<TB8VTVManagerBrowseMap> BrowseTree;
};
