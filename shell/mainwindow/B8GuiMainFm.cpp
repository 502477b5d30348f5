/*
 * Runs the main window from creation to destruction and ties the program's controllers together.
 * DoOnCreate makes the timers, DoAfterAppFormBuilt connects the GUI controller, the command table,
 * the map's services, the message bus and the menus, and DoAfterShown applies the settings and
 * posts the first view. DoAppClose and DoBeforeDestroy undo these ties. The caption is put
 * together from fields that bus messages change, and optional features are reached through one
 * shared record of function objects. The timers must exist before bus messages arrive, and the
 * command table before the menus are built.
 */
#include "shell/mainwindow/B8GuiMainFm.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <charconv>
#include <exception>
#include <vector>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8OverlaySettings.h"
#include "display/render/QRenderElements.h"
#include "platform/gfx/Bitmap32.h"
#include "display/view/B8ControlerCurrentViewDEM.h"
#include "display/view/B8ControlerEditing.h"
#include "display/view/B8GuiShapeForms.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/objects/B8Types.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QRegistry.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Timer.h"
#include "shell/B8ControlerIO.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/actions/QActionControler.h"
#include "shell/clipboard/B8ControlerClipboard.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/controllers/B8ControlerExport.h"
#include "shell/dialogs/B8GuiGotoPropertiesDialog.h"
#include "shell/dialogs/B8GuiRenderFolderWizardFm.h"
#include "shell/gui/B8ControlerGUI.h"
#include "shell/settings/B8ControlerSettings.h"

// One record for the whole process, made on first use. A step left empty means that its feature is
// absent, and callers go through Run or test the step first.
TB8MainFormSubsystemSteps& MainFormSubsystemSteps() {
    static TB8MainFormSubsystemSteps steps;
    return steps;
}

namespace {

// Calls a step if it is set; an empty step does nothing, or gives the default value of its result,
// such as false for IsScriptServerActive. The void case is separate because it has no value to
// return.
template <class F, class... A>
auto Run(const std::function<F>& step, A&&... args) {
    using R = typename std::function<F>::result_type;
    if constexpr (std::is_void_v<R>) {
        if (step) step(std::forward<A>(args)...);
    } else {
        return step ? step(std::forward<A>(args)...) : R{};
    }
}

TB8ControlerMsg* Bus() { return TB8ControlerMsg::Instance(); }

// The overlays read the colours and label modes of the settings from their
// own record: it follows every settings change (each posts an overlay change).
void CopyOverlaySettings() {
    TB8ControlerSettings* s = TB8ControlerSettings::AccessInstance(0);
    // Without a settings object the overlays keep the values copied last.
    if (!s) return;
    TB8OverlaySettings& o = OverlaySettings();
    o.GridColor = s->GridColor;
    o.RulerLineColor = s->RulerLineColor;
    o.RulerInfoTextColor = s->RulerInfoTextColor;
    o.RulerShadowColor = s->RulerShadowColor;
    o.RulerDistanceMode = s->RulerDistanceMode;
    o.RulerAngleMode = s->RulerAngleMode;
    o.EditLineColor = s->EditLineColor;
    o.EditInfoTextColor = s->EditInfoTextColor;
    o.EditShadowColor = s->EditShadowColor;
    o.EditDistanceMode = s->EditDistanceMode;
    o.EditAngleMode = s->EditAngleMode;
}

// None when there is no controller or it is of another class; request 0 does not create one.
// Callers have to test the result.
TB8ControlerGUI* Gui() { return dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0)); }

TQMOBaseMapper* MainMap() {
    TB8ControlerGUI* gui = Gui();
    return gui ? gui->GetMainMap() : nullptr;
}

// Gives the product's projection controller, which can convert rectangles and knows a default
// view. Code that needs only the current projection number asks the base class directly.
TB8ControlerProjection* Projection() {
    return dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0));
}

// The window's message boxes: the application's dialog service, so that
// every question of the program is asked the same way (and parented).
TQMsgResult AskUser(const std::string& text, TQMsgKind kind, TQMsgButtons buttons) {
    TQAppControl* app = TQAppControl::AccessInstance(0);
    TQDialogService* dialogs = app ? app->DialogService() : nullptr;
    // With nobody to ask, the answer is Cancel. Confirm accepts only Yes, so an unanswered
    // question never counts as agreement.
    if (!dialogs) return TQMsgResult::Cancel;
    return dialogs->MessageBox(text, kind, buttons);
}

