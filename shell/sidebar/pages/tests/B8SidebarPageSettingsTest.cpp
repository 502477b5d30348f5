// The settings and map-layers tree over the demo map's render queue: show
// flags, what can be renamed, deleted and dragged, the commands per item,
// the layer-record message, the style panel, and a grab of the page.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/render/B8RenderQueue.h"
#include "display/render/QRenderElements.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/objects/B8QCSettingsTree.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "shell/B8DemoMap.h"
#include "shell/properties/B8GuiRQPropertiesView.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/pages/B8SidebarPageSettings.h"
#include "shell/sidebar/pages/tests/support/AppDialogs.h"
#include "shell/widgets/QSActionbar.h"
#include "shell/tests/support/DemoData.h"

using testsupport::kData;

namespace {

// The cadastral layer until its feature comes: a render element of its own class.
class FakeCadastral : public TQCBaseRenderElement, public IB8PropertyInfoLabels {
public:
    using TQCBaseRenderElement::TQCBaseRenderElement;
    // The fake answers with constants and its setters do nothing, so a style panel can read and
    // write label settings without changing any state the test would have to check.
    std::vector<std::string> LabelFieldNames() const override { return {"Title"}; }
    uint32_t GetVisibleFields() const override { return 1; }
    void SetVisibleFields(uint32_t) override {}
    std::string GetLabelFontName() const override { return "Arial"; }
    uint32_t GetLabelFontColor() const override { return 0; }
    int GetLabelFontSize() const override { return 8; }
    void SetLabelFont(const std::string&, uint32_t, int) override {}
};

// The data manager whose root 1 is the demo map's queue.
struct QueueManager : TQCAbsManager {
    // Not owned here. It stays null until SetUp has built the map, because the manager is
    // installed before the queue exists, and GetRoot reads it at the time of the call.
    TQCItem* Queue = nullptr;
    TQCItem* GetRoot(int index) override { return index == 1 ? Queue : nullptr; }
};
// MakeManager takes no arguments, so the instance it hands out travels through this global. It
// must be set before AccessInstance(1, &MakeManager) runs.
QueueManager* gNext = nullptr;
TQCAbsManager* MakeManager() { return gNext; }

// The manager, the settings tree and the message controller are shared beyond one test, so
// whatever SetUp puts into them TearDown takes out again.
struct SettingsPage : ::testing::Test {
    void SetUp() override
    {
        // The manager found here is remembered and unhooked, not thrown away: TearDown installs
        // the same pointer again, so later tests find what was there before.
        previous = TQCAbsManager::AccessInstance(0);
        if (previous)
            TQCAbsManager::AccessInstance(2);
        gNext = new QueueManager;
        TQCAbsManager::AccessInstance(1, &MakeManager);
        map = std::make_unique<TB8DemoMap>(kData, mpNZTM);
        // The queue belongs to the map, so it can be handed over only now. It has to be there
        // before a test attaches a tree, which reads its root through the manager.
        gNext->Queue = map->GetQueue();
        // One setting of our own: the test does not depend on the built trees.
        TB8SettingTree* settings = TB8ControlerSettings::Instance()->Tree(TB8ControlerSettings::tSettings);
        // The node goes in at 0, where the tests reach it by the path {0, 0}. As release() ends
        // the unique_ptr's ownership, the raw pointer is kept for TearDown to delete.
        auto option = NewItem<TB8SettingNode>(nullptr, -1, "Show scale bar");
        option->SetSettingType(stCheck);
        setting = option.get();
        settings->InsertChild(option.release(), 0, true);
        // Registered under the fixture's address, which is also the key for removal. The lambda
        // writes to a member, so it must be gone before the fixture is.
        TB8ControlerMsg::Instance()->AddItemHandler(this, {msgShowLayerRecord}, [this](void*, void* item, int32_t v) {
            records.emplace_back(item, v);
        });
    }
    void TearDown() override
    {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        delete setting;
        map.reset();
        TQCAbsManager::ReleaseInstance();
        if (previous) {
            static TQCAbsManager* keep;
            // The lambda has no captures and so can reach only a static. It is assigned in a
            // separate statement because a static's initializer would run just once, leaving later
            // tests with the first pointer.
            keep = previous;
            TQCAbsManager::AccessInstance(1, [] { return keep; });
        }
    }
    // Walks by index: {1, 0, 0} takes root 1, expands it, takes child 0, expands that and takes
    // its child 0. Parents are expanded before their children are asked for, while the node
    // returned is not expanded by the walk. The path must not be empty; a missing node on the way
    // ends the walk with null.
    TB8TreeNode* Node(TB8Treeview& view, std::vector<int> path)
    {
        TB8TreeNode* node = view.RootNode(path[0]);
        for (size_t i = 1; i < path.size() && node; ++i) {
            view.SetExpanded(node, true);
            node = view.Child(node, path[i]);
        }
        return node;
    }

