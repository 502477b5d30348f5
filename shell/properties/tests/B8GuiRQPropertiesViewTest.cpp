/*
 * Checks the panel that shows an element either through the ordinary pickers or, when a dialog is
 * registered for its exact class, through a button that opens that dialog. The button hands the
 * element to the dialog, which loads its fields and font and writes changes back to it. Callbacks
 * replace the modal run and the font chooser, so the path from button to element runs without a
 * user. The panel does not own what it shows, so it also has to let go of an element that is
 * deleted.
 */
#include "shell/properties/B8GuiRQPropertiesView.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "display/render/QRenderElements.h"
#include "platform/core/CodePage.h"

namespace {

// Stands in for the cadastral layer.
class FakeCadastral : public TQCBaseRenderElement, public IB8PropertyInfoLabels {
public:
    using TQCBaseRenderElement::TQCBaseRenderElement;
    // Bit i stands for entry i of Names, so 0b101 shows Title and Area and hides Owner and
    // Appellation.
    uint32_t Mask = 0b101;
    std::string Font = "Arial";
    uint32_t Color = 0x000080;
    int Size = 9;
    std::vector<std::string> Names{"Title", "Owner", "Area", "Appellation"};
    std::vector<std::string> LabelFieldNames() const override { return Names; }
    uint32_t GetVisibleFields() const override { return Mask; }
    void SetVisibleFields(uint32_t mask) override { Mask = mask; }
    std::string GetLabelFontName() const override { return Font; }
    uint32_t GetLabelFontColor() const override { return Color; }
    int GetLabelFontSize() const override { return Size; }
    void SetLabelFont(const std::string& name, uint32_t color, int size) override
    {
        Font = name;
        Color = color;
        Size = size;
    }
};

// Adds nothing but a type of its own, which is enough to miss the dialog registered for its base
// class.
class FakeCadastralChild : public FakeCadastral {
public:
    using FakeCadastral::FakeCadastral;
};

struct Panel {
    TB8ManagerRQProperties manager;
    // Not owned; null until the factory below has made a dialog.
    TB8RenderElementDCDBInfoDlg* dialog = nullptr;
    int runs = 0;
    Panel()
    {
        manager.RegisterDialog(typeid(FakeCadastral), [this] {
            auto d = std::make_unique<TB8RenderElementDCDBInfoDlg>();
            dialog = d.get();
            return d;
        });
        // Takes the place of a modal run: it fills the dialog from its target and reports Accepted
        // at once. The cast holds because the one registered factory makes this type.
        manager.DialogRunner = [this](TB8PropertyDialog& d) {
            ++runs;
            static_cast<TB8RenderElementDCDBInfoDlg&>(d).LoadFromTarget();
            return int(QDialog::Accepted);
        };
        manager.View()->resize(300, 250);
    }
};

} // namespace

TEST(RQProperties, RegisteredDialogOnlyForTheExactClass)
{
    Panel p;
    auto cad = NewItem<FakeCadastral>(nullptr, 1, "Parcels");
    p.manager.ShowElement(cad.get());
    ASSERT_NE(p.manager.View()->PropertiesButton(), nullptr);
    EXPECT_FALSE(p.manager.View()->PropertiesButton()->isHidden());
    EXPECT_EQ(p.manager.View()->PropertiesButton()->text(), "Properties...");
    // A margin of 3 on both sides of the 300 wide view leaves 294 for the button.
    EXPECT_EQ(p.manager.View()->PropertiesButton()->geometry().left(), 3);
    EXPECT_EQ(p.manager.View()->PropertiesButton()->width(), 294);
    // With a registered dialog the view gets no target and its line picker is hidden; the element
    // is reached through the button instead.
    EXPECT_EQ(p.manager.View()->GetTarget(), nullptr);
    EXPECT_FALSE(p.manager.View()->LinePicker->GetVisible());
    p.manager.View()->PropertiesButton()->click();
    EXPECT_EQ(p.runs, 1);
    ASSERT_NE(p.dialog, nullptr);
    EXPECT_EQ(p.dialog->GetTarget(), cad.get());
    EXPECT_EQ(p.dialog->windowTitle(), "Parcels Settings");
    // The same (empty) target again still hides the button, without a repaint.
    const int repaints = p.manager.View()->RepaintCount();
    p.manager.View()->SetTarget(nullptr, -1);
    EXPECT_TRUE(p.manager.View()->PropertiesButton()->isHidden());
    EXPECT_EQ(p.manager.View()->RepaintCount(), repaints);
    // Brings the button back, so that finding it hidden below is due to the child's type.
    p.manager.ShowElement(cad.get());

    auto child = NewItem<FakeCadastralChild>(nullptr, 2, "sub");
    p.manager.ShowElement(child.get());
    EXPECT_TRUE(p.manager.View()->PropertiesButton()->isHidden());
    EXPECT_EQ(p.manager.View()->GetTarget(), child.get());
    EXPECT_TRUE(p.manager.View()->LinePicker->GetVisible());
    // With no dialog registered for the element there is nothing to run, and the result is
    // Rejected.
    EXPECT_EQ(p.manager.OpenDialog(), int(QDialog::Rejected));

    // Not a render element: nothing observed, an empty view.
    auto coll = NewItem<TB8RenderElementVectorLayer>(nullptr, 3, "v");
    // A vector layer has no registered dialog either, so it becomes the view's target. The first
    // entry of the functions menu is then a notice.
    p.manager.ShowElement(coll.get());
    EXPECT_EQ(p.manager.View()->GetTarget(), coll.get());
    EXPECT_TRUE(p.manager.View()->ExtPicker->FunctionsMenu()[0].Caption == "No supported functions.");
}

