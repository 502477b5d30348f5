/*
 * Builds the main page as a splitter, with the map controls and search box above the tree, and
 * runs the searches. Typing or choosing a kind starts a delay timer. The timer, Return, the search
 * button and the whole-country switch lead to SearchNow and on to RunSearch, which a bus message
 * can also call directly. RunSearch hands the text and the last reported map view to the installed
 * search, then posts the results root for display. FitSplitter divides the height until the user
 * moves the handle.
 */
#include "shell/sidebar/pages/B8SidebarPageMain.h"
#include "platform/gui/QtConvert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/app/QCAppControl.h"
#include "foundation/app/QCursorManager.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/QMapGrids.h"
#include "mapdata/trees/B8SearchResults.h"
#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Timer.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/pages/B8VTVManagerMain.h"
#include "shell/widgets/B8GuiCustomPanel.h"
#include "shell/widgets/B8GuiOverviewMapper.h"
#include "shell/widgets/QSActionbar.h"

namespace {

// Shared by all pages and not owned here. It is null until Install is called, and RunSearch then
// does nothing.
TB8SearchAccess* installedSearch = nullptr;

// Runs its call whenever the watched widget is resized.
class TMainPageResizeWatch : public QObject {
public:
    TMainPageResizeWatch(QObject* parent, std::function<void()> call) : QObject(parent), Call(std::move(call)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Again once the splitter and the panels have taken their sizes.
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && Call) {
            Call();
            // The watcher is the timer's context object, so a pending call is dropped when the
            // watcher is destroyed.
            QTimer::singleShot(0, this, [this] {
                if (Call) Call();
            });
        }
        // The base result lets the event go on to the watched widget.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> Call;
};

using platform::ToQColor;

// The colour at fraction f of the way from a to b, per channel.
TColor Blend(TColor a, TColor b, double f)
{
    TColor out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        // Each 8-bit channel is blended and rounded by itself: from 100 to 200 at 0.25 gives 125.
        // The fraction must lie between 0 and 1, or a result outside 0 to 255 would spill into the
        // neighbouring channel.
        out |= TColor(std::lround(ca + (cb - ca) * f)) << shift;
    }
    return out;
}

TB8DefDataModule* DataModule()
{
    TQCAppControl* app = TQCAppControl::Instance();
    return app ? dynamic_cast<TB8DefDataModule*>(app->ProductModule()) : nullptr;
}

// The search panel keeps its buttons at its right edge and the box
// reaching to them.
class TSearchPanel : public TB8GuiCustomPanel {
public:
    using TB8GuiCustomPanel::TB8GuiCustomPanel;
    // Set by the page once the three widgets exist. Until then Place returns at once, so early
    // resize events do no harm.
    QToolButton* DropDown = nullptr;
    QToolButton* Button = nullptr;
    QLineEdit* Edit = nullptr;

    void Place()
    {
        if (!DropDown || !Button || !Edit) return;
        // For a width of 250 the arrow starts at 236, the button at 136 with 99 pixels, and the
        // box at 3 with 132, leaving one free pixel between neighbours. Below a width of 118 the
        // box would go negative, so it is held at 0.
        const int dropLeft = width() - 14;
        DropDown->setGeometry(dropLeft, 3, 13, 21);
        Button->setGeometry(dropLeft - 100, 3, 99, 21);
        Edit->setGeometry(3, 3, std::max(0, Button->x() - 3 - 1), 21);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        TB8GuiCustomPanel::resizeEvent(event);
        Place();
    }
};

QIcon DownArrow()
{
    QPixmap pixmap(7, 4);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // Each row is two pixels shorter than the one above: 7, 5, 3 and 1.
    for (int row = 0; row < 4; ++row) painter.drawLine(row, row, 6 - row, row);
    return QIcon(pixmap);
}

} // namespace

TB8SearchAccess* TB8SearchAccess::Installed() { return installedSearch; }
void TB8SearchAccess::Install(TB8SearchAccess* search) { installedSearch = search; }

