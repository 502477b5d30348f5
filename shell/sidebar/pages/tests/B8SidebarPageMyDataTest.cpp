// The My Data page: its layout, its caption, the panel following the tree's
// selection, and a grab with shapes, texts and icons written next to the
// test program ("my_data_page.png"; run under Xvfb with QT_QPA_PLATFORM=xcb
// for the screen's own rendering), checked at computed places.
#include "shell/sidebar/pages/B8SidebarPageMyData.h"

#include <QApplication>
#include <QImage>
#include <QStackedWidget>
#include <QTabBar>

#include <gtest/gtest.h>

#include <map>

#include "display/view/B8ControlerEditing.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/properties/B8GuiUMOPropertiesView.h"
#include "shell/sidebar/pages/tests/support/AppDialogs.h"
#include "shell/widgets/QSActionbar.h"
#include "shell/sidebar/tests/support/SidebarTrees.h"

using testsupport::MOBlockBuilder;

using testsupport::Add;
using testsupport::SetBlock;

namespace {

// The most frequent fully opaque colour of an image cell.
QRgb DominantColour(const platform::TBitmap32& cell)
{
    std::map<QRgb, int> counts;
    // Conversion to plain ARGB32 gives a known, unpremultiplied layout, so the alpha test and the
    // colour keys mean the same for every source format.
    const QImage image = cell.Image().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                ++counts[image.pixel(x, y) | 0xFF000000];
    QRgb best = 0;
    int most = 0;
    // The map runs in ascending colour order and a later entry has to be strictly more frequent to
    // win, so a tie goes to the lowest value. A cell without an opaque pixel yields 0, which
    // CountIn would then look for as black.
    for (auto [c, n] : counts)
        if (n > most)
            best = c, most = n;
    return best;
}

// Counts the pixels of r whose red, green and blue each lie within tolerance of the colour; alpha
// is ignored. A tolerance of 24 around 0xC0 (192) accepts 168 to 216 per channel, and 0 demands an
// exact match.
int CountIn(const QImage& image, const QRect& r, QRgb colour, int tolerance)
{
    int n = 0;
    // QRect's bottom and right are inclusive, hence the <= here. Clamping to the image lets a
    // rectangle reach past the edge without reading outside it.
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                 std::abs(qBlue(p) - qBlue(colour)) <= tolerance;
        }
    return n;
}

