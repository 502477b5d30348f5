/*
 * Applies bulk changes to the render folder in Folder: show states of its folders and elements,
 * and colours, lines and fonts of its vector layers. A control acts as soon as it is used, and
 * Close only ends the dialog. Walk picks the items, at the top level or through the whole tree,
 * and FolderUpdate brackets the changes so that they are announced together. Showing the dialog
 * records the show states, which ApplyVisibility later works from, so Folder has to be set before
 * that. Without a folder the operations do nothing.
 */
#include "shell/dialogs/B8GuiRenderFolderWizardFm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "display/render/QRenderElements.h"
#include "foundation/base/QColour.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCTraveler.h"
#include "foundation/objects/QObserver.h"
#include "shell/widgets/QMultiGradient.h"

namespace {

// Show of a render folder or render element; false for other items.
bool ShowOf(TQCItem* item, bool& show)
{
    // Folders and elements are tried one after the other because each has its own GetShow. For
    // other items show keeps the value the caller gave it.
    if (auto* f = dynamic_cast<TQCBaseRenderElementFolder*>(item)) {
        show = f->GetShow();
        return true;
    }
    if (auto* e = dynamic_cast<TQCBaseRenderElement*>(item)) {
        show = e->GetShow();
        return true;
    }
    return false;
}

void SetShowOf(TQCItem* item, bool show)
{
    if (auto* f = dynamic_cast<TQCBaseRenderElementFolder*>(item))
        f->SetShow(show);
    else if (auto* e = dynamic_cast<TQCBaseRenderElement*>(item))
        e->SetShow(show);
}

// Brackets changes to the folder: they climb once at the end, also when a
// step fails.
struct FolderUpdate {
    TQCItem* Folder;
    uint32_t ExtraFlags;
    explicit FolderUpdate(TQCItem* folder, uint32_t extra = 0) : Folder(folder), ExtraFlags(extra)
    {
        if (Folder)
            Folder->BeginUpdate();
    }
    ~FolderUpdate()
    {
        if (!Folder)
            return;
        // The batch is closed first, so the extra notification goes out after the update has
        // ended. Flags of 0 send none.
        Folder->EndUpdate(true);
        if (ExtraFlags)
            Folder->Notify(Folder, ExtraFlags, true);
    }
};

// Qt stacks override cursors, so one restore must match each set. The destructor ensures it on an
// early return as well.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TB8GuiRenderFolderWizardForm::TB8GuiRenderFolderWizardForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Render Folder Wizard");
    resize(488, 390);
    auto* layout = new QVBoxLayout(this);

    CBRecurse = new QCheckBox("Recurse All Items", this);
    layout->addWidget(CBRecurse);

    auto* visBox = new QGroupBox("Visibility", this);
    auto* visLayout = new QHBoxLayout(visBox);
    RGVisibility = new QButtonGroup(this);
    const char* const vis[] = {"Original", "Inverted", "Show All", "Hide All"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(vis[i], visBox);
        // The id reaches ApplyVisibility as its mode, so the order of the labels has to match the
        // v constants.
        RGVisibility->addButton(b, i);
        visLayout->addWidget(b);
    }
    RGVisibility->button(0)->setChecked(true);
    layout->addWidget(visBox);

    auto* colorBox = new QGroupBox("Color", this);
    auto* colorLayout = new QGridLayout(colorBox);
    BtnLightenColors = new QPushButton("Lighten Colors", colorBox);
    BtnDarkenColors = new QPushButton("Darken Colors", colorBox);
    BtnGrayscaleColor = new QPushButton("Grayscale Colors", colorBox);
    colorLayout->addWidget(BtnLightenColors, 0, 0);
    colorLayout->addWidget(BtnDarkenColors, 0, 1);
    colorLayout->addWidget(BtnGrayscaleColor, 0, 2);
    MultiGradientPanel = new TQMultiGradient(colorBox);
    MultiGradientPanel->Widget()->setFixedSize(460, 44);
    MultiGradientPanel->Widget()->setToolTip("Click to add new color / Ctrl-click to remove color");
    colorLayout->addWidget(MultiGradientPanel->Widget(), 1, 0, 1, 3);
    BtnApplyGradientLine = new QPushButton("Apply Line Color Gradient", colorBox);
    BtnApplyGradientFill = new QPushButton("Apply Fill Color Gradient", colorBox);
    BtnApplyGradientText = new QPushButton("Apply Text Color Gradient", colorBox);
    colorLayout->addWidget(BtnApplyGradientLine, 2, 0);
    colorLayout->addWidget(BtnApplyGradientFill, 2, 1);
    colorLayout->addWidget(BtnApplyGradientText, 2, 2);
    layout->addWidget(colorBox);