TEST(RQProperties, DeletingTheShownElementClearsThePanel)
{
    Panel p;
    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 1, "v");
    p.manager.ShowElement(layer.get());
    EXPECT_EQ(p.manager.View()->GetTarget(), layer.get());
    // The test owns the layer, so the manager and the view must both drop their pointers while it
    // is destroyed. Otherwise the paint below would read a dead object.
    layer.reset();
    EXPECT_EQ(p.manager.Element(), nullptr);
    EXPECT_EQ(p.manager.View()->GetTarget(), nullptr);
    QImage img;
    p.manager.View()->RenderTo(img); // paints nothing of the gone element
}

TEST(RQProperties, CadastralFieldsAndFont)
{
    auto cad = NewItem<FakeCadastral>(nullptr, 1, "Parcels");
    TB8RenderElementDCDBInfoDlg dlg;
    // Loading without a target is allowed: the title says so and the list stays empty.
    dlg.LoadFromTarget();
    EXPECT_EQ(dlg.windowTitle(), "Property Information Layer Settings (No target)");
    EXPECT_EQ(dlg.Fields()->count(), 0);
    dlg.SetTarget(cad.get());
    dlg.LoadFromTarget();
    ASSERT_EQ(dlg.Fields()->count(), 4);
    EXPECT_EQ(dlg.Fields()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(dlg.Fields()->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dlg.Fields()->item(2)->checkState(), Qt::Checked);
    // Checking a box changes the layer's mask at once, with no OK step: 0b101 plus bit 3 is 1 + 4
    // + 8 = 13.
    dlg.Fields()->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(cad->Mask, 1u + 4u + 8u);
    for (int i = 0; i < 4; ++i)
        dlg.Fields()->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(cad->Mask, 0u);

    TB8FontChoice offered;
    // The chooser gets the layer's current font and overwrites it in place; returning true makes
    // the dialog store the new one. The copy is taken first so that both the offered and the
    // stored values can be checked.
    dlg.FontChooser = [&](TB8FontChoice& c) {
        offered = c;
        c = {"Verdana", 0x0000FF, 11};
        return true;
    };
    dlg.FontClicked();
    EXPECT_EQ(offered.Name, "Arial");
    EXPECT_EQ(offered.Color, 0x000080u);
    EXPECT_EQ(offered.Size, 9);
    EXPECT_EQ(cad->Font, "Verdana");
    EXPECT_EQ(cad->Color, 0x0000FFu);
    EXPECT_EQ(cad->Size, 11);

    // Another kind of item is no target.
    auto other = NewItem<TB8RenderElementVectorLayer>(nullptr, 2, "v");
    dlg.SetTarget(other.get());
    EXPECT_EQ(dlg.GetTarget(), nullptr);
}

// A layer and its fields named in te reo Maori or French keep their letters
// in the dialog's title and list.
TEST(RQProperties, TitleAndFieldNamesKeepTheirLetters)
{
    // The first letter of the first name has no code in Windows-1252, while the accented letter of
    // the second is the single byte E9 there. Both must come back as the same UTF-8 text.
    for (const char* utf8 : {"\xC5\x8Ctaki", "caf\xC3\xA9"}) {
        const std::string name = platform::Utf8ToCp1252(utf8);
        Panel p;
        auto cad = NewItem<FakeCadastral>(nullptr, 1, name);
        cad->Names = {name};
        p.manager.ShowElement(cad.get());
        p.manager.View()->PropertiesButton()->click();
        ASSERT_NE(p.dialog, nullptr) << utf8;
        EXPECT_EQ(p.dialog->windowTitle().toStdString(), std::string(utf8) + " Settings");
        ASSERT_EQ(p.dialog->Fields()->count(), 1) << utf8;
        EXPECT_EQ(p.dialog->Fields()->item(0)->text().toStdString(), utf8);
    }
}