// Fixture with a page built on a 265 by 700 host and five data roots that the fixture itself owns.
// The tests rely on the order in which SetUp adds layers and objects, because rows are addressed
// by index.
struct MyDataPage : ::testing::Test {
    void SetUp() override
    {
        ProductProjection()->CurrentProjection = mpNZTM;
        // The finder is set before LoadImages is called and maps a bare file name into the source
        // tree's data/GUI folder.
        images.FindFile = [](const std::string& name) {
            return std::string(BRAKON_SOURCE_DIR) + "/data/GUI/" + name;
        };
        images.LoadImages();
        // The factory supplies the action controller that the layout test reads back through
        // AccessInstance(0). It is installed into this fixture's controler, so TearDown has to
        // release it before that member goes away.
        TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<TB8ControlerAction>(); })
            ->Install(controler, controler.Actions());

        // Coordinates are in decimetres, so the polygon that starts here measures 500 by 400
        // units, or 50 m by 40 m.
        const TPoint at{17500000, 55000000};
        user = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
        icons = NewItem<TB8UserIconRoot>(nullptr, -1, "Icons");
        gps = NewItem<TB8GpsQMORoot>(nullptr, -1, "GPS Data");
        links = NewItem<TB8LinkQMORoot>(nullptr, -1, "Linked Data");
        servers = NewItem<TB8DataServerQMORoot>(nullptr, -1, "Data Servers");
        auto* folder = Add<TB8UserQMOFolder>(user.get(), "Tramping");
        shapes = Add<TB8UserQMO>(folder, "Huts and tracks");
        // The order fixes the zero-based object indexes used below: 0 the polygon, 1 the polyline,
        // 2 the polypoint.
        SetBlock(shapes, MOBlockBuilder()
                             .Points(mokPolygon, {at, {at.X + 500, at.Y}, {at.X + 500, at.Y + 400}, {at.X, at.Y + 400}})
                             .Points(mokPolyline, {at, {at.X + 3000, at.Y + 100}})
                             .Points(mokPolypoint, {at, {at.X + 10, at.Y}, {at.X + 20, at.Y}})
                             .Build());
        shapes->SetProjection(mpNZTM, false);
        auto* texts = Add<TB8UserTextQMO>(folder, "Labels");
        SetBlock(texts, MOBlockBuilder().TextPoint(at, "Hut").StretchedText({at.X + 900, at.Y}, "Big Bay", 300).Build());
        texts->SetProjection(mpNZTM, false);
        auto* pins = Add<TB8UserIcon>(Add<TB8UserIconFolder>(icons.get(), "Camps"), "Camp sites");
        SetBlock(pins, MOBlockBuilder().TextPoint(at, "Camp", 7).Build());
        pins->SetProjection(mpNZTM, false);

        host.resize(265, 700);
        page = std::make_unique<TB8SidebarPageMyData>(nullptr);
        page->Module = &images;
        page->BuildControls(&host);
        // The index is not checked against the array, so the root count set below must not exceed
        // the five entries here. Their order is also the order of the top-level rows.
        page->UserTree->RootSource = [this](int i) -> TQCItem* {
            TQCItem* roots[] = {user.get(), icons.get(), gps.get(), links.get(), servers.get()};
            return roots[i];
        };
        page->UserTree->Dialogs = nullptr;
        // Going through zero drops whatever root nodes exist already, so that the five are made
        // again from the RootSource just assigned.
        page->TreeView()->SetRootNodeCount(0);
        page->TreeView()->SetRootNodeCount(5);
        page->TreeView()->ReinitChildren(nullptr);
    }
    void TearDown() override
    {
        // The page must go first. Members are destroyed in reverse order of declaration, so
        // without this reset the roots, declared after the page, would be deleted while it still
        // refers to them.
        page.reset();
        TB8ControlerActionBase::ReleaseInstance();
        TB8ControlerMainMapInteractor::ReleaseInstance();
        TB8ControlerEditing::ReleaseInstance();
    }

    TB8DefDataModule images;
    TQActionControler controler;
    QWidget host;
    std::unique_ptr<TB8SidebarPageMyData> page;
    std::unique_ptr<TB8UserQMORoot> user;
    std::unique_ptr<TB8UserIconRoot> icons;
    std::unique_ptr<TB8GpsQMORoot> gps;
    std::unique_ptr<TB8LinkQMORoot> links;
    std::unique_ptr<TB8DataServerQMORoot> servers;
    // Borrowed pointer to the "Huts and tracks" layer inside the user tree; SetUp assigns it for
    // each test.
    TB8UserQMO* shapes = nullptr;
};

} // namespace

TEST_F(MyDataPage, CaptionImageAndLayout)
{
    EXPECT_EQ(page->GetCaption(), "&2 My Data / Linked Data");
    EXPECT_EQ(page->GetImageIndex(), 1);
    EXPECT_EQ(page->GetTreeManager(), page->UserTree.get());
    // Sizes and positions are final only after the host has been shown and its pending layout
    // events have run, so the geometry is read after this.
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(page->ModeBar()->Widget()->height(), 50);
    EXPECT_EQ(page->ModeBar()->ButtonWidth, 60);
    EXPECT_EQ(page->Panel()->height(), 244);
    EXPECT_EQ(page->Panel()->y(), 700 - 244);
    EXPECT_EQ(page->PanelBar()->Widget()->height(), 34);
    EXPECT_EQ(page->Tabs()->height(), 22);
    EXPECT_EQ(page->TreeView()->y(), 50);
    // The tree takes what the mode bar and the panel leave over: 700 - 50 - 244 = 406.
    EXPECT_EQ(page->TreeView()->height(), 700 - 50 - 244);
    // Every map mode but the first.
    const auto& modes = TB8ControlerActionBase::AccessInstance(0)->MapModeActions();
    // An empty list would make the count expected below -1, so the test stops here instead.
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(page->ModeBar()->Items().Count(), static_cast<int>(modes.size()) - 1);
    EXPECT_EQ(page->UserTree->ActionBar, page->PanelBar());
}

TEST_F(MyDataPage, SelectionFeedsThePanelAndItsBar)
{
    host.show();
    page->UserTree->ShowItem(shapes, siExpand, 1);
    QApplication::processEvents();
    EXPECT_EQ(page->Properties->Target(), shapes);
    // ShowItem takes a zero-based object index while the panel counts from 1, so index 1, the
    // polyline, arrives as 2. The layer itself is -1 on both sides, as checked further down.
    EXPECT_EQ(page->Properties->ObjectIndex(), 2);
    EXPECT_GT(page->PanelBar()->Items().Count(), 0); // the polyline's commands
    page->UserTree->ShowItem(shapes, 0, -1);
    EXPECT_EQ(page->Properties->Target(), shapes);
    EXPECT_EQ(page->Properties->ObjectIndex(), -1);
    page->Detach();
}