TB8SidebarPageMain::TB8SidebarPageMain(TB8ControlerSidebarBase* sidebar)
    : TB8CustomControlerSidebarPage(sidebar), SearchTimer(std::make_unique<platform::TTimer>())
{
    // Off until something is typed or a kind is chosen; SearchTextChanged turns it on.
    SearchTimer->SetEnabled(false);
    SearchTimer->SetInterval(kSearchDelayMs);
    SearchTimer->OnTimer = [this](platform::TTimer*) { SearchTimerFired(); };
}

TB8SidebarPageMain::~TB8SidebarPageMain()
{
    // Removes the bus handlers, which capture this page. A second run after an earlier detach
    // finds none left.
    Detach();
    if (Overview) Overview->Detach();
    if (CoordPanel) CoordPanel->UnsubscribeMessages();
    SearchTimer->SetEnabled(false);
    // The tree holds a plain pointer to ActionBar, so it goes while that bar still exists.
    MainTree.reset();
}

TB8VTVManagerBase* TB8SidebarPageMain::GetTreeManager() { return MainTree.get(); }

void TB8SidebarPageMain::AttachTo(QWidget* host)
{
    TB8CustomControlerSidebarPage::AttachTo(host);
    auto& bus = MessageBus();
    // Only stores the rectangle: moving the map does not repeat a search, but the next one uses
    // the new view. Both handlers are registered under this page, which is how Detach finds them.
    bus.AddRectHandler(this, {msgMapViewChanged, msgMapViewSettled},
                       [this](void*, const TRect& rect, int32_t) { ViewRect = rect; });
    bus.AddTextHandler(this, {msgSearchPlaces}, [this](void*, const std::string& text) { RunSearch(text); });
}

