/*
 * Shared building blocks for sidebar pages: they stack widgets in one column, colour them, and
 * look up services, actions and images. The lookups return null or a default colour when a
 * controller is missing, so pointer results must be tested before use. NewPanelActionBar and
 * ShowModeImages set a bar's image lists and the index at which its extra list begins.
 */
#include "shell/sidebar/pages/B8SidebarPageLayout.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPalette>

#include "foundation/app/QCAppControl.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/B8Treeview.h"
#include "shell/sidebar/B8VTVManagerBase.h"
#include "shell/widgets/QSActionbar.h"

QBoxLayout* PageColumn(QWidget* host)
{
    // Later calls find the column made by the first, so panels from several callers end up in the
    // same stack.
    if (auto* box = qobject_cast<QBoxLayout*>(host->layout()))
        return box;
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QWidget* PagePlainPanel(QWidget* host, bool top, int height, int width)
{
    auto* panel = new QFrame(host);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setFixedHeight(height);
    panel->setMinimumWidth(width);
    QBoxLayout* column = PageColumn(host);
    // A later top panel lands above the earlier ones, and a later bottom panel below them.
    if (top)
        column->insertWidget(0, panel);
    else
        column->addWidget(panel);
    return panel;
}

void SetBaseColour(QWidget* widget, TColor colour)
{
    QPalette palette = widget->palette();
    // Red is in the low byte and blue in the high one: 0xF0FBFF gives red 255, green 251 and blue
    // 240.
    palette.setColor(QPalette::Base, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    widget->setPalette(palette);
}

TB8Treeview* NewPageTree(QWidget* host, TColor colour)
{
    auto* tree = new TB8Treeview(host);
    tree->setFrameShape(QFrame::NoFrame);
    SetBaseColour(tree, colour);
    return tree;
}

TColor PageTreeColour()
{
    auto* settings = TB8ControlerSettings::AccessInstance(0);
    return settings ? settings->TreeviewColor : 0xF0FBFF;
}

TColor PageTreeStaticTextColour()
{
    auto* settings = TB8ControlerSettings::AccessInstance(0);
    return settings ? settings->TreeviewStaticTextColor : 0xC0C0C0;
}

TQDialogService* DialogsOf(const TB8VTVManagerBase& tree)
{
    if (tree.Dialogs)
        return tree.Dialogs;
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->DialogService() : nullptr;
}

QAction* TableAction(const std::string& id)
{
    auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0));
    return table ? table->Action(id) : nullptr;
}

TB8DefDataModule* ProductDataModule()
{
    TQCAppControl* app = TQCAppControl::Instance();
    return app ? dynamic_cast<TB8DefDataModule*>(app->ProductModule()) : nullptr;
}

std::unique_ptr<TQSActionbar> NewPanelActionBar(QWidget* parent, TB8DefDataModule* module)
{
    platform::TImageList* images = nullptr;
    if (module) {
        images = &module->ActImages;
    } else if (TQCAppControl* app = TQCAppControl::Instance()) {
        // The cast gives null for a list of another kind, and the bar is then made without images.
        if (auto* list = dynamic_cast<TB8ImageListRef*>(app->ActionImages()))
            images = &list->List();
    }
    std::unique_ptr<TQSActionbar> bar(CreateActionBar(parent, images));
    bar->Widget()->setFixedHeight(34);
    bar->SetSize(bar->Width(), 34);
    bar->ExtraImageOffset = 20;
    // With neither a given module nor the application's, the bar keeps the extra images it was
    // created with.
    if (TB8DefDataModule* extras = module ? module : ProductDataModule())
        bar->ExtraImages = &extras->CXImageListActionImages;
    return bar;
}

void ShowModeImages(TQSActionbar& bar, TB8DefDataModule* module)
{
    platform::TImageList* images = module ? &module->CXImageListModeImages : nullptr;
    // One list serves both numberings: for mode 3, image 3 is found in Images and image 1003 in
    // ExtraImages, both as picture 3.
    bar.Images = images;
    bar.ExtraImages = images;
    bar.ExtraImageOffset = 1000;
}
