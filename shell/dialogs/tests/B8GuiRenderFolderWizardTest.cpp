#include "shell/dialogs/B8GuiRenderFolderWizardFm.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "display/render/QRenderElements.h"
#include "foundation/base/QColour.h"
#include "shell/widgets/QMultiGradient.h"

namespace {

// folder > a, b, sub > c (vector layers); sub is a render folder.
struct Tree {
    std::unique_ptr<TB8BaseRenderElementFolder> folder = NewItem<TB8BaseRenderElementFolder>(nullptr, 1, "root");
    TB8RenderElementVectorLayer *a, *b, *c;
    TB8BaseRenderElementFolder* sub;
    Tree()
    {
        auto oa = NewItem<TB8RenderElementVectorLayer>(nullptr, 2, "a");
        auto ob = NewItem<TB8RenderElementVectorLayer>(nullptr, 3, "b");
        auto os = NewItem<TB8BaseRenderElementFolder>(nullptr, 4, "sub");
        auto oc = NewItem<TB8RenderElementVectorLayer>(nullptr, 5, "c");
        a = oa.get();
        b = ob.get();
        sub = os.get();
        c = oc.get();
        sub->AdoptChild(std::move(oc));
        folder->AdoptChild(std::move(oa));
        folder->AdoptChild(std::move(ob));
        folder->AdoptChild(std::move(os));
    }
};

} // namespace

TEST(RenderFolderWizard, GradientOverTheWalkedLayers)
{
    Tree t;
    t.c->SetLineColor(0x123456);
    TB8GuiRenderFolderWizardForm w;
    w.Folder = t.folder.get();
    EXPECT_EQ(w.ApplyLayerOperation(TB8GuiRenderFolderWizardForm::loGradientLine), 2); // direct children
    EXPECT_EQ(t.a->GetLineColor(), w.MultiGradientPanel->ColorAt(0.5));
    EXPECT_EQ(t.b->GetLineColor(), 0xFFFFFF);
    EXPECT_EQ(t.c->GetLineColor(), 0x123456); // below a subfolder: not walked

    w.CBRecurse->setChecked(true);
    w.BtnApplyGradientFill->click();
    EXPECT_EQ(t.a->GetFillColor(), w.MultiGradientPanel->ColorAt(1.0 / 3));
    EXPECT_EQ(t.b->GetFillColor(), w.MultiGradientPanel->ColorAt(2.0 / 3));
    EXPECT_EQ(t.c->GetFillColor(), 0xFFFFFF);
}

TEST(RenderFolderWizard, GreyAndLineAndFontSize)
{
    Tree t;
    t.a->SetLineColor(0x0000FF); // red
    TB8GuiRenderFolderWizardForm w;
    w.Folder = t.folder.get();
    w.BtnGrayscaleColor->click();
    const int grey = (77 * 255) / 256;
    EXPECT_EQ(t.a->GetLineColor(), grey * 0x010101);
    // Lighten and darken shift the contrast alike.
    t.b->SetLineColor(0x202020);
    w.BtnLightenColors->click();
    const TColor once = t.b->GetLineColor();
    EXPECT_EQ(once, ColorShiftContrast(0x202020, -0.05));
    w.BtnDarkenColors->click();
    EXPECT_EQ(t.b->GetLineColor(), ColorShiftContrast(once, -0.05));
    w.ComboBoxFontSize->setCurrentIndex(6);
    EXPECT_EQ(w.ComboBoxFontSize->currentText(), "Font Size: 12");
    EXPECT_EQ(t.a->GetTextSize(), 12);
    EXPECT_EQ(t.b->GetTextSize(), 12);
    w.ComboBoxLineStyle->setCurrentIndex(3);
    EXPECT_EQ(t.b->GetLineStyle(), 3);
    w.ComboBoxLineThickness->setCurrentIndex(4);
    EXPECT_EQ(t.a->GetLineWidth(), 5);
}

TEST(RenderFolderWizard, FolderWithoutVectorLayersIsUnchanged)
{
    auto folder = NewItem<TB8BaseRenderElementFolder>(nullptr, 1, "root");
    auto os = NewItem<TB8BaseRenderElementFolder>(nullptr, 2, "sub");
    auto oc = NewItem<TB8RenderElementVectorLayer>(nullptr, 3, "deep");
    TB8RenderElementVectorLayer* deep = oc.get();
    TB8BaseRenderElementFolder* sub = os.get();
    os->AdoptChild(std::move(oc));
    folder->AdoptChild(std::move(os));
    const TColor before = deep->GetLineColor();
    TB8GuiRenderFolderWizardForm w;
    w.Folder = folder.get();
    w.RememberStates();
    for (auto op : {TB8GuiRenderFolderWizardForm::loGradientLine, TB8GuiRenderFolderWizardForm::loGrayscale,
                    TB8GuiRenderFolderWizardForm::loContrast, TB8GuiRenderFolderWizardForm::loLineWidth})
        EXPECT_EQ(w.ApplyLayerOperation(op), 0);
    EXPECT_EQ(deep->GetLineColor(), before);
    w.ApplyVisibility(TB8GuiRenderFolderWizardForm::vHideAll); // the direct child still follows
    EXPECT_FALSE(sub->GetShow());
    EXPECT_TRUE(deep->GetShow());
}

TEST(RenderFolderWizard, VisibilityActsOnRememberedStates)
{
    Tree t;
    t.b->SetShow(false);
    TB8GuiRenderFolderWizardForm w;
    w.Folder = t.folder.get();
    w.CBRecurse->setChecked(true);
    w.RememberStates();
    EXPECT_TRUE(w.RGVisibility->button(0)->isChecked());
    w.RGVisibility->button(TB8GuiRenderFolderWizardForm::vInverted)->click();
    EXPECT_FALSE(t.a->GetShow());
    EXPECT_TRUE(t.b->GetShow());
    EXPECT_FALSE(t.c->GetShow());
    w.ApplyVisibility(TB8GuiRenderFolderWizardForm::vInverted); // still from the remembered states
    EXPECT_FALSE(t.a->GetShow());
    EXPECT_TRUE(t.b->GetShow());
    w.ApplyVisibility(TB8GuiRenderFolderWizardForm::vOriginal);
    EXPECT_TRUE(t.a->GetShow());
    EXPECT_FALSE(t.b->GetShow());
    EXPECT_TRUE(t.c->GetShow());
    EXPECT_TRUE(t.sub->GetShow());
    w.ApplyVisibility(TB8GuiRenderFolderWizardForm::vShowAll);
    EXPECT_TRUE(t.b->GetShow());
}
