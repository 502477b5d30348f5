/*
 * Pins down the property set of the cadastral render element and the ways its values are read,
 * changed and stored. The first tests use the element alone for defaults, rounding and a pack and
 * unpack cycle, then create it inside a render queue through class index 11. Later ones change the
 * values through the label interface, the settings dialog and the sidebar page, and read them back
 * by property index to show that these routes reach the same properties. The last test swaps the
 * process-wide data manager for its own and has to put the former one back before it ends.
 */
#include "places/cadastral/B8RenderElementDCDB.h"

#include <gtest/gtest.h>

#include "display/render/B8RenderQueue.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QObserver.h"
#include "places/cadastral/B8DcdbPainter.h"
#include "places/cadastral/tests/support/ParcelModule.h"
#include "foundation/app/QCAbsManager.h"
#include "shell/properties/B8GuiRQPropertiesView.h"
#include "shell/sidebar/pages/B8SidebarPageSettings.h"
#include "shell/sidebar/B8Treeview.h"
#include "shell/widgets/QSActionbar.h"

#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <typeindex>

namespace {
}

TEST(ParcelElement, PropertiesByTheTable)
{
    // The expected numbers are written out by hand, so moving, inserting or retagging a property
    // fails here. The rows cover indexes 9 to 24, and the count of 25 catches a property added at
    // the end.
    const TQCItemClass& cls = TB8RenderElementDCDB::StaticClass();
    EXPECT_EQ(cls.GetClassCode(), 21253);
    EXPECT_EQ(cls.GetPropertyCount(), 25);
    const struct {
        int Index;
        const char* Tag;
        const char* Name;
        uint8_t Kind, Sub;
        long double Default; // booleans 0/1
    } rows[] = {
        {9, "SLPI", "Show Large Parcel Info", ptBoolean, pstYesNo, 1},
        {10, "SSPI", "Show Small Parcel Info", ptBoolean, pstYesNo, 1},
        {11, "FNTC", "Font Color", ptNumber, pstColor, 0},
        {12, "FNTN", "Font Name", ptString, pstFont, 0},
        {13, "MFS", "Maximum Font Size", ptNumber, pstInt16, 10},
        {14, "TXTS", "Text Border Spacing", ptNumber, pstInt16, 10},
        {15, "RTFT", "Reduce to Fit Text", ptBoolean, pstYesNo, 1},
        {16, "UTP", "Use Text Placeholder", ptBoolean, pstYesNo, 1},
        {17, "TPS", "Text Placeholder Size", ptNumber, pstInt16, 4},
        {18, "TPC", "Text Placeholder Color", ptNumber, pstColor, 255},
        {19, "SVI", "Show Vector Info", ptBoolean, pstYesNo, 1},
        {20, "SVA", "Show Vector Angle", ptBoolean, pstYesNo, 1},
        {21, "BIFC", "Border Info Font Color", ptNumber, pstColor, 0x808080},
        {22, "BIFS", "Border Info Font Size", ptNumber, pstInt8, 8},
        {23, "FSF", "Field Show Flags", ptNumber, pstInt32, 1197},
        {24, "SEO", "Show Encumbrancee Overlay", ptBoolean, pstYesNo, 1},
    };
    auto e = NewItem<TB8RenderElementDCDB>(nullptr, -1, "P");
    EXPECT_FALSE(e->GetQuickDraw());
    EXPECT_EQ(e->GetElementKind(), 10);
    // The default font name is text and is checked here; the 0 in row 12 is a filler that the loop
    // never compares.
    EXPECT_EQ(e->GetPropertyString(12), "Arial");
    for (const auto& r : rows) {
        // GetPropertyType returns the kind and hands back the sub-kind through this argument, so
        // sub is compared only after that call.
        uint8_t sub = 0;
        EXPECT_EQ(cls.GetPropertyTag(r.Index), r.Tag);
        EXPECT_EQ(cls.GetPropertyName(r.Index), r.Name) << r.Tag;
        EXPECT_EQ(cls.GetPropertyType(r.Index, sub), r.Kind) << r.Tag;
        EXPECT_EQ(sub, r.Sub) << r.Tag;
        if (r.Kind == ptBoolean) {
            EXPECT_EQ(e->GetPropertyBoolean(r.Index), r.Default != 0) << r.Tag;
        } else if (r.Kind == ptNumber) {
            EXPECT_EQ(e->GetPropertyNumber(r.Index), r.Default) << r.Tag;
        }
    }
}