// The action table's side of the GUI controller. Each hook looks the
// controller up when it runs: the table outlives it at close.
void InstallGuiCommandHooks(TB8ControlerAction& table) {
    // The address search and the update window come with their features:
    // until one is there, its command stays disabled.
    table.Effects["SearchAddressSearch"].Enabled = [] {
        // Tests only whether the step is set and does not call it.
        return static_cast<bool>(MainFormSubsystemSteps().ShowAddressSearch);
    };
    table.Effects["AppUpdate"].Enabled = [] { return static_cast<bool>(MainFormSubsystemSteps().ShowUpdateDialog); };
    table.Gui.ToggleSidebar = [] {
        if (TB8ControlerGUI* gui = Gui()) gui->ToggleSidebar();
    };
    table.Gui.SidebarShown = [] {
        TB8ControlerGUI* gui = Gui();
        return gui && gui->IsSidebarShown();
    };
    // The main tree is the first page's: map markers, locations and styles.
    table.Gui.MainTreeSelection = []() -> TQC* {
        TB8ControlerGUI* gui = Gui();
        // A selected item that is not a TQC gives none, just as no selection does.
        return gui ? dynamic_cast<TQC*>(gui->GetSelection(apMain)) : nullptr;
    };
    table.Confirm = [](const std::string& text) {
        return AskUser(text, TQMsgKind::Confirmation, TQMsgButtons::YesNo) == TQMsgResult::Yes;
    };
    table.ShowInfo = [](const std::string& text) { AskUser(text, TQMsgKind::Information, TQMsgButtons::OK); };
    table.GetSelection = [](int page) -> TQCItem* {
        TB8ControlerGUI* gui = Gui();
        return gui ? gui->GetSelection(page) : nullptr;
    };
    table.DeleteSelectedInPage = [](int page) {
        if (TB8ControlerGUI* gui = Gui()) gui->DeleteSelectedInPage(page);
    };
    // The hook refers to the table that holds it, so it can use the table's current ShowInfo.
    table.CopyMapToClipboard = [&table] {
        TB8ControlerGUI* gui = Gui();
        // Said only when the picture reached the clipboard.
        if (gui && gui->CopyMapToClipboard(gui->GetMainMap()) && table.ShowInfo)
            table.ShowInfo("Map copied to the clipboard.");
    };
    table.ShowLegend = [] {
        if (TB8ControlerGUI* gui = Gui()) gui->ShowLegend();
    };
    table.ChangeFontSize = [](int delta) {
        TB8ControlerGUI* gui = Gui();
        if (!gui) return;
        // Only the sign counts: a delta of 3 is still one step, and 0 changes nothing.
        if (delta > 0) gui->IncreaseFontSize();
        else if (delta < 0) gui->DecreaseFontSize();
    };
    // Both windows run modally: they act on the item handed to them, which
    // must not be deleted from its tree while they are open.
    table.ShowFolderWizard = [](TQC* folder) {
        TB8ControlerGUI* gui = Gui();
        // A folder without children has nothing to work on, so the wizard does not open.
        if (!gui || !folder || folder->GetChildCount() == 0) return;
        TB8GuiRenderFolderWizardForm* wizard = gui->FolderWizard();
        wizard->Folder = folder;
        wizard->exec();
        // exec returns once the window is closed; the pointer is dropped then, since the folder
        // may be deleted afterwards.
        wizard->Folder = nullptr;
    };
    table.ShowGotoProperties = [](TQCItem* item) {
        TB8ControlerGUI* gui = Gui();
        auto* location = dynamic_cast<TB8AbsGoto*>(item);
        // The cast also turns away selected items that are not locations.
        if (!gui || !location) return;
        TB8GuiGotoPropertiesDialog* dialog = gui->GotoPropertiesDialog();
        dialog->SetLocation(location);
        dialog->exec();
        dialog->SetLocation(nullptr);
    };
}

// Ends with a backslash because the product name is appended directly as the last key.
constexpr const char* kAppPathsKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

} // namespace

// --- Free helpers ---------------------------------------------------------------------

std::string ComposeMainCaption(const TB8CaptionParts& parts) {
    std::string caption = parts.AppTitle + " (Not for navigation)";
    if (!parts.SchemeName.empty()) caption += "    [Current map scheme: " + parts.SchemeName + "]";
    if (parts.ScriptServerActive) caption += "    <Script Server Active>";
    // The projection gives way to a short status. With title "T", scheme "Roads", projection "P"
    // and status "Ready" the caption reads "T (Not for navigation)    [Current map scheme: Roads]
    // Rendering in P    (Ready)".
    if (parts.ShortStatus.empty()) caption += "    Rendering in " + parts.ProjectionName;
    if (!parts.ShortStatus.empty() || !parts.StatusText.empty()) {
        caption += "    (" + parts.ShortStatus;
        // The comma appears only between two texts: "Zoom" and "Ready" give "(Zoom, Ready)",
        // "Ready" alone gives "(Ready)".
        if (!parts.ShortStatus.empty() && !parts.StatusText.empty()) caption += ", ";
        caption += parts.StatusText + ")";
    }
    return caption;
}

std::string ViewRectToText(const TRect& rect) {
    // The order is top, left, bottom, right: left 100, top 900, right 500, bottom 200 become
    // "900,100,200,500". ViewRectFromText reads the same order, so both must change together.
    return std::to_string(rect.Top) + "," + std::to_string(rect.Left) + "," + std::to_string(rect.Bottom) + "," +
           std::to_string(rect.Right);
}

// Reads four whole numbers separated by commas, with spaces allowed around each. The caller's
// rectangle is written only on success, so a failed read leaves it as it was.
bool ViewRectFromText(const std::string& text, TRect& rect) {
    int32_t values[4];
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        const char* first = text.data() + pos;
        const char* last = text.data() + text.size();
        auto [end, ec] = std::from_chars(first, last, values[i]);
        // An empty field, a letter, a leading plus sign or a number beyond 32 bits ends the
        // reading here.
        if (ec != std::errc() || end == first) return false;
        pos = static_cast<size_t>(end - text.data());
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (i < 3) {
            if (pos >= text.size() || text[pos] != ',') return false;
            ++pos;
        }
    }
    // Anything after the fourth number makes the text invalid, so a fifth value is not quietly
    // dropped.
    if (pos != text.size()) return false;
    // The text starts with the top but the rectangle with the left edge, hence the swapped
    // indexes: "900,100,200,500" becomes left 100, top 900, right 500, bottom 200.
    const TRect parsed{values[1], values[0], values[3], values[2]};
    // World rectangles have y up: the top lies above the bottom.
    if (!(parsed.Top > parsed.Bottom && parsed.Right > parsed.Left)) return false;
    rect = parsed;
    return true;
}