    auto* row = new QHBoxLayout();
    auto* lineBox = new QGroupBox("Line", this);
    auto* lineLayout = new QVBoxLayout(lineBox);
    ComboBoxLineThickness = new QComboBox(lineBox);
    // The index is one less than the thickness: "Thickness: 3" has index 2, and ApplyTo adds the 1
    // again.
    for (int i = 1; i <= 5; ++i)
        ComboBoxLineThickness->addItem(QString("Thickness: %1").arg(i));
    ComboBoxLineThickness->setCurrentIndex(0);
    ComboBoxLineStyle = new QComboBox(lineBox);
    // The index itself is passed to SetLineStyle, "Type: Dot" as 2 for example, so reordering
    // these texts would change the styles applied.
    for (const char* s : {"Type: Solid", "Type: Dash", "Type: Dot", "Type: Dash Dot", "Type: Dash Dot Dot", "Type: None"})
        ComboBoxLineStyle->addItem(s);
    // Nothing is selected at first, so that picking the first entry also counts as a change and is
    // applied.
    ComboBoxLineStyle->setCurrentIndex(-1);
    lineLayout->addWidget(ComboBoxLineThickness);
    lineLayout->addWidget(ComboBoxLineStyle);
    auto* textBox = new QGroupBox("Text", this);
    auto* textLayout = new QVBoxLayout(textBox);
    ComboBoxFonts = new QComboBox(textBox);
    ComboBoxFonts->addItems(QFontDatabase::families());
    ComboBoxFonts->setCurrentIndex(-1);
    ComboBoxFontSize = new QComboBox(textBox);
    for (int i = 6; i <= 16; ++i)
        ComboBoxFontSize->addItem(QString("Font Size: %1").arg(i));
    // Index 4 is size 10, as the sizes start at 6.
    ComboBoxFontSize->setCurrentIndex(4);
    textLayout->addWidget(ComboBoxFonts);
    textLayout->addWidget(ComboBoxFontSize);
    row->addWidget(lineBox);
    row->addWidget(textBox);
    layout->addLayout(row);

    BtnClose = new QPushButton("Close", this);
    layout->addWidget(BtnClose, 0, Qt::AlignRight);

    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(RGVisibility, &QButtonGroup::idClicked, this, [this](int id) { ApplyVisibility(id); });
    connect(BtnLightenColors, &QPushButton::clicked, this, [this] { ApplyLayerOperation(loContrast); });
    connect(BtnDarkenColors, &QPushButton::clicked, this, [this] { ApplyLayerOperation(loContrast); });
    connect(BtnGrayscaleColor, &QPushButton::clicked, this, [this] { ApplyLayerOperation(loGrayscale); });
    connect(BtnApplyGradientLine, &QPushButton::clicked, this, [this] { ApplyLayerOperation(loGradientLine); });
    connect(BtnApplyGradientFill, &QPushButton::clicked, this, [this] { ApplyLayerOperation(loGradientFill); });
    connect(BtnApplyGradientText, &QPushButton::clicked, this, [this] { ApplyLayerOperation(loGradientText); });
    // The combo boxes are connected after their starting indexes are set, so building the dialog
    // applies nothing. An index of -1 means no selection and is ignored.
    connect(ComboBoxLineStyle, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            ApplyLayerOperation(loLineStyle);
    });
    connect(ComboBoxLineThickness, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            ApplyLayerOperation(loLineWidth);
    });
    connect(ComboBoxFonts, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            ApplyLayerOperation(loFont);
    });
    connect(ComboBoxFontSize, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            ApplyLayerOperation(loFontSize);
    });
}

TB8GuiRenderFolderWizardForm::~TB8GuiRenderFolderWizardForm()
{
    // This body runs before the base class deletes the child widgets, so the panel goes while the
    // box it was created in still exists.
    delete MultiGradientPanel;
}

void TB8GuiRenderFolderWizardForm::SetColorDialog(TQColorDialog* dialog)
{
    MultiGradientPanel->SetColorDialog(dialog);
}

// Calls visit for the items under Folder. With the check box off, NextSkipSubtree steps past
// whatever lies below the current item. The box is read once, so a walk keeps one mode to its end.
template <class F>
void TB8GuiRenderFolderWizardForm::Walk(F&& visit)
{
    if (!Folder)
        return;
    const bool recurse = CBRecurse->isChecked();
    for (TQCFastTraveler t(Folder); !t.Done; recurse ? t.Next() : t.NextSkipSubtree())
        visit(t.Current);
}

