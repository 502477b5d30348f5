/*
 * Lays the page out as one column: a bar of map-mode buttons, the user-data tree, and a panel with
 * its own command bar, a page stack and tabs. A selection in the tree reaches ShowItemProperties,
 * which passes it to Properties. UserTree is given a plain pointer to the panel's bar and a
 * handler that calls back into the page, so BuildControls makes the bar and Properties before it,
 * and the destructor drops it first.
 */
#include "shell/sidebar/pages/B8SidebarPageMyData.h"

#include <QFrame>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "shell/actions/B8ControlerActionBase.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/properties/B8GuiUMOPropertiesView.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"
#include "shell/widgets/QSActionbar.h"

TB8SidebarPageMyData::TB8SidebarPageMyData(TB8ControlerSidebarBase* sidebar) : TB8CustomControlerSidebarPage(sidebar)
{
}

TB8SidebarPageMyData::~TB8SidebarPageMyData()
{
    // The tree's manager goes before the panel it feeds.
    UserTree.reset();
    Properties.reset();
    panelBar_.reset();
    modeBar_.reset();
}

void TB8SidebarPageMyData::BuildControls(QWidget* host)
{
    TB8CustomControlerSidebarPage::BuildControls(host);
    const TColor treeColour = PageTreeColour();
    TB8DefDataModule* dm = Module ? Module : ProductDataModule();
    QBoxLayout* layout = PageColumn(host);

    // The map modes, as on the main page (the first mode is never offered).
    modeBar_.reset(CreateActionBar(host, nullptr));
    ShowModeImages(*modeBar_, dm);
    modeBar_->Widget()->setFixedHeight(50);
    modeBar_->SetSize(modeBar_->Width(), 50);
    modeBar_->ButtonWidth = 60;
    modeBar_->Options |= TQSActionbar::kOptBottomLine;
    // Without an action controller the bar stays empty but keeps its place.
    if (TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0)) {
        const auto& modes = actions->MapModeActions();
        // With four modes, buttons are added for indexes 1, 2 and 3; with none or one, the loop
        // adds nothing.
        for (size_t i = 1; i < modes.size(); ++i)
            modeBar_->Items().AddAction(modes[i]);
    }
    layout->addWidget(modeBar_->Widget());

    tree_ = NewPageTree(host, treeColour);
    layout->addWidget(tree_, 1);

    panel_ = PagePlainPanel(host, false, 244, 0);
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelBar_ = NewPanelActionBar(panel_, Module);
    panelLayout->addWidget(panelBar_->Widget());
    notebook_ = new QStackedWidget(panel_);
    panelLayout->addWidget(notebook_, 1);
    tabs_ = new QTabBar(panel_);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setDocumentMode(true);
    tabs_->setDrawBase(false);
    tabs_->setFixedHeight(22);
    panelLayout->addWidget(tabs_);

    Properties = std::make_unique<TB8ManagerUMOProperties>();
    Properties->Build(notebook_, tabs_, treeColour);

    UserTree = std::make_unique<TB8VTVManagerUserData>(tree_);
    // The handler, text colour and bar are set before AttachTree, so they are in place for
    // anything attaching sets off.
    UserTree->OnSelectionChanged = [this](TQCItem* item, int value) { ShowItemProperties(item, value); };
    UserTree->SetInfoTextColor(PageTreeStaticTextColour());
    UserTree->ActionBar = panelBar_.get();
    UserTree->AttachTree();
    // The panel's colour dialog, folder questions and file links go through
    // the program's dialogs; without them they did nothing.
    Properties->SetDialogService(DialogsOf(*UserTree));
    if (Module)
        tree_->Images = &Module->QCImages;
    tree_->setFrameShape(QFrame::NoFrame);
}

void TB8SidebarPageMyData::Detach()
{
    // Properties is null until BuildControls has run.
    if (Properties)
        Properties->Detach();
}

void TB8SidebarPageMyData::ShowItemProperties(TQCItem* item, int value)
{
    if (!Properties)
        return;
    // Commit comes first, while the panel still shows the item that was edited.
    Properties->Commit();
    Properties->ShowItem(item, value);
}