// Chooses the view for the start. The saved view is used unchanged if its projection is still the
// current one, and converted if not; the current projection's default view stands in when
// restoring is off, the saved view was unreadable or the conversion fails.
TRect StartingView(bool restoreLastView, bool lastViewValid, const TRect& lastView, int lastViewProjection,
                   int currentProjection) {
    TB8ControlerProjection* projection = Projection();
    const TRect fallback = projection ? projection->GetDefaultViewRect() : TRect{};
    if (!restoreLastView || !lastViewValid) return fallback;
    if (lastViewProjection == currentProjection) return lastView;
    TRect converted{};
    // Any answer other than cpDone discards the converted rectangle, which might be incomplete.
    if (projection && projection->ConvertRect(lastViewProjection, currentProjection, converted, lastView) == cpDone)
        return converted;
    return fallback;
}

// --- Class answers ----------------------------------------------------------------------

void TB8MainFormClass::CheckInstallation(std::string& folder, std::string& error) const {
    error.clear();
    // The registered path comes first, and the data folder is asked only when that value is empty.
    // A registered path whose folder does not exist is reported as an error. An empty error text
    // means the installation was found.
    std::string path = RegGetString(HKEY_LOCAL_MACHINE, std::string(kAppPathsKey) + ProductName(),
                                    "Path" + PathValueSuffix(), "");
    if (path.empty()) path = InstalledDataFolder();
    if (path.empty() || !platform::DirectoryExists(path)) {
        std::string address = ProjectAddress();
        if (address.empty()) address = "the project's web site";
        error = "Incomplete installation - please visit " + address + " for an installation program";
    }
}

// --- Construction -------------------------------------------------------------------------

TB8MainForm::TB8MainForm(QWidget* parent) : TB8MainFormBase(parent) {
    setWindowTitle("Brakon");
    resize(792, 573);
    setMinimumSize(640, 480);
    // Other processes find the window by this name (the second start).
    setObjectName("Brakon8MainWindow");
    MainActionList = std::make_unique<TQActionList>();
    MainActionList->SetWindow(this);
    // F10 is taken by this action, so it does nothing (no menu-bar focus).
    Action1 = new QAction("Action1");
    Action1->setShortcut(QKeySequence(Qt::Key_F10));
    Action1->setShortcutContext(Qt::WindowShortcut);
    MainActionList->Add(Action1, nullptr, [](QAction*) {});
}

TB8MainForm::~TB8MainForm() {
    // The base destructor runs only its own steps: this window's are run
    // here while it is still whole.
    Destroy();
}

const TQAppMainFormClass& TB8MainForm::FormClass() const {
    static const TB8MainFormClass cls;
    return cls;
}

TQAppControl::CreateFn TB8MainForm::AppControlClass() { return &TB8ControlerApp::New; }

// The file dialogs are installed when the returned function runs, together with the making of the
// controller, not when this method is called.
TQControlerIO::TCreate TB8MainForm::ControlerIOClass() {
    return [] {
        TB8ControlerIO::InstallFileDialogs();
        return static_cast<TQControlerIO*>(new TB8ControlerIO());
    };
}

TB8ControlerMainMapInteractor::TManagerClass TB8MainForm::MapInteractionManagerClass() {
    return [] { return std::unique_ptr<TB8ManagerMapInteractionBase>(new TB8ManagerMapInteraction()); };
}

bool TB8MainForm::ShowDataItem(void* item) {
    Bus()->PostItem(this, item, 7, TB8MsgSet{msgShowInSidebar});
    // The message has no answer, so true says that the request was posted, not that the item was
    // found in the sidebar.
    return true;
}

bool TB8MainForm::CursorOverMap() {
    TQMOBaseMapper* map = MainMap();
    // A hidden map does not count, even if the cursor is within its area.
    if (!map || !map->Widget() || !map->Widget()->isVisible()) return false;
    QWidget* widget = map->Widget();
    // The cursor position is in screen coordinates and must be mapped into the widget, whose
    // rectangle starts at 0, 0.
    return widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
}

// --- Caption ------------------------------------------------------------------------------

std::string TB8MainForm::GetCaption() {
    TB8CaptionParts parts;
    parts.AppTitle = HasAppControl() ? AppControl()->AppTitle() : "Brakon 8.42";
    parts.SchemeName = SchemeName;
    parts.ScriptServerActive = Run(MainFormSubsystemSteps().IsScriptServerActive);
    parts.ShortStatus = ShortStatus;
    parts.StatusText = StatusText;
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    // Without a projection controller the code 2 is used, as it is when the settings are read and
    // written.
    parts.ProjectionName = ProjectionToStr(projection ? projection->CurrentProjection : 2);
    return ComposeMainCaption(parts);
}