void TB8GuiRenderFolderWizardForm::RememberStates()
{
    // InShow makes ApplyVisibility return at once, so resetting the radio button to Original
    // cannot change the folder.
    InShow = true;
    Remembered.clear();
    if (Folder)
        for (TQCFastTraveler t(Folder); !t.Done; t.Next()) {
            bool show = false;
            if (ShowOf(t.Current, show))
                Remembered[t.Current] = show;
        }
    RGVisibility->button(vOriginal)->setChecked(true);
    InShow = false;
}

void TB8GuiRenderFolderWizardForm::showEvent(QShowEvent* e)
{
    // Taken anew at each show, so Original means the states at the latest show and not those of
    // the first.
    RememberStates();
    QDialog::showEvent(e);
}

void TB8GuiRenderFolderWizardForm::ApplyVisibility(int mode)
{
    if (InShow || !Folder)
        return;
    // Declared before the walk, so its destructor closes the update after the last item and then
    // sends cfLoaded.
    FolderUpdate update(Folder, cfLoaded);
    Walk([&](TQCItem* item) {
        bool current = false;
        if (!ShowOf(item, current))
            return;
        const auto it = Remembered.find(item);
        // Modes start from the recorded state and not from the last result. An item recorded as
        // shown is hidden by Inverted, stays hidden if Inverted is clicked again, and returns with
        // Original. An item that was not recorded falls back to its present state.
        const bool stored = it != Remembered.end() ? it->second : current;
        switch (mode) {
        case vOriginal: SetShowOf(item, stored); break;
        case vInverted: SetShowOf(item, !stored); break;
        case vShowAll: SetShowOf(item, true); break;
        case vHideAll: SetShowOf(item, false); break;
        default: break;
        }
    });
}

void TB8GuiRenderFolderWizardForm::ApplyTo(TB8RenderElementVectorLayer* layer, TLayerOperation op, int k, int n)
{
    // k runs from 1 to n, so four layers take the gradient at 0.25, 0.5, 0.75 and 1, and a single
    // layer takes it at 1. The cast avoids integer division, which would give 0 for all but the
    // last. n must not be 0; the caller sees to that.
    const double at = double(k) / n;
    switch (op) {
    case loGradientLine: layer->SetLineColor(MultiGradientPanel->ColorAt(at)); break;
    case loGradientFill: layer->SetFillColor(MultiGradientPanel->ColorAt(at)); break;
    case loGradientText: layer->SetTextColor(MultiGradientPanel->ColorAt(at)); break;
    case loContrast:
        // The shift starts from the layer's present colour, so repeated clicks add up. Unlike show
        // states, colours are not recorded, and Original does not bring them back.
        layer->SetLineColor(ColorShiftContrast(layer->GetLineColor(), -0.05));
        layer->SetFillColor(ColorShiftContrast(layer->GetFillColor(), -0.05));
        layer->SetTextColor(ColorShiftContrast(layer->GetTextColor(), -0.05));
        break;
    case loGrayscale:
        layer->SetLineColor(ColorToGray(layer->GetLineColor(), 0));
        layer->SetFillColor(ColorToGray(layer->GetFillColor(), 0));
        layer->SetTextColor(ColorToGray(layer->GetTextColor(), 0));
        break;
    // An index of -1 would become 255 in this cast; the combo box handler stops it before it gets
    // here.
    case loLineStyle: layer->SetLineStyle(static_cast<uint8_t>(ComboBoxLineStyle->currentIndex())); break;
    case loLineWidth: layer->SetLineWidth(static_cast<int16_t>(ComboBoxLineThickness->currentIndex() + 1)); break;
    case loFont: layer->SetTextFont(ComboBoxFonts->currentText().toStdString()); break;
    case loFontSize: layer->SetTextSize(static_cast<int16_t>(ComboBoxFontSize->currentIndex() + 6)); break;
    }
}

// Works in two passes, because a layer's place in the gradient depends on the total. The first
// counts the vector layers and the second changes them, with k ending at n. Returns the number of
// layers changed.
int TB8GuiRenderFolderWizardForm::ApplyLayerOperation(TLayerOperation op)
{
    WaitCursor wait;
    int n = 0;
    Walk([&](TQCItem* item) { n += dynamic_cast<TB8RenderElementVectorLayer*>(item) != nullptr; });
    if (n == 0)
        return 0;
    // Opened only when there is something to change. It is destroyed before wait, so the wait
    // cursor stays on while the update is closed.
    FolderUpdate update(Folder);
    int k = 0;
    Walk([&](TQCItem* item) {
        if (auto* layer = dynamic_cast<TB8RenderElementVectorLayer*>(item))
            ApplyTo(layer, op, ++k, n);
    });
    return n;
}