void TB8SidebarPageMain::Detach()
{
    // Also runs from the destructor, so the bus is looked up and tested before it is used.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

void TB8SidebarPageMain::Activate()
{
    // A hidden or disabled box is passed over, leaving the focus where it was.
    if (SearchEdit && SearchEdit->isVisible() && SearchEdit->isEnabled()) SearchEdit->setFocus();
}

bool TB8SidebarPageMain::LoadOverviewImage(const std::string& fileName)
{
    return Overview && Overview->LoadPictureFile(fileName, true);
}

void TB8SidebarPageMain::BuildControls(QWidget* host)
{
    TB8CustomControlerSidebarPage::BuildControls(host);
    if (!host) return;
    // A module set on the page wins over the application's. Both may be missing, and the bars are
    // then built without pictures.
    TB8DefDataModule* images = Module ? Module : DataModule();
    TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0);
    auto* manager = dynamic_cast<TB8Manager*>(TQCAbsManager::AccessInstance(0));
    // A results root that was set before the controls are built is kept.
    if (!ResultsRoot && manager) ResultsRoot = manager->GetSearchResultsRoot();

    auto* layout = qobject_cast<QVBoxLayout*>(host->layout());
    if (!layout) {
        layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    Splitter = new QSplitter(Qt::Vertical, host);
    Splitter->setObjectName("MainPageSplitter");
    Splitter->setHandleWidth(kSplitterHeight);
    Splitter->setChildrenCollapsible(false);
    layout->addWidget(Splitter);

    // Top panel: mode buttons, overview, coordinates and the search box.
    TopPanel = new QWidget(Splitter);
    TopPanel->setObjectName("MainPageTop");
    // The splitter may take the overview's room for the tree, down to the
    // mode buttons, the coordinates and the search box.
    TopPanel->setMinimumHeight(kModeBarHeight + kCoordPanelHeight + kSearchPanelHeight);
    auto* top = new QVBoxLayout(TopPanel);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    ModeBar.reset(CreateActionBar(TopPanel, nullptr));
    ModeBar->Widget()->setObjectName("MapModeBar");
    ModeBar->Widget()->setFixedHeight(kModeBarHeight);
    ModeBar->ButtonWidth = kModeButtonWidth;
    ShowModeImages(*ModeBar, images);
    if (TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0)) {
        const auto& modes = actions->MapModeActions();
        // Starts at 1, so the first entry of the list gets no button. An empty list adds none.
        for (size_t i = 1; i < modes.size(); ++i) ModeBar->Items().AddAction(modes[i]);
    }
    top->addWidget(ModeBar->Widget());

    Overview = std::make_unique<TB8OverviewMapper>(TopPanel);
    Overview->Widget()->setObjectName("Overview");
    Overview->Attach(ResultsRoot ? AsContainer(ResultsRoot) : nullptr);
    // OnOverviewMenu is read at the click, so it may be set after the page is built.
    Overview->OnMenuButton = [this](TB8OverviewMapper* sender, TPoint screen) {
        if (OnOverviewMenu) OnOverviewMenu(sender, screen);
    };
    // The only widget here with a stretch, so the overview takes up the height that the fixed rows
    // leave.
    top->addWidget(Overview->Widget(), 1);

    // One gradient runs across the coordinates and the search box. Both panels use the colour at
    // their shared edge, so no step shows there. With equal heights it would be the colour half
    // way.
    const double joint = double(kCoordPanelHeight) / (kCoordPanelHeight + kSearchPanelHeight);
    const TColor middle = Blend(kGradientTop, kGradientBottom, joint);
    CoordPanel = new TB8CurrentCoordPanel(TopPanel);
    CoordPanel->setObjectName("CoordPanel");
    CoordPanel->setFixedHeight(kCoordPanelHeight);
    CoordPanel->BevelOuter = CoordPanel->BevelInner = TB8BevelKind::None;
    if (manager) CoordPanel->MapGrids = manager->GetMapGridsRoot();
    // The panel's second colour is its top one.
    CoordPanel->SetGradientColor2(kGradientTop);
    CoordPanel->SetGradientColor1(middle);
    CoordPanel->SetGradient(true);
    // Undone by UnsubscribeMessages in the destructor.
    CoordPanel->SubscribeMessages();
    top->addWidget(CoordPanel);

    auto* search = new TSearchPanel(TopPanel);
    SearchPanel = search;
    SearchPanel->setObjectName("SearchPanel");
    SearchPanel->setFixedHeight(kSearchPanelHeight);
    SearchPanel->BevelOuter = SearchPanel->BevelInner = TB8BevelKind::None;
    // Continues from the colour that the coordinates panel ends with.
    SearchPanel->SetGradientColor2(middle);
    SearchPanel->SetGradientColor1(kGradientBottom);
    SearchPanel->SetGradient(true);
    top->addWidget(SearchPanel);

    DropDownButton = new QToolButton(SearchPanel);
    DropDownButton->setObjectName("SearchDropDown");
    DropDownButton->setAutoRaise(true);
    DropDownButton->setIcon(DownArrow());
    DropDownButton->setIconSize(QSize(7, 4));
    QObject::connect(DropDownButton, &QToolButton::clicked, [this] { PopupSearchMenu(); });

    SearchButton = new QToolButton(SearchPanel);
    SearchButton->setObjectName("SearchButton");
    SearchButton->setAutoRaise(true);
    SearchButton->setText("Search Places");
    // Must agree with the caption above and with the menu item checked at the start, all of them
    // kind 0.
    SearchButtonTag = 0;
    QObject::connect(SearchButton, &QToolButton::clicked, [this] { SearchNow(); });

    SearchEdit = new QLineEdit(SearchPanel);
    SearchEdit->setObjectName("SearchEdit");
    SearchEdit->setFrame(false);
    QFont font = SearchEdit->font();
    font.setPointSize(10);
    SearchEdit->setFont(font);
    // Qt sends textEdited for the user's changes only, so text set by code does not start the
    // delay.
    QObject::connect(SearchEdit, &QLineEdit::textEdited, [this] { SearchTextChanged(); });
    QObject::connect(SearchEdit, &QLineEdit::returnPressed, [this] { SearchNow(); });
    search->DropDown = DropDownButton;
    search->Button = SearchButton;
    search->Edit = SearchEdit;
    // The pointers are complete only now, so the first placing is done by hand.
    search->Place();

    // The kinds of search.
    SearchMenu = std::make_unique<platform::TPopupMenu>();
    static const char* const kinds[3] = {"Search Places", "Search Owners", "Search Companies"};
    // The tag is both the index of the caption and the value later passed to SetKind, so the order
    // here must match CaptionOfKind.
    for (int tag = 0; tag < 3; ++tag) {
        platform::TMenuItem* item = platform::AddMenuItem(
            SearchMenu.get(), -1, nullptr, kinds[tag], [this](platform::TMenuItem* sender) { ChooseKind(sender->Tag); },
            tag, true, 1);
        item->SetChecked(tag == 0);
    }
    platform::AddMenuItem(SearchMenu.get(), -1, nullptr, "-", nullptr, 0, false, 0);
    // Not a radio item, so ChooseKind leaves its check mark alone.
    WholeCountryItem = platform::AddMenuItem(SearchMenu.get(), -1, nullptr, "Search whole Country",
                                             [this](platform::TMenuItem*) { ToggleWholeCountry(); }, -1, false, 0);
    WholeCountryItem->SetChecked(false);
    // A toggle from the start: its box shows "off" as plainly as "on", and
    // the search box says which area a search covers.
    WholeCountryItem->QtAction()->setCheckable(true);
    // Needs the search box, which exists by now.
    ShowSearchArea();

    // Bottom panel: the main tree over its action bar.
    BottomPanel = new QWidget(Splitter);
    BottomPanel->setObjectName("MainPageBottom");
    auto* bottom = new QVBoxLayout(BottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    SearchNote = new QLabel(BottomPanel);
    SearchNote->setObjectName("SearchNote");
    // Notes can hold file paths and typed text, so Qt must not read them as markup.
    SearchNote->setTextFormat(Qt::PlainText);
    SearchNote->setWordWrap(true);
    SearchNote->setContentsMargins(4, 3, 4, 3);
    SearchNote->hide();
    bottom->addWidget(SearchNote);
    auto* tree = new TB8Treeview(BottomPanel);
    tree->setObjectName("MainTree");
    bottom->addWidget(tree, 1);
    // Unlike the mode bar, this one draws from the action images, with a second list for numbers
    // from 20 on.
    ActionBar.reset(CreateActionBar(BottomPanel, images ? &images->ActImages : nullptr));
    ActionBar->Widget()->setObjectName("MainTreeActionBar");
    ActionBar->Widget()->setFixedHeight(kActionBarHeight);
    if (images) {
        ActionBar->ExtraImages = &images->CXImageListActionImages;
        ActionBar->ExtraImageOffset = 20;
    }
    bottom->addWidget(ActionBar->Widget());

    const TColor treeColour = settings ? settings->TreeviewColor : 0xF0FBFF;
    const TColor infoColour = settings ? settings->TreeviewStaticTextColor : 0xC0C0C0;
    MainTree = std::make_unique<TB8VTVManagerMain>(tree);
    MainTree->SetInfoTextColor(infoColour);
    MainTree->ActionBar = ActionBar.get();
    MainTree->Attach();
    tree->setFrameShape(QFrame::NoFrame);
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Base, ToQColor(treeColour));
    tree->setPalette(palette);
    tree->setAutoFillBackground(true);

    // The top panel becomes index 0 and the bottom one index 1. Only index 1 stretches, so extra
    // height goes to the tree.
    Splitter->addWidget(TopPanel);
    Splitter->addWidget(BottomPanel);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    // The host may have no height yet, hence the minimum of 1. FitSplitter corrects the sizes when
    // the splitter is shown or resized.
    Splitter->setSizes({kTopPanelHeight, std::max(1, host->height() - kTopPanelHeight - kSplitterHeight)});
    // Qt sends this when the handle is moved, not for setSizes, so the calls in FitSplitter do not
    // count as the user's choice.
    QObject::connect(Splitter, &QSplitter::splitterMoved, [this] { SplitterMoved = true; });
    // The watcher is a child of the splitter and is freed with it.
    Splitter->installEventFilter(new TMainPageResizeWatch(Splitter, [this] { FitSplitter(); }));
    FitSplitter();
}

