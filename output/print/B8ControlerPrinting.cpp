/*
 * Carries the print command from menu click to finished job. A single controller, reached through
 * AccessInstance, owns the print manager, the dialog and the print surface, and adds a File menu
 * action whose handler calls ExecutePrint. That method takes the map's view, runs the dialog
 * through ShowPrintDialog, settles the output file, then copies the render queue to the surface
 * and hands it to the manager with the map's transform. A missing map, a missing printer, a
 * cancelled dialog or a refused file ends the run before the queue is copied.
 */
#include "output/print/B8ControlerPrinting.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include "display/render/B8ControlerRenderData.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QDialogs.h"
#include "foundation/base/QSError.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "output/print/B8GuiMapPrintFm.h"
#include "output/print/B8ManagerMapPrint.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/B8RenderSurfacePrint.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/Printer.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"
#include "shell/gui/B8ControlerGUI.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"
#include "shell/settings/B8ControlerSettings.h"

namespace {

// Returned by reference so that callers can set or clear the pointer in place; it starts null and
// owns nothing.
TB8ControlerPrinting*& RegisteredPrinting()
{
    static TB8ControlerPrinting* instance = nullptr;
    return instance;
}

// The unit's finalisation: the singleton goes with the program.
struct ControlerPrintingFinalizer {
    // Runs at static destruction; if no controller was ever made, this deletes a null pointer,
    // which does nothing.
    ~ControlerPrintingFinalizer() { TB8ControlerPrinting::ReleaseInstance(); }
} gPrintingFinalizer;

TB8FeatureControler* PrintingAccess(int request) { return TB8ControlerPrinting::AccessInstance(request); }

constexpr const char* kNoPrinter = "Failed to detect a default printer. Please install a printer and try again";

// A message box when the window layer offers one; else the plain message,
// and a question that cannot be asked is answered No.
TQMsgResult AskUser(const std::string& text, TQMsgKind kind, TQMsgButtons buttons)
{
    TQAppControl* app = TQAppControl::AccessInstance(0);
    if (TQDialogService* dialogs = app ? app->DialogService() : nullptr)
        return dialogs->MessageBox(text, kind, buttons);
    // The service made here lives only for this statement, long enough to return the answer.
    if (std::unique_ptr<TQDialogService> made = MakeDialogService())
        return made->MessageBox(text, kind, buttons);
    ShowMessage(text);
    // For ChoosePrintFile the No means an existing file is kept and nothing is printed.
    return buttons == TQMsgButtons::OK ? TQMsgResult::OK : TQMsgResult::No;
}

void ShowNoPrinter() { AskUser(kNoPrinter, TQMsgKind::Error, TQMsgButtons::OK); }

// A printer that prints into a file (the PDF printer): the user picks the
// file, the last one proposed, and is asked before a file that is there is
// replaced. False when the user cancels or keeps the file: nothing is
// printed then.
bool ChoosePrintFile(platform::TPrinter& printer)
{
    const std::string current = printer.OutputFileName();
    if (current.empty())
        return true; // prints on paper
    platform::FileDialogSpec spec;
    spec.Save = true;
    spec.Title = "Print to PDF";
    spec.Filter = "PDF files (*.pdf)|*.pdf";
    spec.DefaultExt = "pdf";
    spec.InitialFolder = ExtractFilePath(current);
    spec.FileName = current;
    // The question about replacing is asked below, once, whoever answers the dialog.
    spec.Options = platform::fdoPathMustExist;
    if (!platform::RunFileDialog(spec) || spec.FileName.empty())
        return false;
    const std::string chosen = spec.FileName;
    // The question is asked only when the path exists, and any answer but Yes counts as a refusal.
    if (platform::PathExists(chosen) &&
        AskUser(chosen + " already exists.\nDo you want to replace it?", TQMsgKind::Confirmation,
                TQMsgButtons::YesNo) != TQMsgResult::Yes)
        return false;
    // Set only after the last question, so backing out leaves the printer with its earlier file
    // name.
    printer.SetOutputFileName(chosen);
    return true;
}

} // namespace