TEST(ParcelElement, ValuesRoundAndSurviveTheItemStream)
{
    auto e = NewItem<TB8RenderElementDCDB>(nullptr, -1, "P");
    // Set goes in and Read must come out. Halves go to the even neighbour, 12.5 to 12 and 3.5 to
    // 4, and values beyond the range stop at its limit: 70000 becomes 32767 for an Int16 and 200
    // becomes 127 for an Int8.
    const struct {
        int Index;
        long double Set, Read;
    } numbers[] = {{11, 0x123456, 0x123456}, {13, 12.5, 12}, {14, 3.5, 4},  {17, 70000, 32767},
                   {18, 65280, 65280},       {21, 7, 7},     {22, 200, 127}, {23, 1024, 1024}};
    for (const auto& n : numbers) {
        e->SetPropertyNumber(n.Index, n.Set);
        EXPECT_EQ(e->GetPropertyNumber(n.Index), n.Read) << n.Index;
    }
    // All seven are true by default, so reading false later proves that the value was stored and
    // came through the stream.
    for (int b : {9, 10, 15, 16, 19, 20, 24}) e->SetPropertyBoolean(b, false);
    e->SetPropertyString(12, "Liberation Serif");
    const std::vector<uint8_t> packed = PackItem(e.get(), false, true);
    // Starts with defaults and another name, so the byte comparison at the end would fail if the
    // stream carried a name that unpacking did not restore.
    auto back = NewItem<TB8RenderElementDCDB>(nullptr, -1, "Q");
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
    for (const auto& n : numbers) EXPECT_EQ(back->GetPropertyNumber(n.Index), n.Read) << n.Index;
    for (int b : {9, 10, 15, 16, 19, 20, 24}) EXPECT_FALSE(back->GetPropertyBoolean(b)) << b;
    EXPECT_EQ(back->GetPropertyString(12), "Liberation Serif");
    // Comparing the whole packing also covers packed data that is not read back one by one above.
    EXPECT_EQ(PackItem(back.get(), false, true), packed);
}

TEST(ParcelElement, ASavedQueueMakesTheElementThroughItsSlotAndSavesItAgain)
{
    ASSERT_TRUE(dcdbtest::kParcelElementRegistered);
    EXPECT_EQ(B8RenderElementFactoryClass(11), &TB8RenderElementDCDB::StaticClass());
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");
    // Index 0 makes the folder, and index 11, asked of that folder, makes the element. The casts
    // are asserted because dynamic_cast gives null for another class.
    auto* folder = dynamic_cast<TQC*>(queue->AddChildByClassIndex(0));
    ASSERT_NE(folder, nullptr);
    auto* e = dynamic_cast<TB8RenderElementDCDB*>(folder->AddChildByClassIndex(11));
    ASSERT_NE(e, nullptr);
    // Differs from the default 1197, so an element rebuilt with defaults only would be noticed.
    e->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, 1024);
    const std::vector<uint8_t> packed = PackItem(queue.get(), false, true);
    auto back = NewItem<TB8RenderQueue>(nullptr, -1, "R");
    UnpackItem(back.get(), packed.data(), packed.size(), false, true, nullptr, true);
    ASSERT_EQ(back->GetChildCount(), 1);
    auto* again = dynamic_cast<TB8RenderElementDCDB*>(dynamic_cast<TQC*>(back->GetChild(0))->GetChild(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags), 1024);
    EXPECT_EQ(back->GetUnknownRecordCount(), 0);
    EXPECT_EQ(PackItem(back.get(), false, true), packed);
}

TEST(ParcelElement, LabelSettingsForTheSettingsPage)
{
    auto e = NewItem<TB8RenderElementDCDB>(nullptr, -1, "P");
    // Changes go in through the interface and are checked by property index on the element, so
    // both must work on the same value.
    IB8PropertyInfoLabels& labels = *e;
    EXPECT_EQ(labels.LabelFieldNames().size(), 11u);
    EXPECT_EQ(labels.LabelFieldNames()[1], "Appelation Type");
    EXPECT_EQ(labels.GetVisibleFields(), 1197u);
    labels.SetVisibleFields(1024);
    EXPECT_EQ(e->GetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags), 1024);
    labels.SetLabelFont("Liberation Serif", 0x0000FF, 14);
    EXPECT_EQ(labels.GetLabelFontName(), "Liberation Serif");
    EXPECT_EQ(labels.GetLabelFontColor(), 0x0000FFu);
    EXPECT_EQ(labels.GetLabelFontSize(), 14);
}