// The program's texts are in code page 1252, while Qt expects UTF-8 here: the single byte E9 for é
// has to become C3 A9, or the title would show a broken character.
void TB8MainForm::UpdateCaption() { setWindowTitle(QString::fromStdString(platform::Cp1252ToUtf8(GetCaption()))); }

// --- Creation -----------------------------------------------------------------------------

void TB8MainForm::DoOnCreate() {
    TB8MainFormBase::DoOnCreate();
    const QStringList arguments = QCoreApplication::arguments();
    // Starts at 1 because argument 0 is the program itself.
    for (int i = 1; i < arguments.size(); ++i) OpenDocumentArgument(arguments[i].toStdString());
    ShortStatus.clear();
    AboutForm = nullptr;
    AboutImage = nullptr;
    auto makeTimer = [](uint32_t interval) {
        auto timer = std::make_unique<platform::TTimer>();
        timer->SetInterval(interval);
        timer->SetEnabled(false); // the bus messages start them
        return timer;
    };
    CaptionTimer = makeTimer(5000);
    // Each of the three timers switches itself off when it fires, so one start gives one run. This
    // one puts the regular caption back after a transient one.
    CaptionTimer->OnTimer = [this](platform::TTimer* t) {
        t->SetEnabled(false);
        UpdateCaption();
    };
    // Short texts that arrive while this timer runs share one caption update, which shows the
    // latest of them. This keeps fast progress messages from redrawing the title each time.
    StatusRefreshTimer = makeTimer(100);
    StatusRefreshTimer->OnTimer = [this](platform::TTimer* t) {
        t->SetEnabled(false);
        UpdateCaption();
    };
    StatusClearTimer = makeTimer(5000);
    StatusClearTimer->OnTimer = [this](platform::TTimer* t) {
        t->SetEnabled(false);
        // Once the short status is empty the caption names the projection again.
        ShortStatus.clear();
        UpdateCaption();
    };
    SchemeName.clear();
    ActionsMenu = nullptr;
    QFont f = font();
    f.setFamily("Arial");
    setFont(f);
}

void TB8MainForm::DoInitApp() {
    TB8MainFormBase::DoInitApp();
    Trace("main page classes");
    RegisterSidebarPageClasses();
    Trace("main update state");
    const std::string ini = AddPathDelimiter(TQControlerIO::Instance()->GetUpdatesFolder(true)) + "BrakonUpdate.ini";
    // Looked up before OpenUpdateState gets the path, so the flag tells whether the file was there
    // before that step.
    const bool existed = platform::FileExists(ini);
    Run(MainFormSubsystemSteps().OpenUpdateState, AppControl()->UpdatesKey(), ini, existed);
    Run(MainFormSubsystemSteps().InstallDownloadedPackages);
}

void TB8MainForm::SubscribeMessages() {
    // The handlers are registered under this window's address, so RemoveHandlers(this) drops them
    // together. They use the window and its timers and must be gone before either is destroyed.
    TB8ControlerMsg* bus = Bus();
    bus->AddTextHandler(this, TB8MsgSet{msgStatusText}, [this](void*, const std::string& text) {
        StatusText = text;
        UpdateCaption();
    });
    bus->AddTextHandler(this, TB8MsgSet{msgStatusTextShort}, [this](void*, const std::string& text) {
        // This text has no time limit, so a pending clearing is called off. Otherwise a timed text
        // at 0 seconds would wipe a text set at 3 seconds when its 5 seconds were over.
        StatusClearTimer->SetEnabled(false);
        ShortStatus = text;
        StatusRefreshTimer->SetEnabled(true);
    });
    bus->AddTextHandler(this, TB8MsgSet{msgStatusTextTimed}, [this](void*, const std::string& text) {
        ShortStatus = text;
        // Switching off and on starts the 5 seconds anew: a text set 3 seconds after another one
        // stays until second 8.
        StatusClearTimer->SetEnabled(false);
        StatusClearTimer->SetEnabled(true);
        StatusRefreshTimer->SetEnabled(true);
    });
    bus->AddTextHandler(this, TB8MsgSet{msgShowTransientCaption}, [this](void*, const std::string& text) {
        // Written straight to the title and kept in no field, so any UpdateCaption replaces it, at
        // the latest the one from CaptionTimer.
        setWindowTitle(QString::fromStdString(platform::Cp1252ToUtf8(text)));
        CaptionTimer->SetEnabled(false);
        CaptionTimer->SetEnabled(true);
    });
    bus->AddNotifyHandler(this, TB8MsgSet{msgCaptionChanged}, [this](void*) { UpdateCaption(); });
    bus->AddNotifyHandler(this, TB8MsgSet{msgShowAddressSearch}, [](void*) {
        // The map is looked up when the message arrives; without one the search gets an empty
        // rectangle.
        TQMOBaseMapper* map = MainMap();
        Run(MainFormSubsystemSteps().ShowAddressSearch, map ? map->GetViewRect() : TRect{});
    });
    bus->AddNotifyHandler(this, TB8MsgSet{msgShowUpdateDialog},
                          [](void*) { Run(MainFormSubsystemSteps().ShowUpdateDialog); });
    bus->AddTextHandler(this, TB8MsgSet{msgSchemeApplied}, [this](void*, const std::string& text) {
        SchemeName = text;
        UpdateCaption();
    });
    bus->AddTextHandler(this, TB8MsgSet{msgSchemeSaved}, [this](void*, const std::string& text) {
        SchemeName = text;
        UpdateCaption();
    });
    bus->AddTextHandler(this, TB8MsgSet{msgSchemeRenamed}, [this](void* sender, const std::string& text) {
        // Posted before the rename: the style still has its old name.
        // The sender is the item (posted as TQCItem*); only a map style counts.
        auto* style = dynamic_cast<TB8SchemeEntry*>(static_cast<TQCItem*>(sender));
        // Only the style whose old name stands in the caption matters: with "Roads" shown,
        // renaming "Rivers" changes nothing. The test for an empty name keeps an unnamed style
        // from matching when no scheme is shown.
        if (SchemeName.empty() || !style || style->GetDisplayName() != SchemeName) return;
        SchemeName = text;
        UpdateCaption();
    });
    bus->AddNotifyHandler(this, TB8MsgSet{msgSchemeNameCleared}, [this](void*) {
        SchemeName.clear();
        UpdateCaption();
    });
}