TB8ControlerPrinting* TB8ControlerPrinting::AccessInstance(int request)
{
    switch (request) {
    case 0: return RegisteredPrinting();
    case 1:
        if (!RegisteredPrinting())
            RegisteredPrinting() = new TB8ControlerPrinting();
        return RegisteredPrinting();
    // Clears the slot without deleting the object; deletion is left to ReleaseInstance, which has
    // to run while the slot is still filled.
    case 2: RegisteredPrinting() = nullptr; return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8ControlerPrinting::ReleaseInstance() { delete AccessInstance(0); }

// Only the function pointer is registered here; no controller exists until someone asks for it
// with request 1.
void InstallPrintingFeature() { SetFeatureAccess(TB8Feature::Printing, &PrintingAccess); }

// The manager and surface exist from the start, while the dialog waits for the first
// ShowPrintDialog.
TB8ControlerPrinting::TB8ControlerPrinting()
    : manager_(std::make_unique<TB8ManagerMapPrint>()), surface_(std::make_unique<TB8RenderSurfacePrint>())
{
    // The map is looked up on each call instead of being kept, so callers must be ready for null.
    MainMap = []() -> TQMOBaseMapper* {
        auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
        return gui ? gui->GetMainMap() : nullptr;
    };
    // Closing the window counts as a rejection in Qt, so it gives 2 just as the Cancel button
    // does.
    RunDialog = [](TB8MapPrintForm& form) { return form.exec() == QDialog::Accepted ? 1 : 2; };
}

TB8ControlerPrinting::~TB8ControlerPrinting()
{
    // The action's handler captures this controller, so the action has to go first.
    RemoveActions();
    surface_.reset();
    // The form's destructor detaches itself from the manager and writes to it, so the dialog must
    // be destroyed while the manager is still alive.
    dialog_.reset();
    manager_.reset();
    // An instance constructed directly, outside AccessInstance, leaves the registered one in
    // place.
    if (RegisteredPrinting() == this)
        RegisteredPrinting() = nullptr;
}

TB8ManagerMapPrint* TB8ControlerPrinting::Manager()
{
    if (!manager_)
        manager_ = std::make_unique<TB8ManagerMapPrint>();
    return manager_.get();
}

void TB8ControlerPrinting::InstallActions()
{
    // Makes a repeated install replace the action instead of adding a second one.
    RemoveActions();
    TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0);
    if (!actions)
        return;
    action_ = actions->AddAction("Print...", -1, nullptr, scCtrl | 'P', [this](QAction*) {
        // What printing raises is shown, not passed to Qt's event loop.
        platform::RunReportingErrors([this] { ExecutePrint(); });
    });
    if (!action_)
        return;
    // Without a main form or a File menu the action is still kept, just not placed in a menu.
    TB8MainFormBase* form = TB8MainFormBase::MainForm();
    if (QMenu* file = form ? form->FileMenu() : nullptr) {
        const QList<QAction*> items = file->actions();
        // A menu holding Open and Exit becomes Print..., separator, Open, Exit. In an empty menu
        // first is null, which makes insertAction append.
        QAction* first = items.isEmpty() ? nullptr : items.first();
        file->insertAction(first, action_);
        if (first)
            file->insertSeparator(first);
        else
            file->addSeparator();
    }
}

void TB8ControlerPrinting::RemoveActions()
{
    // The action leaves the menu and the action list with its deletion; the
    // separator stays.
    delete action_;
    action_ = nullptr;
}

int TB8ControlerPrinting::ShowPrintDialog(const TRect& viewRect)
{
    // A negative index means no printer is selected; returning 2 makes ExecutePrint stop as if the
    // user had cancelled.
    if (platform::Printer()->PrinterIndex() < 0) {
        ShowNoPrinter();
        return 2;
    }
    TB8ManagerMapPrint* manager = Manager();
    manager->PreparePrint(viewRect);
    // The form is kept between runs, so the title and font entered last time are still there the
    // next time.
    if (!dialog_)
        dialog_ = std::make_unique<TB8MapPrintForm>();
    dialog_->SetPrintManager(manager);
    return RunDialog(*dialog_);
}

void TB8ControlerPrinting::ExecutePrint()
{
    TQMOBaseMapper* map = MainMap ? MainMap() : nullptr;
    if (!map)
        return;
    const TRect view = map->GetViewRect();
    TB8ManagerMapPrint* manager = Manager();
    // Asks for the map at call time, so a later resize is seen and a map that has gone gives 0. It
    // is set before the dialog runs, so it is in place while settings are edited.
    manager->Settings().ScreenMapWidth = [this] {
        TQMOBaseMapper* m = MainMap ? MainMap() : nullptr;
        return m ? m->Width() : 0;
    };
    if (ShowPrintDialog(view) != 1)
        return;
    platform::TPrinter* printer = platform::Printer();
    if (!ChoosePrintFile(*printer))
        return;
    // Read after ChoosePrintFile, which may have changed the name; it is empty when printing on
    // paper.
    const std::string file = printer->OutputFileName();
    TQCursorManager* cursors = TQCursorManager::Instance();
    cursors->PushCursor(crHourGlass);
    // Puts the cursor back on any way out of the method, including an exception thrown while
    // printing.
    struct Restore {
        TQCursorManager* c;
        ~Restore()
        {
            if (c)
                c->PopCursor();
        }
    } restore{cursors};
    // Lets pending repaints through, such as the area the dialog covered, but holds back clicks
    // and keys so that a second print cannot start here.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    surface_->CloneRenderQueue(TB8ControlerRenderData::Instance()->RenderQueue);
    const double width = static_cast<double>(view.Right) - view.Left;
    // Screen pixels per unit of view width: a map 800 wide showing a view 400 wide gives 2. An
    // empty or reversed view gives 0 instead of a division by zero.
    surface_->ScaleRatio = width > 0 ? map->Width() / width : 0;
    manager->GridColor = static_cast<TColor>(TB8ControlerSettings::Instance()->GridColor);
    manager->WrapHalfWidth = map->GetPaintStruc()->WrapHalfWidth;
    // The grid follows the coordinates shown now, painted since or not.
    if (auto* projection = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0)))
        projection->FillMapTransform(map->GetMapTransform());
    const bool printed = manager->PrintMap(nullptr, 1, manager->Settings().GetPrintOverlays(), "Brakon Map",
                                           &map->GetMapTransform(), surface_.get());
    // A print into a file says where it went (a failure has said why already).
    if (printed && !file.empty()) {
        // The normal cursor has to be back before the message box waits for the user; clearing
        // restore.c keeps the destructor from popping a second time.
        cursors->PopCursor();
        restore.c = nullptr;
        AskUser("The map was printed to " + file + ".", TQMsgKind::Information, TQMsgButtons::OK);
    }
}