int TB8SidebarPageMain::LeastBottomHeight() const
{
    const TB8Treeview* tree = MainTree ? MainTree->Tree() : nullptr;
    const int row = tree ? tree->DefaultNodeHeight() : 18;
    int note = 0;
    // isHidden is false for a note that was switched on while the page itself is not on screen, so
    // its height is counted in that case too.
    if (SearchNote && !SearchNote->isHidden())
        note = SearchNote->heightForWidth(std::max(1, Splitter ? Splitter->width() : SearchNote->width()));
    // heightForWidth may return -1, which counts as no height.
    return kActionBarHeight + kLeastTreeRows * row + std::max(0, note);
}

void TB8SidebarPageMain::FitSplitter()
{
    // Once the user has moved the handle, the division is theirs.
    if (!Splitter || !TopPanel || SplitterMoved) return;
    const int total = Splitter->height() - kSplitterHeight;
    // No usable height yet; a later resize or show event tries again.
    if (total <= 0) return;
    // The bottom part gets its least height first and the top takes the rest within its limits.
    // Say the bottom needs 200 and the top may have 100 to 300: a total of 400 gives the top 200,
    // 250 gives 100, and 700 gives 300. The lower limit must not exceed kTopPanelHeight, as clamp
    // requires.
    int top = std::clamp(total - LeastBottomHeight(), TopPanel->minimumHeight(), kTopPanelHeight);
    Splitter->setSizes({top, std::max(1, total - top)});
    // The estimate may miss a frame or the note's last line: what the tree
    // then lacks comes from the overview too.
    const TB8Treeview* tree = MainTree ? MainTree->Tree() : nullptr;
    // Only a visible tree has a viewport height worth measuring.
    if (tree && tree->isVisible()) {
        const int lack = kLeastTreeRows * tree->DefaultNodeHeight() - tree->viewport()->height();
        if (lack > 0 && top > TopPanel->minimumHeight()) {
            // Takes just the missing pixels and stops at the top panel's minimum, even if the tree
            // still lacks some.
            top = std::max(TopPanel->minimumHeight(), top - lack);
            Splitter->setSizes({top, std::max(1, total - top)});
        }
    }
}