void TB8MainForm::AddActionItem(QMenu* menu, const std::string& caption) {
    // The caption is the only link between menu and command. DoAfterAppFormBuilt therefore
    // installs the table before it builds the menus; the other way round, the items would become
    // disabled placeholders.
    auto* actions = TB8ControlerActionBase::AccessInstance(0);
    QAction* action = actions ? actions->FindByCaption(caption) : nullptr;
    if (action)
        menu->addAction(action);
    else {
        // A command whose subsystem has not landed stays in place, disabled.
        QAction* missing = menu->addAction(QString::fromStdString(caption));
        missing->setEnabled(false);
    }
}

void TB8MainForm::BuildProductMenus() {
    if (QMenu* file = FileMenu()) (void)file; // "E&xit" comes with the standard items
    if (QMenu* edit = EditMenu()) {
        AddActionItem(edit, "Save Current Location");
        edit->addSeparator();
        AddActionItem(edit, "Copy Map to Clipboard");
    }
    if (QMenu* view = ViewMenu()) {
        AddActionItem(view, "Toggle render projection");
        view->addSeparator();
        AddActionItem(view, "Jump to Map Coordinates...");
        view->addSeparator();
        AddActionItem(view, "Map Legend");
        view->addSeparator();
        AddActionItem(view, "Toggle Sidebar");
        view->addSeparator();
        AddActionItem(view, "Increase GUI Font Size");
        AddActionItem(view, "Decrease GUI Font Size");
    }
    QMenuBar* bar = MainMenu();
    // Both new menus are placed relative to View, so without it neither is made.
    if (bar && ViewMenu()) {
        // "Actions": found by its caption among the top-level items, made
        // when missing, and placed right after View.
        QAction* found = nullptr;
        for (QAction* a : bar->actions())
            if (a->text().remove('&') == "Actions") found = a;
        if (found && found->menu()) {
            ActionsMenu = found->menu();
            // Taken out first, so that the menu can be inserted at its new place and the positions
            // read below are already the final ones.
            bar->removeAction(found);
        } else {
            actionsRoot_ = std::make_unique<platform::TMenuItem>();
            actionsRoot_->SetCaption("Actions");
            ActionsMenu = actionsRoot_->QtMenu();
            ActionsMenu->setTitle("Actions");
        }
        const QList<QAction*> top = bar->actions();
        const int view = static_cast<int>(top.indexOf(ViewMenu()->menuAction()));
        // With File, Edit, View, Tools, Help, View has index 2 and Actions goes before Tools. If
        // View is the last menu there is no following item, and Qt then appends the new one.
        QAction* before = view + 1 < top.size() ? top[view + 1] : nullptr;
        bar->insertMenu(before, ActionsMenu);
        FillActionsMenu();
        // The map mode decides which commands the menu offers, so it is filled again each time it
        // is about to open.
        connect(ActionsMenu, &QMenu::aboutToShow, this, [this] { FillActionsMenu(); });

        // "Draw" follows Actions.
        DrawMenu = new QMenu("Draw", bar);
        // Read again because inserting Actions moved the later menus: Actions now has index 3, and
        // Draw goes before the item at 4.
        const QList<QAction*> now = bar->actions();
        const int actions = static_cast<int>(now.indexOf(ActionsMenu->menuAction()));
        QAction* afterActions = actions + 1 < now.size() ? now[actions + 1] : nullptr;
        bar->insertMenu(afterActions, DrawMenu);
        // The position in this array is the number passed to NewObjectCommand, 0 for "Add Icon" to
        // 3 for "Add Text", so the order must not be changed on its own.
        const char* const draw[] = {"Add Icon", "Add Polygon", "Add Line", "Add Text"};
        for (int i = 0; i < 4; ++i)
            connect(DrawMenu->addAction(draw[i]), &QAction::triggered, this,
                    [i] { TB8ControlerEditing::Instance()->NewObjectCommand(i); });
        DrawMenu->addSeparator();
        connect(DrawMenu->addAction("Add Predefined Shape..."), &QAction::triggered, this,
                [] { TB8ControlerEditing::Instance()->NewPredefinedShape(); });
    }
    if (QMenu* tools = ToolsMenu()) {
        AddActionItem(tools, "Update..");
        tools->addSeparator();
        AddActionItem(tools, "Address Search..");
    }
    if (QMenu* help = HelpMenu())
        connect(help->addAction("About Brakon..."), &QAction::triggered, this, [this] { ShowAbout(); });
}