TEST(ParcelElement, TheSettingsDialogChangesFieldsAndFont)
{
    EXPECT_TRUE(TB8SidebarPageSettings::CadastralElementClass() == std::type_index(typeid(TB8RenderElementDCDB)));
    auto e = NewItem<TB8RenderElementDCDB>(nullptr, -1, "Parcels");
    int notes = 0;
    TB8RenderElementDCDBInfoDlg dialog;
    dialog.SetTarget(e.get());
    // SetTarget has to come first, since loading reads from the target. The dialog is not shown in
    // this test, so loading is called by hand.
    dialog.LoadFromTarget();
    ASSERT_EQ(dialog.Fields()->count(), 11);
    EXPECT_EQ(dialog.Fields()->item(10)->text().toStdString(), "Area");
    // Row n of the list stands for bit n of the flags. 1197 is 1024 + 128 + 32 + 8 + 4 + 1, so bit
    // 1 is clear and row 1 starts unticked.
    EXPECT_EQ(dialog.Fields()->item(1)->checkState(), Qt::Unchecked);
    dialog.Fields()->item(1)->setCheckState(Qt::Checked);
    // Ticking row 1 adds 2, and 1197 + 2 = 1199 reaches the element at once, without an accept
    // step.
    EXPECT_EQ(e->GetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags), 1199);
    // Takes the place of a font dialog: it gets the element's current font, changes it in place
    // and returns true to accept. The counter is needed because expectations inside a callback
    // that never runs would pass unnoticed.
    dialog.FontChooser = [&](TB8FontChoice& c) {
        ++notes;
        EXPECT_EQ(c.Name, "Arial");
        EXPECT_EQ(c.Size, 10);
        c = {"Liberation Serif", 0x800000, 12};
        return true;
    };
    dialog.FontClicked();
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(e->GetPropertyString(TB8RenderElementDCDB::piFontName), "Liberation Serif");
    EXPECT_EQ(e->GetPropertyNumber(TB8RenderElementDCDB::piFontColor), 0x800000);
    EXPECT_EQ(e->GetPropertyNumber(TB8RenderElementDCDB::piMaxFontSize), 12);
}

TEST(ParcelElement, EachRealChangeNotifiesOnce)
{
    auto e = NewItem<TB8RenderElementDCDB>(nullptr, -1, "P");
    std::vector<TQCChangeFlags> flags;
    // Only its address matters, as the key under which the subscription is made and later removed.
    struct Listener {
    } listener;
    TQObserverManager::Instance()->Subscribe(
        &listener, e.get(),
        TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { flags.push_back(f); }, "log"),
        0xFFFFFFFF, true);
    e->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, 1197); // the default: nothing
    e->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, 1024);
    e->SetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags, 1024.4); // rounds to the same
    // True is the default already, so this adds no notification; the false on the next line does.
    e->SetPropertyBoolean(TB8RenderElementDCDB::piShowLargeParcelInfo, true);
    e->SetPropertyBoolean(TB8RenderElementDCDB::piShowLargeParcelInfo, false);
    e->SetPropertyString(TB8RenderElementDCDB::piFontName, "Arial");
    e->SetPropertyString(TB8RenderElementDCDB::piFontName, "arial"); // case counts
    e->SetPropertyNumber(TB8RenderElementDCDB::piBorderInfoFontSize, 8);
    // The handler holds a reference to the local vector, so the subscription has to end before the
    // test returns.
    TQObserverManager::Instance()->UnsubscribeAll(&listener);
    // The three are the flags going to 1024, the large parcel info going to false and the font
    // name going to "arial".
    ASSERT_EQ(flags.size(), 3u);
    for (TQCChangeFlags f : flags) EXPECT_EQ(f, cfValue);
}

namespace {
// The data manager whose root 1 is the test's queue.
struct QueueManager : TQCAbsManager {
    // Borrowed: the test's own handle owns the queue and frees it.
    TQCItem* Queue = nullptr;
    TQCItem* GetRoot(int index) override { return index == 1 ? Queue : nullptr; }
};
// MakeManager is passed as a plain function and carries no state, so it finds the object to return
// through this global.
QueueManager* gManager = nullptr;
TQCAbsManager* MakeManager() { return gManager; }
} // namespace