    TQCAbsManager* previous = nullptr;
    TB8SettingNode* setting = nullptr;
    std::unique_ptr<TB8DemoMap> map;
    std::vector<std::pair<void*, int>> records;
};

TEST_F(SettingsPage, ShowFlagsAndWhatCanBeEdited)
{
    TB8Treeview view;
    TB8VTVManagerSettings tree(&view);
    tree.AttachTree();
    ASSERT_EQ(view.RootNodeCount(), 2);
    EXPECT_EQ(Node(view, {0})->Data.Item, TB8ControlerSettings::Instance()->Tree(TB8ControlerSettings::tSettings));
    TB8TreeNode* queue = Node(view, {1});
    ASSERT_EQ(queue->Data.Item, map->GetQueue());
    // This has to be asked before the next line, since walking to {1, 0} expands the queue.
    EXPECT_FALSE(view.IsExpanded(queue));
    TB8TreeNode* folder = Node(view, {1, 0});
    ASSERT_EQ(folder->CheckType, ctCheckBox);
    EXPECT_TRUE(folder->Checked);
    const int layers = view.ChildCount(folder);
    ASSERT_GE(layers, 2);
    TB8TreeNode* layer = view.Child(folder, 1);
    auto* element = dynamic_cast<TQCBaseRenderElement*>(layer->Data.Item);
    ASSERT_TRUE(element);
    EXPECT_EQ(layer->CheckType, ctCheckBox);

    // Unchecking the folder leaves its layers' flags and checks.
    view.SetCheckState(folder, false);
    // The view's check and the element's show flag are separate states. NodeChecked is the call
    // that carries the check to the element, so the test makes both calls.
    tree.NodeChecked(folder, folder->Data, false);
    EXPECT_FALSE(static_cast<TQCBaseRenderElementFolder*>(folder->Data.Item)->GetShow());
    for (int i = 0; i < view.ChildCount(folder); ++i) {
        EXPECT_TRUE(view.Child(folder, i)->Checked);
        EXPECT_TRUE(static_cast<TQCBaseRenderElement*>(view.Child(folder, i)->Data.Item)->GetShow());
    }
    // The folder is already hidden here, yet the layer still takes its own flag.
    tree.NodeChecked(layer, layer->Data, false);
    EXPECT_FALSE(element->GetShow());

    struct Row {
        TB8TreeNode* Node;
        bool Allowed;
    };
    // One flag serves three questions because renaming, deleting and dragging go together: the
    // queue root and the setting refuse them, the folder and the layer allow them.
    for (const Row& row : {Row{queue, false}, Row{folder, true}, Row{layer, true}, Row{Node(view, {0, 0}), false}}) {
        EXPECT_EQ(tree.CanEditNode(row.Node, row.Node->Data), row.Allowed);
        EXPECT_EQ(tree.CanDeleteNode(row.Node->Data), row.Allowed);
        EXPECT_EQ(tree.CanDragNode(row.Node->Data), row.Allowed);
    }

    // A map module's vector layer shows no children; other items count theirs.
    auto proxy = NewItem<TDMOLayerProxy>(nullptr, -1, "Roads");
    // The proxy gets a real child, so the count of 0 below comes from the manager's rule for such
    // layers and not from an empty item.
    proxy->AdoptChild(NewItem<TDMOLayerProxy>(nullptr, -1, "Cell"));
    TB8VTVNodeData data;
    data.Item = proxy.get();
    data.Flags = nfItem;
    EXPECT_EQ(tree.GetNodeChildCount(data), 0);
    data.Item = folder->Data.Item;
    EXPECT_EQ(tree.GetNodeChildCount(data), layers);
}

TEST_F(SettingsPage, CommandsPerItem)
{
    TB8Treeview view;
    TB8VTVManagerSettings tree(&view);
    std::vector<std::unique_ptr<QAction>> made;
    // The made action bears the requested id as its text, so a menu can be compared by ids. The
    // vector holds pointers, so its growth does not move actions already handed out.
    tree.FindAction = [&made](const std::string& id) {
        made.push_back(std::make_unique<QAction>(QString::fromStdString(id)));
        return made.back().get();
    };
    tree.AttachTree();
    // The action table's Copy and Paste.
    const auto previousLookup = TB8VTVActionList::ActionLookup();
    // The lookup is a static hook and this lambda refers to a local vector, so the saved one must
    // be put back before the test returns.
    TB8VTVActionList::ActionLookup() = [&made](const std::string& caption) {
        made.push_back(std::make_unique<QAction>(QString::fromStdString(caption)));
        return made.back().get();
    };
    // Turns a menu into a list of texts with "-" for separators. A false answer from BuildActions
    // gives an empty list, as does a menu without entries; a null node is passed on with null
    // data.
    auto captions = [&](TB8TreeNode* node) {
        TB8VTVActionList list;
        list.Purpose = TB8VTVActionList::puPopupMenu;
        std::vector<std::string> out;
        if (tree.BuildActions(list, node, node ? &node->Data : nullptr))
            for (int i = 0; i < list.Count(); ++i)
                out.push_back(list.Items(i).Kind == vakSeparator ? "-" : list.Items(i).Action->text().toStdString());
        return out;
    };
    EXPECT_EQ(captions(Node(view, {1})), (std::vector<std::string>{"LayersAddFolder", "-", "LayersFolderWizard"}));
    EXPECT_EQ(captions(Node(view, {1, 0})),
              (std::vector<std::string>{"LayersAddFolder", "LayersAddSHPLayer", "LayersAddCMILayer", "-",
                                        "LayersFolderWizard", "-", "LayersDeleteFolder", "-", "Copy", "Paste"}));
    EXPECT_EQ(captions(Node(view, {1, 0, 0})),
              (std::vector<std::string>{"LayersProperties", "-", "LayersDeleteLayer", "-", "Copy"}));
    EXPECT_TRUE(captions(Node(view, {0, 0})).empty());
    EXPECT_TRUE(captions(nullptr).empty());
    TB8VTVActionList::ActionLookup() = previousLookup;
}

TEST_F(SettingsPage, SelectionPostsShapefileLayersAndDrivesTheStylePanel)
{
    // The page knows the cadastral class by its type index alone, so the fake can stand in for it.
    // The hook is static and is reset at the end of the test.
    TB8SidebarPageSettings::CadastralElementClass() = std::type_index(typeid(FakeCadastral));
    auto* folder = static_cast<TQC*>(map->GetQueue()->GetChild(0));
    // A result of 0 or more from AdoptChild means the folder took the item, which is then its last
    // child. Both layers are added before the page attaches, so the tree is built with them.
    auto* shp = static_cast<TB8RenderElementSHPVectorLayer*>(
        folder->AdoptChild(NewItem<TB8RenderElementSHPVectorLayer>(nullptr, -1, "Tracks")) >= 0
            ? folder->GetChild(folder->GetChildCount() - 1)
            : nullptr);
    folder->AdoptChild(NewItem<FakeCadastral>(nullptr, -1, "Parcels"));
    QWidget host;
    host.resize(265, 700);
    // A QPointer turns null when its widget is deleted. The host outlives the inner block, so a
    // null afterwards shows that the page freed the bar and not the host.
    QPointer<QWidget> barWidget;
    {
        TB8SidebarPageSettings page(nullptr);
        EXPECT_EQ(page.GetCaption(), "&5 Settings / Map Layers");
        EXPECT_EQ(page.GetImageIndex(), 4);
        page.AttachTo(&host);
        ASSERT_EQ(page.GetTreeManager(), page.SettingsTree.get());
        EXPECT_EQ(page.PropertiesPanel()->height(), 200);
        ASSERT_TRUE(page.ActionBar());
        EXPECT_EQ(page.SettingsTree->ActionBar, page.ActionBar());
        EXPECT_EQ(page.ActionBar()->Widget()->height(), 34);
        EXPECT_EQ(page.ActionBar()->ExtraImageOffset, 20);
        barWidget = page.ActionBar()->Widget();
        TB8Treeview& view = *page.SettingsTree->Tree();
        TB8TreeNode* folderNode = Node(view, {1, 0});
        const int n = view.ChildCount(folderNode);
        // The two adopted layers come last, in the order they were added: Tracks at n - 2 and
        // Parcels at n - 1.
        TB8TreeNode* shpNode = view.Child(folderNode, n - 2);
        TB8TreeNode* cadastralNode = view.Child(folderNode, n - 1);
        TB8TreeNode* demoLayer = view.Child(folderNode, 0);
        ASSERT_EQ(shpNode->Data.Item, shp);
        view.SelectNode(shpNode);
        // The demo layer in between makes the second choice of the shapefile layer a real change
        // of selection. Two records for three selections show that the demo layer posts none.
        view.SelectNode(demoLayer);
        view.SelectNode(shpNode);
        EXPECT_EQ(records, (std::vector<std::pair<void*, int>>{{shp, -1}, {shp, -1}}));
        EXPECT_EQ(page.Properties->Element(), shp);
        view.SelectNode(Node(view, {0, 0})); // a setting node clears the panel
        EXPECT_EQ(page.Properties->Element(), nullptr);
        view.SelectNode(cadastralNode);
        ASSERT_TRUE(page.Properties->View());
        QPushButton* button = page.Properties->View()->PropertiesButton();
        ASSERT_TRUE(button);
        // The host is never shown, so isVisible() would be false for any button in it. isHidden()
        // tells whether the button itself was hidden.
        EXPECT_FALSE(button->isHidden());
        EXPECT_EQ(button->text(), "Properties...");
        page.Detach();
    }
    // The page frees its bar (and so the bar's widget) with itself.
    EXPECT_TRUE(barWidget.isNull());
    TB8SidebarPageSettings::CadastralElementClass().reset();
}

// Dark pixels in the first columns of a row: the check box's frame and, when
// checked, its mark.
int DarkInCheckArea(const QImage& image, const QRect& row)
{
    // The columns are clamped to the image, but the rows are not, so the row's rectangle must lie
    // within the image's height. A pixel counts as dark below grey 110 on the scale of 0 to 255.
    int n = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = std::max(0, row.left()); x < std::min(image.width(), row.left() + 22); ++x)
            n += qGray(image.pixel(x, y)) < 110;
    return n;
}