void TB8MainForm::FillActionsMenu() {
    if (!ActionsMenu) return;
    if (actionsRoot_) {
        // The mode's commands are made anew each time: the menu's own items
        // come first.
        while (actionsRoot_->Count() > 0) actionsRoot_->Delete(actionsRoot_->Count() - 1);
        // Also removes the entries that AddActionItem put directly into the menu, which would
        // otherwise appear twice after the next filling.
        ActionsMenu->clear();
    }
    AddActionItem(ActionsMenu, "Jump to Map Coordinates...");
    TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::AccessInstance(0);
    // The mode's commands follow the fixed entry, and are left out while the map has no
    // interaction manager.
    if (holder && holder->HasManager() && actionsRoot_)
        holder->GetManager()->BuildContextMenu(actionsRoot_.get(), false);
}

void TB8MainForm::DoAfterAppFormBuilt() {
    Trace("main 1 update handlers");
    Run(MainFormSubsystemSteps().RegisterUpdateHandlers);
    Trace("main 2 interaction");
    TB8ControlerMainMapInteractor::Instance()->Activate();
    Trace("main 3 GUI controller");
    // The creating function makes the product's own class the instance behind the base accessor,
    // which is what allows Gui to cast it back.
    TB8ControlerGUIBase::AccessInstance(1, &TB8ControlerGUI::New)->AttachToForm(this);
    Trace("main 4 online map and tide viewer");
    Run(MainFormSubsystemSteps().RegisterBrowserMapHandlers);
    Run(MainFormSubsystemSteps().StartTideView);
    Trace("main 5 actions");
    if (auto* controler = dynamic_cast<TQActionControler*>(AppControl()->ActionControler()))
        TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<TB8ControlerAction>(); })
            ->Install(*controler, *MainActionList);
    // Fetched again without creating it: if the application's action controller was of another
    // class, no table has been installed above and the hooks are skipped.
    if (auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0))) {
        InstallGuiCommandHooks(*table);
        // Features add their effects after the window's hooks, so these are already set in the
        // table they receive.
        for (const auto& [library, install] : MainFormSubsystemSteps().InstallActionEffects)
            if (install) install(*table);
    }
    // The map's gestures reach the commands and the clipboard through these.
    TB8MainInteractionServices& services = TB8MainInteractionServices::Get();
    // Gives none for an unknown caption or before the table exists. The map works with the
    // platform's action type, hence the step from the Qt action through MenuAction.
    services.FindAction = [](const std::string& caption) -> platform::TAction* {
        auto* actions = TB8ControlerActionBase::AccessInstance(0);
        QAction* action = actions ? actions->FindByCaption(caption) : nullptr;
        return action ? actions->MenuAction(action) : nullptr;
    };
    services.AddMapMarkerAt = [](void*, TPoint world, uint8_t) {
        if (auto* actions = TB8ControlerActionBase::AccessInstance(0)) actions->AddMapMarkerAt(world);
    };
    services.AddLocationLine = [](TPoint world, bool withHeight, double height, bool withGridCell, bool beep) {
        TB8ControlerClipboard* clipboard = TB8ControlerClipboard::Instance();
        // Not-a-number stands for "no height", because 0 is a real height. A line with only the
        // grid cell therefore passes it, and a line with neither takes the plain copy.
        if (withHeight || withGridCell)
            clipboard->CopyLocationDetails(world, beep, withGridCell, withHeight ? height : std::nan(""));
        else
            clipboard->CopyLocation(world, beep);
    };
    // A copy-location drag keeps its lines (no clearing a second after
    // each) and copies them all at its end.
    services.SuspendAutoCopy = [](bool suspend) {
        TB8ControlerClipboard* clipboard = TB8ControlerClipboard::Instance();
        if (suspend) {
            clipboard->SetAutoClear(false);
            clipboard->SetAutoCopy(false);
        } else {
            // Copying comes back before clearing, so the gathered lines are copied while they are
            // still kept.
            clipboard->SetAutoCopy(true);
            clipboard->SetAutoClear(true);
        }
    };
    services.HeightAt = [](TPoint world) -> double {
        TB8ControlerCurrentViewDEM* dem = TB8ControlerCurrentViewDEM::AccessInstance(0);
        // Without an elevation controller the height is not-a-number, the same mark for "unknown"
        // that AddLocationLine passes on.
        return dem ? dem->GroundHeight(world) : std::nan("");
    };
    InstallEditingDialogs(*TB8ControlerEditing::Instance());
    Trace("main 6 export controller");
    TB8ControlerExport::Instance()->Subscribe();
    Trace("main 7 bus");
    // By now the GUI controller, the table and the map services are in place, so a message handled
    // from here on finds them.
    SubscribeMessages();
    Trace("main 8 menus");
    BuildProductMenus();
    Trace("main 9 feature controllers");
    InstallFeatureControlers();
    Trace("main 10 inherited");
    TB8MainFormBase::DoAfterAppFormBuilt();
}

void TB8MainForm::DoBeforeAfterShown() {
    // Hints stay up for 15 seconds (Qt's own time is about ten).
    HintHidePause = 15000;
    TB8MainFormBase::DoBeforeAfterShown();
}

