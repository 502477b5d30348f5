// Grabs of a page with every kind of node and of the collapsed pane,
// written next to the test program for a person to look at; the pixels
// that matter are checked here.
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "foundation/objects/B8QCSettingsTree.h"
#include "shell/sidebar/B8NavBar.h"
#include "shell/sidebar/B8VTVManagerBase.h"
#include "shell/sidebar/tests/support/SidebarItems.h"
#include "shell/widgets/QSActionbar.h"

namespace {

// Feeds the tree its root nodes from a vector, with a node's Index picking its item. The pointers
// are borrowed, so the items have to outlive the manager.
struct GrabManager : TB8VTVManagerBase {
    GrabManager(TB8Treeview* tree, std::vector<TQCItem*> roots) : TB8VTVManagerBase(tree), Roots(std::move(roots)) {}
    std::vector<TQCItem*> Roots;
    int GetRootNodeCount() override { return static_cast<int>(Roots.size()); }
    void InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data) override { data.Item = Roots[node->Index]; }
};

// Counts the pixels whose red, green and blue each lie within tolerance of the wanted colour; a
// tolerance of 0 asks for an exact match. Alpha is ignored.
int CountNear(const QImage& image, QRgb colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
                 std::abs(qBlue(p) - qBlue(colour)) <= tolerance;
        }
    return n;
}

// The two root items are declared before the page and the manager, so they are destroyed last and
// the raw pointers in the manager stay valid.
TEST(SidebarGrabTest, PageWithEveryNodeKindAndTheCollapsedPane)
{
    auto settings = NewItem<TB8SettingTree>(nullptr, -1, "Map Browsing");
    auto* folder = AddItem<TB8SettingFolder>(settings.get(), "Options");
    auto* check = AddItem<TB8SettingNode>(folder, "Show scale bar");
    check->SetSettingType(stCheck);
    check->SetBoolValue(true);
    for (int i = 0; i < 2; ++i) {
        auto* radio = AddItem<TB8SettingNode>(folder, i ? "Metres" : "Feet");
        radio->SetSettingType(stRadio);
        radio->SetBoolValue(i == 1);
    }
    auto* colour = AddItem<TB8SettingNode>(folder, "Grid colour");
    colour->SetSettingType(stColor);
    // Red sits in the lowest byte here, the reverse of QRgb, so this value is the one counted as
    // qRgb(255, 0, 0) below.
    colour->SetIntValue(0x0000FF); // red
    auto* button = AddItem<TB8SettingNode>(folder, "Font...");
    button->SetSettingType(stButton);
    auto data = NewItem<TSbRoot>(nullptr, -1, "My Data");
    auto* leaf = AddItem<TSbLeaf>(data.get(), "Tracks");
    leaf->Info = "(12 objects)";

    QWidget page;
    page.resize(265, 300);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* tree = new TB8Treeview(&page);
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Base, QColor(0xFF, 0xFB, 0xF0)); // 0xF0FBFF
    tree->setPalette(palette);
    layout->addWidget(tree);
    TQSActionbar* bar = CreateActionBar(&page, nullptr);
    layout->addWidget(bar->Widget());
    GrabManager manager(tree, {settings.get(), data.get()});
    manager.SetInfoTextColor(0xC0C0C0);
    manager.AttachTree();
    // Both roots' contents must be open before the grab: the swatch is a row under the folder and
    // the info text a row under "My Data".
    manager.ShowItem(folder, siExpand, -1);
    manager.ShowItem(data.get(), siExpand, -1);
    page.show();
    // Lets the pending layout and paint events run, so the grab sees the page at its final layout.
    QApplication::processEvents();
    QImage image = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(QStringLiteral(BRAKON_BINARY_DIR "/sidebar_page.png"));
    EXPECT_GT(CountNear(image, qRgb(255, 0, 0), 0), 60);  // the swatch, 12 x 12 or more
    // Tolerance 40 around 192 accepts 152 to 232 per channel. That takes in blended glyph edges,
    // but not the background, whose red is 255 and lowest channel 240.
    EXPECT_GT(CountNear(image, qRgb(0xC0, 0xC0, 0xC0), 40), 10); // the info text
    EXPECT_GT(CountNear(image, qRgb(0xFF, 0xFB, 0xF0), 0), 1000); // the background
    delete bar;

    TB8NavBar pane;
    pane.resize(265, 400);
    for (const char* caption : {"&1 Search / Map Styles / Options", "&2 My Data / Linked Data", "&3 Online Map"})
        pane.AddGroup(caption, -1, false, 0);
    pane.show();
    QApplication::processEvents();
    pane.grab().save(QStringLiteral(BRAKON_BINARY_DIR "/sidebar_pane.png"));
    pane.SetCollapsed(true);
    // The collapse has to reach the layout before the grab, since the check below compares the
    // grabbed width.
    QApplication::processEvents();
    QImage strip = pane.grab().toImage();
    strip.save(QStringLiteral(BRAKON_BINARY_DIR "/sidebar_pane_collapsed.png"));
    EXPECT_EQ(strip.width(), TB8NavBar::kStripWidth);
}

} // namespace