// ---------------------------------------------------------------- search box

std::string TB8SidebarPageMain::CaptionOfKind(int tag)
{
    switch (tag) {
    case 0: return "Search Places";
    case 1: return "Search Owners";
    case 2: return "Search Companies";
    default: return "Search";
    }
}

int TB8SidebarPageMain::SearchKind() const { return SearchButtonTag; }

bool TB8SidebarPageMain::WholeCountry() const { return WholeCountryOn; }

void TB8SidebarPageMain::SearchTextChanged()
{
    // Switching off and on again starts the delay anew, so a run of key presses leads to one
    // search after the last of them.
    SearchTimer->SetEnabled(false);
    SearchTimer->SetInterval(kSearchDelayMs);
    // Stays off while a search runs, as RunSearch would ignore the call.
    SearchTimer->SetEnabled(!Searching);
}

void TB8SidebarPageMain::SearchTimerFired()
{
    // Makes each delay fire once.
    SearchTimer->SetEnabled(false);
    SearchNow();
}

void TB8SidebarPageMain::SearchNow()
{
    // Drops a pending delay, so pressing Return is not followed by the same search a second time.
    SearchTimer->SetEnabled(false);
    // The box's text is converted before it is passed on. Without a box the text is empty, which
    // RunSearch ignores.
    RunSearch(SearchEdit ? platform::Utf8ToCp1252(SearchEdit->text().toStdString()) : std::string());
}

void TB8SidebarPageMain::ChooseKind(int tag)
{
    SearchButtonTag = tag;
    if (SearchButton) SearchButton->setText(QString::fromStdString(CaptionOfKind(tag)));
    if (SearchMenu)
        for (int i = 0; i < SearchMenu->Items().Count(); ++i) {
            platform::TMenuItem* item = SearchMenu->Items().Items(i);
            // Checks the chosen kind and unchecks the other radio items; separators and the
            // whole-country switch are skipped.
            if (item->RadioItem()) item->SetChecked(item->Tag == tag);
        }
    // Repeats the search with the new kind, but after the delay, unlike the whole-country switch.
    SearchTextChanged();
}

