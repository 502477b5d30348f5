/*
 * Runs the update window from the timer that follows its showing to the close that stops its work.
 * Showing it puts up a message and starts the timer; the timer starts a worker thread, which
 * fetches the data and posts the result back, and ShowLoaded then opens the book or shows the
 * error. The viewer is filled either by Builder, while a book is open, or from Message. Each load
 * has a stop flag and a caller shared between window and thread, so FormClose can end the load
 * without waiting for it. Closing and destruction both pass through FormClose, which may run
 * repeatedly.
 */
#include "extensions/update/window/B8GuiUpdateFm.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTextBrowser>
#include <QTimer>

#include "extensions/update/B8UpdateControler.h"
#include "extensions/update/window/B8ManagerMapbookUpdate.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCursorManager.h"
#include "places/property/B8PropInfo.h"
#include "platform/core/CodePage.h"
#include "platform/core/GuiThreadCall.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EventErrors.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

namespace {

// Page text is handled as Windows-1252 bytes and becomes Unicode only here, on its way to Qt.
QString Screen(const std::string& text) { return QString::fromStdString(platform::Cp1252ToUtf8(text)); }

} // namespace

TB8GuiUpdateForm::TB8GuiUpdateForm(QWidget* parent)
    : QDialog(parent), Builder(std::make_unique<TB8ManagerMapbookUpdate>()),
      Processor(std::make_unique<TB8UpdateCommandProcessor>())
{
    setWindowTitle("Brakon Update");
    resize(632, 446);
    setMinimumSize(600, 400);
    HTMLViewer = new QTextBrowser(this);
    // With both kinds of link opening off, the viewer does not follow a clicked link by itself;
    // the pages use links as commands.
    HTMLViewer->setOpenLinks(false);
    HTMLViewer->setOpenExternalLinks(false);
    BtnClose = new QPushButton("Close", this);
    BtnClose->resize(75, 25);
    connect(BtnClose, &QPushButton::clicked, this, [this] { platform::RunReportingErrors([this] { reject(); }); });
    LoadInfoTimer = new QTimer(this);
    LoadInfoTimer->setSingleShot(true);
    LoadInfoTimer->setInterval(1000);
    connect(LoadInfoTimer, &QTimer::timeout, this, [this] { platform::RunReportingErrors([this] { LoadInfoTimerTimer(); }); });
    // Builder gets a plain pointer; the window keeps ownership of the processor.
    Builder->CommandProcessor = Processor.get();
}

// The thread uses this window, and destroying a std::thread that is still joinable ends the
// program, so it is joined before any member goes.
TB8GuiUpdateForm::~TB8GuiUpdateForm()
{
    platform::RunReportingErrors([this] { FormClose(); });
    // Stopped by the close: its requests end at their next progress report.
    if (LoadThread.joinable())
        LoadThread.join();
    // Members are destroyed in reverse order of declaration, which would take Processor before the
    // Builder that points to it. Builder therefore goes first, by hand.
    Builder.reset();
}

TB8ControlerUpdate* TB8GuiUpdateForm::Update() const
{
    return Controler ? Controler : TB8ControlerUpdate::Instance();
}

const std::string& TB8GuiUpdateForm::ShownHtml() const
{
    return Builder->IsBookOpen() ? Builder->GetLoadedHtml() : Message;
}

void TB8GuiUpdateForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The 41 pixels hold the button's 25 and a margin of 8 above and below. At 632 by 446 the
    // viewer gets 632 by 405 and the button stands at 549, 413.
    HTMLViewer->setGeometry(0, 0, width(), std::max(0, height() - 41));
    BtnClose->move(width() - 8 - BtnClose->width(), height() - 8 - BtnClose->height());
}

std::string TB8GuiUpdateForm::MessagePage(const std::string& message)
{
    return "<html>\n<body bgcolor=\"#FFFFFF\">\n<p align=\"center\"><font size=\"3\" face=\"verdana\">" + message +
           "</font></p>\n</body>\n</html>\n";
}

void TB8GuiUpdateForm::ShowMessage(const std::string& message)
{
    // The book has to be closed, or ShownHtml would go on returning its page instead of Message.
    // Builder also loses the viewer until ShowLoaded hands it back.
    Builder->CloseBook();
    Builder->SetViewer(nullptr);
    Message = MessagePage(message);
    HTMLViewer->setHtml(Screen(Message));
}

void TB8GuiUpdateForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window; they
    // must not start another load.
    if (event->spontaneous())
        return;
    Builder->Controler = Controler;
    ShowMessage("<br><br>Retrieving update information...");
    LoadInfoTimer->start();
    // The window is kept and shown again, so the flag prevents a second set of handlers; FormClose
    // clears it when it removes them.
    if (!Subscribed) {
        TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
        bus->AddNotifyHandler(this, {msgUpdateLogChanged},
                              [this](void*) { platform::RunReportingErrors([this] { Refresh(); }); });
        bus->AddNotifyHandler(this, {msgCopyUpdateLog},
                              [this](void*) { platform::RunReportingErrors([this] { CopyUpdateLog(); }); });
        bus->AddNotifyHandler(this, {msgCopyInstallInfo},
                              [this](void*) { platform::RunReportingErrors([this] { CopyInstallInfo(); }); });
        Subscribed = true;
    }
}