// --- Settings -------------------------------------------------------------------------------

void TB8MainForm::ReadFormSettings(platform::Registry& key) {
    TB8MainFormBase::ReadFormSettings(key);
    TB8ControlerProjection* projection = Projection();
    const TRect fallback = projection ? projection->GetDefaultViewRect() : TRect{};
    const std::string defaultText = ViewRectToText(fallback);
    // An unreadable value is no view: the default view of the projection
    // stands in (a half-read rectangle would open anywhere).
    const std::string text = key.ValueExists("Last Map View") ? key.ReadString("Last Map View") : defaultText;
    // When nothing was saved, the default view's text takes the same way through the parser, so a
    // first start yields the projection's default view as a valid one.
    LastViewValid = ViewRectFromText(text, LastView);
    if (!LastViewValid) LastView = fallback;
    LastViewProjection = 2;
    try {
        if (key.ValueExists("Last Map View Projection")) {
            const int32_t code = key.ReadInteger("Last Map View Projection");
            // The code is kept in one byte. The range is tested before the cast, since 256 would
            // otherwise turn into 0 and name another projection.
            if (code >= 0 && code <= 255) LastViewProjection = static_cast<uint8_t>(code);
        }
    } catch (...) {
        LastViewProjection = 2;
    }
    if (key.ValueExists("Last Loaded Scheme")) {
        // A name that cannot be read is ignored and the current one stays, so reading the settings
        // goes on.
        try {
            SchemeName = key.ReadString("Last Loaded Scheme");
        } catch (...) {
        }
    }
    UpdateCaption();
}

void TB8MainForm::WriteFormSettings(platform::Registry& key) {
    TB8MainFormBase::WriteFormSettings(key);
    // Without a map the value saved earlier is left alone.
    if (TQMOBaseMapper* map = MainMap()) key.WriteString("Last Map View", ViewRectToText(map->GetViewRect()));
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    // The view's numbers mean something only in their projection, so StartingView needs this code
    // to decide between using and converting them.
    key.WriteInteger("Last Map View Projection", projection ? projection->CurrentProjection : 2);
    if (TB8ControlerSettings* settings = TB8ControlerSettings::AccessInstance(0)) settings->SaveToRegistry();
    key.WriteString("Last Loaded Scheme", SchemeName);
}

// --- After shown ------------------------------------------------------------------------------

void TB8MainForm::DoAfterShown() {
    TB8MainFormBase::DoAfterShown();
    Trace("main shown 2 settings applied");
    TB8ControlerSettings* settings = TB8ControlerSettings::Instance();
    settings->ApplySettings();
    // Copied once here because the handler below only sees changes that come later.
    CopyOverlaySettings();
    // Registered under the address of the overlay record and not of the window, so it needs its
    // own RemoveHandlers call at close.
    Bus()->AddNotifyHandler(&OverlaySettings(), TB8MsgSet{msgMapOverlayChanged}, [](void*) { CopyOverlaySettings(); });
    Trace("main shown 3 map browsing page");
    Bus()->PostItem(this, settings->Tree(TB8ControlerSettings::tMapBrowsing), 23, TB8MsgSet{msgShowInSidebar});
    Trace("main shown 4 starting view");
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    const int current = projection ? projection->CurrentProjection : 2;
    // The view, its projection and its validity were kept by ReadFormSettings; the projection is
    // compared with the one in force now.
    const TRect view = StartingView(settings->RestoreLastView, LastViewValid, LastView, LastViewProjection, current);
    Bus()->PostRect(this, view, 0, TB8MsgSet{msgMapSetView});
    Trace("main shown 5 rendering");
    // The queue is released only after the starting view has been posted, so drawing does not
    // begin for a view that is about to be replaced.
    if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0))
        if (TQCRenderQueueBase* queue = data->RenderQueue) queue->SetSuspended(false);
    Trace("main shown 6 default mode");
    TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::Instance();
    const int32_t mode = holder->GetDefaultMode();
    // The step to the number below makes the next call a real change even if the default mode was
    // already set: a default of 5 gives 4, then 5.
    holder->SetMode(mode - 1);
    holder->SetMode(mode);
    Trace("main shown 7 tree font");
    settings->FireSettingChange(360000);
    Trace("main shown 8 updates");
    Run(MainFormSubsystemSteps().CheckForUpdates);
    // Enabled and Checked follow their rules each time the loop goes idle
    // and before a menu opens, so menus, keys and bars show the state of now.
    MainActionList->UpdateWhenIdle();
    // The application's action controller keeps a list of its own beside the window's, and both
    // have to be refreshed.
    if (auto* controler = dynamic_cast<TQActionControler*>(AppControl()->ActionControler()))
        controler->Actions().UpdateWhenIdle();
    if (QMenuBar* bar = MainMenu())
        for (QAction* top : bar->actions())
            if (QMenu* menu = top->menu()) MainActionList->UpdateBeforeShow(menu);
}

// --- Keys -----------------------------------------------------------------------------------------

void TB8MainForm::FormKeyPress(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) return;
    TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::AccessInstance(0);
    // Escape leaves the current map mode for the default one; other keys have returned above.
    if (holder && holder->HasManager()) holder->SetMode(holder->GetDefaultMode());
}