void TB8SidebarPageMain::ShowSearchArea()
{
    if (!SearchEdit) return;
    const QString area = WholeCountry() ? QStringLiteral("Searching the whole country")
                                        : QStringLiteral("Searching the map view");
    SearchEdit->setPlaceholderText(area);
    // The placeholder disappears once something is typed, while the tooltip can still tell the
    // area.
    SearchEdit->setToolTip(area);
}

void TB8SidebarPageMain::ToggleWholeCountry()
{
    if (!WholeCountryItem) return;
    WholeCountryOn = !WholeCountryOn;
    WholeCountryItem->SetChecked(WholeCountryOn);
    ShowSearchArea();
    // Searches at once, and with an empty box does nothing.
    SearchNow();
}

void TB8SidebarPageMain::PopupSearchMenu()
{
    if (!SearchMenu || !DropDownButton) return;
    QMenu* menu = SearchMenu->QtMenu();
    // The menu's right edge is lined up with the button's: with the corner at 500 and a menu 140
    // wide, it opens at 360. Without a Qt menu the width counts as 0.
    const QPoint corner = DropDownButton->mapToGlobal(QPoint(DropDownButton->width(), DropDownButton->height()));
    const int width = menu ? menu->sizeHint().width() : 0;
    SearchMenu->Popup(corner.x() - width, corner.y());
}

void TB8SidebarPageMain::ShowSearchNote(const std::string& note)
{
    if (!SearchNote) return;
    // A folder's path may be wider than the page: it may break after each
    // separator as well as between words.
    QString text = QString::fromStdString(platform::Cp1252ToUtf8(note));
    // The added character has no width but allows a line break. The tooltip gets the text without
    // it.
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    SearchNote->setText(text);
    SearchNote->setToolTip(QString::fromStdString(platform::Cp1252ToUtf8(note)));
    SearchNote->setVisible(!note.empty());
    // Must follow the change of visibility, because LeastBottomHeight counts the note only while
    // it is not hidden.
    FitSplitter();
}

void TB8SidebarPageMain::RunSearch(const std::string& typed)
{
    // Only leading spaces and tabs are dropped; those inside or at the end remain.
    size_t first = 0;
    while (first < typed.size() && (typed[first] == ' ' || typed[first] == '\t')) ++first;
    std::string text = typed.substr(first);
    // Searching also stops a call that arrives while an earlier search is still running.
    if (text.empty() || Searching) return;
    Searching = true;
    TQCursorManager* cursors = TQCursorManager::AccessInstance(0);
    if (cursors) cursors->PushCursor(crHourGlass);
    platform::RunReportingErrors([&] {
        TB8SearchAccess* search = TB8SearchAccess::Installed();
        auto* root = dynamic_cast<TB8AbsSearchResultRoot*>(ResultsRoot);
        // Leaves only the lambda, so the cursor and the Searching flag are still put back below.
        if (!search || !root) return;
        search->SetLimitToView(!WholeCountry());
        search->SetKind(SearchKind());
        TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
        // Without a projection controller the search works in mpNZTM.
        const int renderProjection = projection ? int(projection->CurrentProjection) : int(mpNZTM);
        // Names and index positions from the previous search are cleared before the new one fills
        // the root.
        root->GetExtraNames().clear();
        root->SetFirstIndex(0);
        root->SetNextIndex(0);
        // The root keeps the text as typed, while the search itself gets the capitalised form.
        root->SetSearchText(text);
        root->SetSearchRect(ViewRect);
        root->SetSearchProjection(uint8_t(renderProjection));
        root->SetResultClass(&TB8SearchResult::StaticClass());
        // The first letter in capitals, a letter beyond 1252 ("ōtaki") too.
        const size_t firstLetter = platform::LetterSize(text, 0);
        const std::string capitalised = platform::UpperCaseLetters(text.substr(0, firstLetter)) + text.substr(firstLetter);
        search->Search(root, capitalised, ViewRect, renderProjection, &TB8SearchResult::StaticClass(), 0, true);
        // Read after the search, so the note belongs to this run. An empty one hides the label.
        ShowSearchNote(search->Note());
        MessageBus().PostItem(this, root, 32, {msgShowInSidebar});
    });
    if (cursors) cursors->PopCursor();
    // Reset last, so that new calls are accepted again.
    Searching = false;
}