// Expands the layers so that their object rows are on screen, grabs the host once, and then looks
// for colours at places computed from the tree's own geometry.
TEST_F(MyDataPage, GrabWithShapesTextsAndIcons)
{
    TB8VTVManagerUserData& m = *page->UserTree;
    m.ShowItem(shapes, siExpand, -1);
    m.ShowItem(static_cast<TQCItem*>(shapes->GetParent()->GetChild(1)), siExpand, -1);
    m.ShowItem(icons->GetChild(0), siExpand, -1);
    m.ShowItem(static_cast<TQC*>(icons->GetChild(0))->GetChild(0), siExpand, -1);
    // This call comes last because the latest ShowItem decides the selection, and with it what the
    // panel draws.
    m.ShowItem(shapes, 0, -1); // the layer's style in the panel
    host.show();
    QApplication::processEvents();
    // RGB32 pixels read back with alpha 0xFF, as qRgb values do, so the two can be compared
    // directly.
    QImage image = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(QStringLiteral(BRAKON_BINARY_DIR "/my_data_page.png"));
    const QRgb treeColour = qRgb(0xFF, 0xFB, 0xF0); // 0xF0FBFF
    TB8Treeview* tree = page->TreeView();
    // visualRect answers in viewport coordinates; this offset moves them into the grabbed image.
    const QPoint origin = tree->viewport()->mapTo(&host, QPoint(0, 0));
    // Below the last row the tree shows its own colour.
    EXPECT_EQ(image.pixel(origin.x() + 200, 700 - 244 - 4), treeColour);
    // Each object row: the info text in its colour and the kind's image.
    struct Row {
        // The index is the object's zero-based place in its layer. The image is a position in
        // QCImages and also labels the failure messages.
        TQCItem* layer;
        int index;
        int image;
    } rows[] = {
        {shapes, 0, 117},
        {shapes, 1, 118},
        {shapes, 2, 119},
        {shapes->GetParent()->GetChild(1), 0, 122},
        {shapes->GetParent()->GetChild(1), 1, 121},
        {static_cast<TQC*>(icons->GetChild(0))->GetChild(0), 0, 120},
    };
    for (const Row& r : rows) {
        TB8TreeNode* layerNode = m.FindNodeOfItem(r.layer);
        ASSERT_NE(layerNode, nullptr);
        TB8TreeNode* node = tree->Child(layerNode, r.index);
        ASSERT_NE(node, nullptr);
        QRect rect = tree->visualRect(tree->Model()->IndexOf(node)).translated(origin);
        // Stretched to the viewport's right edge so that the info text beside the caption is
        // counted too; the -1 is there because QRect's right is inclusive.
        rect.setRight(tree->viewport()->width() - 1 + origin.x());
        ASSERT_GT(rect.height(), 0) << r.image;
        // The tolerance admits the blended edge pixels of smoothed text.
        EXPECT_GT(CountIn(image, rect, qRgb(0xC0, 0xC0, 0xC0), 24), 4) << r.image;
        const platform::TBitmap32* cell = images.QCImages.Image(r.image);
        ASSERT_NE(cell, nullptr) << r.image;
        const QRect iconArea(rect.left(), rect.top(), 40, rect.height());
        EXPECT_GE(CountIn(image, iconArea, DominantColour(*cell), 0), 3) << r.image;
    }
    // The panel below shows something other than a blank area.
    const QRect panel(0, 700 - 244 + 34, 265, 244 - 34 - 22);
    // The reference pixel at y 670 lies inside that area. A blank panel would match it at all 265
    // * 188 = 49820 pixels, so one differing pixel is enough to pass.
    EXPECT_LT(CountIn(image, panel, image.pixel(2, 700 - 30), 0), panel.width() * panel.height());
}

TEST(MyDataPageDialogs, ThePanelAsksThroughTheProgramsDialogs)
{
    // The colour dialog of the pickers' swatches, the questions before a
    // folder's styles change, and the file links all need them.
    ScopedAppDialogs app;
    ASSERT_NE(app.Dialogs(), nullptr) << "another application controller is installed";
    {
        // The inner scope destroys the page and its host before the dialogs of app go away.
        QWidget host;
        TB8SidebarPageMyData page(nullptr);
        page.BuildControls(&host);
        ASSERT_NE(page.Properties->View(), nullptr);
        EXPECT_EQ(page.Properties->View()->DialogService(), app.Dialogs());
        page.Properties->AddFileLink();
        EXPECT_EQ(app.Dialogs()->Asked, std::vector<std::string>{"New File Link"});
        page.Detach();
    }
}