TEST(ParcelElement, TheSettingsPagesPropertiesButtonEditsTheRealElement)
{
    // A manager that exists already is remembered here and put back at the end, so that later
    // tests in the same process find it again.
    TQCAbsManager* previous = TQCAbsManager::AccessInstance(0);
    if (previous) TQCAbsManager::AccessInstance(2);
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");
    auto* folder = static_cast<TQC*>(queue->AddChildByClassIndex(0));
    auto* element = dynamic_cast<TB8RenderElementDCDB*>(folder->AddChildByClassIndex(11));
    ASSERT_NE(element, nullptr);
    gManager = new QueueManager;
    gManager->Queue = queue.get();
    // gManager and its Queue are set before this call because MakeManager just returns the
    // pointer. The manager also has to be in place before the page, whose tree shows the queue as
    // root 1.
    TQCAbsManager::AccessInstance(1, &MakeManager);
    {
        // The host and page live in an inner block so that both are gone before the queue is freed
        // below.
        QWidget host;
        host.resize(265, 700);
        TB8SidebarPageSettings page(nullptr);
        page.AttachTo(&host);
        TB8Treeview& view = *page.SettingsTree->Tree();
        TB8TreeNode* queueNode = view.RootNode(1);
        // Each level is expanded before its children are asked for.
        view.SetExpanded(queueNode, true);
        TB8TreeNode* folderNode = view.Child(queueNode, 0);
        view.SetExpanded(folderNode, true);
        ASSERT_EQ(view.ChildCount(folderNode), 1);
        TB8TreeNode* node = view.Child(folderNode, 0);
        // The same pointer, not an equal copy: edits made through the page must land on this
        // element.
        ASSERT_EQ(node->Data.Item, element);
        view.SelectNode(node);
        ASSERT_EQ(page.Properties->Element(), element);
        QPushButton* button = page.Properties->View()->PropertiesButton();
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isHidden());
        EXPECT_EQ(button->text(), "Properties...");
        int runs = 0;
        // Runs in place of the modal loop. ASSERT macros return void and cannot be used in a
        // lambda that returns int, so failed checks that would lead to a null pointer return
        // Rejected by hand.
        page.Properties->DialogRunner = [&](TB8PropertyDialog& d) {
            ++runs;
            auto* dialog = dynamic_cast<TB8RenderElementDCDBInfoDlg*>(&d);
            EXPECT_NE(dialog, nullptr);
            if (!dialog) return int(QDialog::Rejected);
            EXPECT_EQ(dialog->GetTarget(), element);
            dialog->show(); // as the modal run shows it: it reads the element
            EXPECT_EQ(dialog->windowTitle().toStdString(), element->GetDisplayName() + " Settings");
            EXPECT_EQ(dialog->Fields()->count(), 11);
            // QListWidget gives null for a row it does not have, so a shorter list must not reach
            // the item calls below.
            if (dialog->Fields()->count() != 11) return int(QDialog::Rejected);
            // Shown with the element's fields: "Block/Other" off, "Area" on.
            EXPECT_EQ(dialog->Fields()->item(4)->checkState(), Qt::Unchecked);
            EXPECT_EQ(dialog->Fields()->item(10)->checkState(), Qt::Checked);
            dialog->Fields()->item(4)->setCheckState(Qt::Checked);
            dialog->Fields()->item(10)->setCheckState(Qt::Unchecked);
            dialog->FontChooser = [](TB8FontChoice& c) {
                c = {"Liberation Serif", 0x008000, 14};
                return true;
            };
            dialog->FontClicked();
            dialog->hide();
            return int(QDialog::Accepted);
        };
        button->click();
        EXPECT_EQ(runs, 1);
        // Row 4 switched on adds 16 and row 10 switched off takes away 1024, which leaves 189.
        EXPECT_EQ(element->GetPropertyNumber(TB8RenderElementDCDB::piFieldShowFlags), 1197 + 16 - 1024);
        EXPECT_EQ(element->GetPropertyString(TB8RenderElementDCDB::piFontName), "Liberation Serif");
        EXPECT_EQ(element->GetPropertyNumber(TB8RenderElementDCDB::piFontColor), 0x008000);
        EXPECT_EQ(element->GetPropertyNumber(TB8RenderElementDCDB::piMaxFontSize), 14);
        page.Detach();
    }
    queue.reset();
    TQCAbsManager::ReleaseInstance();
    if (previous) {
        // Static because a lambda without captures, as needed for a plain function, cannot read
        // the local variable previous.
        static TQCAbsManager* keep;
        keep = previous;
        TQCAbsManager::AccessInstance(1, [] { return keep; });
    }
}