void TB8GuiUpdateForm::LoadInfoTimerTimer()
{
    LoadInfoTimer->stop();
    // An earlier load was stopped when the window closed: it ends at once.
    if (LoadThread.joinable())
        LoadThread.join();
    // Each load gets a new pair, so stopping an old load cannot affect a new one. The thread holds
    // its own references, and the members let FormClose reach the current pair.
    auto stop = std::make_shared<TB8UpdateQueryStop>();
    auto caller = std::make_shared<platform::TGuiThreadCaller>();
    LoadStop = stop;
    LoadCaller = caller;
    Loading.store(true);
    TB8ControlerUpdate* update = Update();
    // The server may take each request's whole time-out: not on the GUI thread.
    LoadThread = std::thread([this, update, stop, caller] {
        std::string error;
        int code = 0;
        try {
            code = update->DownloadUpdateInformation(error, stop.get());
            // The page of available updates reads the package list: fetched here too.
            if (code == 0 && !stop->Stopped())
                update->LoadPackageInformation(false, stop.get());
        } catch (const std::exception& e) {
            // An exception that leaves a thread's function ends the program, so it is turned into
            // an error code for ShowLoaded.
            code = -1;
            error = e.what();
        }
        // Dropped when the window closed meanwhile.
        caller->Post([this, code, error] { platform::RunReportingErrors([&] { ShowLoaded(code, error); }); });
        // Cleared after the post: once IsLoading gives false, the result has already been handed
        // over.
        Loading.store(false);
    });
}

void TB8GuiUpdateForm::ShowLoaded(int code, const std::string& error)
{
    if (code != 0) {
        // The error text may be the server's: shown, never read as HTML.
        ShowMessage("<br><br>Unable to get update information" +
                    (error.empty() ? std::string() : " (" + HtmlEscape(error) + ")"));
        return;
    }
    // The viewer must be attached before the book opens. If opening fails, ShowMessage closes the
    // book and detaches the viewer again.
    Builder->SetViewer(HTMLViewer);
    std::string openError;
    if (!Builder->OpenBook(Update()->GetUpdateInfoFileName(), nullptr, openError))
        ShowMessage("Failed to load update information (" + HtmlEscape(openError) + ")");
}

void TB8GuiUpdateForm::Refresh()
{
    // While the flag is set, ExpandUpdateInfo shows packages in state 1 as queued instead of
    // offering the resume button, even if the downloader is not running.
    Builder->Refreshing = true;
    if (Builder->IsBookOpen() && Builder->GetCurrentPage() >= 0)
        Builder->ShowPageByIndex(Builder->GetCurrentPage(), false);
    Builder->Refreshing = false;
}

void TB8GuiUpdateForm::CopyUpdateLog()
{
    std::vector<std::string> lines;
    std::string error, text;
    Update()->ReadLog(this, lines, error);
    // The separator goes between lines only: "a" and "b" give "a", CR LF, "b". The order is that
    // of ReadLog, whereas the page shows the log reversed.
    for (size_t k = 0; k < lines.size(); ++k)
        text += (k ? "\r\n" : "") + lines[k];
    QApplication::clipboard()->setText(Screen(text));
    if (OnInformation)
        OnInformation("Update log copied to the clipboard.");
    else
        platform::RunMessageBox("Update log copied to the clipboard.", this);
}

void TB8GuiUpdateForm::CopyInstallInfo()
{
    std::string text;
    {
        TQCursorManager* cursor = TQCursorManager::AccessInstance(0);
        if (cursor)
            cursor->PushCursor(crHourGlass);
        // Built as plain text, with the cursor put back before the message box opens.
        text = Builder->BuildInstallationSummary(false);
        if (cursor)
            cursor->PopCursor();
    }
    QApplication::clipboard()->setText(Screen(text));
    if (OnInformation)
        OnInformation("Installation information copied to the clipboard.");
    else
        platform::RunMessageBox("Installation information copied to the clipboard.", this);
}

// Handlers go first, so that no notification refreshes a book being closed. The thread is not
// joined here: closing stays quick, and the next load or the destructor waits for it.
void TB8GuiUpdateForm::FormClose()
{
    if (Subscribed)
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
            bus->RemoveHandlers(this);
    Subscribed = false;
    LoadInfoTimer->stop();
    // A load still running ends its requests and shows nothing.
    if (LoadStop)
        LoadStop->Stop();
    // Stop ends the requests, while Cancel drops a result that was already posted; a load near its
    // end needs both.
    if (LoadCaller)
        LoadCaller->Cancel();
    if (Builder) {
        Builder->CloseBook();
        Builder->SetViewer(nullptr);
    }
    HTMLViewer->clear();
    Message.clear();
}

void TB8GuiUpdateForm::done(int result)
{
    // Qt's reject() ends in done(), so the Close button and the Escape key come through here as
    // well.
    platform::RunReportingErrors([this] { FormClose(); });
    QDialog::done(result);
}

void InstallUpdateWindow()
{
    MainFormSubsystemSteps().ShowUpdateDialog = [] {
        // Made once on the main window, and kept.
        static QPointer<TB8GuiUpdateForm> form;
        platform::RunReportingErrors([] {
            // QPointer turns null when the main window deletes its child, so a later call makes a
            // new window instead of using a dead pointer.
            if (!form)
                form = new TB8GuiUpdateForm(TB8MainFormBase::MainForm());
            form->exec();
        });
    };
}