TEST_F(SettingsPage, GrabOfThePageWithTheDemoLayers)
{
    QWidget host;
    host.resize(265, 640);
    TB8SidebarPageSettings page(nullptr);
    page.AttachTo(&host);
    TB8Treeview& view = *page.SettingsTree->Tree();
    TB8TreeNode* folderNode = Node(view, {1, 0});
    const int n = view.ChildCount(folderNode);
    // Three rows have fixed parts below: row 0 is selected, row 1 is hidden and row 2 is the
    // pattern for the rows after it.
    ASSERT_GE(n, 3);
    // The second layer hidden: its box is the only one left empty.
    TB8TreeNode* hidden = view.Child(folderNode, 1);
    // Toggled through the view and not by calling the manager, so the check of GetShow also covers
    // the way from the box to the element.
    view.ToggleCheck(hidden);
    ASSERT_FALSE(static_cast<TQCBaseRenderElement*>(hidden->Data.Item)->GetShow());
    view.SelectNode(view.Child(folderNode, 0));
    host.show();
    // Lets the pending show and layout events run, so that the grab and the row rectangles come
    // from the finished layout.
    QApplication::processEvents();
    // In this format a pixel reads back as opaque, so it can be compared directly with a qRgb
    // value.
    QImage image = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(QStringLiteral(BRAKON_BINARY_DIR "/settings_page.png"));
    // Row rectangles are relative to the viewport while the image starts at the host's corner;
    // this offset joins the two.
    const QPoint offset = view.viewport()->mapTo(&host, QPoint(0, 0));
    std::vector<int> dark;
    for (int i = 0; i < n; ++i) {
        QRect row = view.visualRect(view.Model()->IndexOf(view.Child(folderNode, i))).translated(offset);
        ASSERT_TRUE(row.isValid());
        dark.push_back(DarkInCheckArea(image, row));
    }
    // Row 0 is selected (its colours differ); the others look alike.
    for (int i = 0; i < n; ++i)
        if (i != 1) {
            // The margin keeps a few stray pixels from passing as a mark: if the empty box has 40
            // dark pixels, a checked one needs at least 46.
            EXPECT_GT(dark[i], dark[1] + 5) << "row " << i; // a mark where shown
            if (i > 2) {
                EXPECT_NEAR(dark[i], dark[2], 3) << "row " << i;
            }
        }
    // The tree colour fills the page's background and the panel shows the
    // selected layer's pickers.
    const TColor c = TB8ControlerSettings::Instance()->TreeviewColor;
    // The tree colour keeps red in its lowest byte: 0x00F0E0D0 gives red 0xD0, green 0xE0 and blue
    // 0xF0.
    const QRgb base = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    // Three pixels in from the bottom right corner, away from the captions: in a viewport of 200
    // by 300 this is (197, 297).
    const QPoint blank = view.viewport()->mapTo(&host, QPoint(view.viewport()->width() - 3, view.viewport()->height() - 3));
    EXPECT_EQ(image.pixel(blank), base);
    EXPECT_EQ(page.Properties->Element(), view.Child(folderNode, 0)->Data.Item);
    page.Detach();
}

} // namespace

TEST(SettingsPageDialogs, TheStylePanelAsksThroughTheProgramsDialogs)
{
    // The swatches' colour dialog and the text size's messages need them.
    ScopedAppDialogs app;
    // Stops the test at once, because without these dialogs the comparison below would have
    // nothing to compare with.
    ASSERT_NE(app.Dialogs(), nullptr) << "another application controller is installed";
    {
        QWidget host;
        TB8SidebarPageSettings page(nullptr);
        // Builds the controls without attaching a tree; the panel and its view must exist after
        // this step alone.
        page.BuildControls(&host);
        ASSERT_NE(page.Properties->View(), nullptr);
        EXPECT_EQ(page.Properties->View()->DialogService(), app.Dialogs());
        page.Detach();
    }
}