// --- Second start -------------------------------------------------------------------------------

void TB8MainForm::HandOver(const std::string& text) {
    // The document is opened before the window is brought forward, and is handled like an argument
    // of a first start.
    OpenDocumentArgument(text);
    if (isMinimized()) showNormal();
    // A window hidden behind Qt's back (unmapped by another client) is
    // still "visible" to Qt: it is mapped anew.
    if (windowHandle() && !windowHandle()->isExposed()) hide();
    // show does nothing for a widget that Qt holds to be visible, which is why such a window was
    // hidden first.
    show();
    raise();
    activateWindow();
}

// --- About ------------------------------------------------------------------------------------------

namespace {

class TAboutForm : public QDialog {
public:
    using QDialog::QDialog;

protected:
    // Any key closes the window, where QDialog itself would react only to a few such as Escape.
    void keyPressEvent(QKeyEvent*) override { accept(); }
};

// A label has no click signal, so this one passes a mouse press on to a function, if one is set.
class TAboutImage : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent*) override {
        if (OnClick) OnClick();
    }
};

} // namespace

void TB8MainForm::ShowAbout() {
    try {
        const std::string file = TQControlerIO::Instance()->FindGUIFileEx("BrakonAbout.bmp", false);
        // Without the picture no window opens and no message appears.
        if (file.empty() || !platform::FileExists(file)) return;
        QPixmap picture;
        if (!picture.load(QString::fromStdString(platform::NativePath(file)))) return;
        // The window is built on the first call and kept for later ones, while the picture is
        // loaded anew each time.
        if (!AboutForm) {
            auto* form = new TAboutForm(this, Qt::FramelessWindowHint | Qt::Dialog);
            auto* image = new TAboutImage(form);
            image->OnClick = [form] { form->accept(); };
            auto* label = new QLabel(QString::fromStdString("8.42 () - Build " + std::to_string(8446)), form);
            label->setObjectName("AboutVersion");
            label->setAttribute(Qt::WA_TranslucentBackground);
            label->setStyleSheet("color: white; background: transparent;");
            label->move(4, 4);
            AboutForm = form;
            AboutImage = image;
        }
        AboutImage->setPixmap(picture);
        AboutImage->setGeometry(0, 0, picture.width(), picture.height());
        // The frameless window is exactly as large as the picture, which may differ from the last
        // one shown.
        AboutForm->setFixedSize(picture.size());
        // Centred on the window's screen: a picture of 400 by 300 on a screen of 1920 by 1080 with
        // origin 0, 0 goes from the centre 959, 539 to 759, 389.
        if (QScreen* screen = AboutForm->screen())
            AboutForm->move(screen->geometry().center() - QPoint(picture.width() / 2, picture.height() / 2));
        // Keeps the version text above the picture, which fills the whole window.
        if (QLabel* label = AboutForm->findChild<QLabel*>("AboutVersion")) label->raise();
        AboutForm->exec();
    } catch (...) {
        // The picture is decoration: nothing of it may stop the program.
    }
}

// --- Close and destruction ---------------------------------------------------------------------------

void TB8MainForm::DoAppClose(TQCloseAction& action) {
    TB8MainFormBase::DoAppClose(action);
    // The base class may change the action. Unless it is Free the window stays in use, so nothing
    // may be taken down.
    if (action != TQCloseAction::Free) return;
    Trace("main close");
    Run(MainFormSubsystemSteps().StopDownloader);
    // Request 0 avoids making a new bus while the program closes.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) {
        bus->RemoveHandlers(this);
        bus->RemoveHandlers(&OverlaySettings());
    }
    Run(MainFormSubsystemSteps().UnregisterBrowserMapHandlers);
    Run(MainFormSubsystemSteps().StopTideView);
    if (TB8ControlerExport* exporter = TB8ControlerExport::AccessInstance(0)) exporter->Unsubscribe();
}

void TB8MainForm::DoBeforeDestroy() {
    Trace("main before destroy");
    // The timers' functions use this window, so none may fire from here on. A timer is empty if
    // DoOnCreate has not run.
    for (auto* timer : {CaptionTimer.get(), StatusRefreshTimer.get(), StatusClearTimer.get()})
        if (timer) timer->SetEnabled(false);
    // The image is a child of the form and is deleted with it, so its pointer is only cleared.
    delete AboutForm;
    AboutForm = nullptr;
    AboutImage = nullptr;
    RemoveFeatureControlers();
    // Repeats the removal of DoAppClose for a window destroyed without having been closed that
    // way.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) {
        bus->RemoveHandlers(this);
        bus->RemoveHandlers(&OverlaySettings());
    }
    // Emptied before the controllers go, so the map's gestures no longer reach the command table
    // or the clipboard.
    TB8MainInteractionServices::Get() = {};
    Trace("release settings");
    TB8ControlerSettings::ReleaseInstance();
    Trace("release GUI");
    // The GUI controller goes before the action table. Hooks that run in between look it up, find
    // none and do nothing.
    TB8ControlerGUIBase::ReleaseInstance();
    Trace("release actions");
    TB8ControlerActionBase::ReleaseInstance();
    Trace("release export");
    TB8ControlerExport::ReleaseInstance();
    // The inherited step comes last, after this window's own controllers have been released.
    TB8MainFormBase::DoBeforeDestroy();
}
