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
#include "platform/gui/Dialogs.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

namespace {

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
    HTMLViewer->setOpenLinks(false);
    HTMLViewer->setOpenExternalLinks(false);
    BtnClose = new QPushButton("Close", this);
    BtnClose->resize(75, 25);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    LoadInfoTimer = new QTimer(this);
    LoadInfoTimer->setSingleShot(true);
    LoadInfoTimer->setInterval(1000);
    connect(LoadInfoTimer, &QTimer::timeout, this, [this] { LoadInfoTimerTimer(); });
    Builder->CommandProcessor = Processor.get();
}

TB8GuiUpdateForm::~TB8GuiUpdateForm()
{
    FormClose();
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
    Builder->CloseBook();
    Builder->SetViewer(nullptr);
    Message = MessagePage(message);
    HTMLViewer->setHtml(Screen(Message));
}

void TB8GuiUpdateForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    Builder->Controler = Controler;
    ShowMessage("<br><br>Retrieving update information...");
    LoadInfoTimer->start();
    if (!Subscribed) {
        TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
        bus->AddNotifyHandler(this, {msgUpdateLogChanged}, [this](void*) { Refresh(); });
        bus->AddNotifyHandler(this, {msgCopyUpdateLog}, [this](void*) { CopyUpdateLog(); });
        bus->AddNotifyHandler(this, {msgCopyInstallInfo}, [this](void*) { CopyInstallInfo(); });
        Subscribed = true;
    }
}

void TB8GuiUpdateForm::LoadInfoTimerTimer()
{
    LoadInfoTimer->stop();
    std::string error;
    int code;
    {
        TQCursorManager* cursor = TQCursorManager::AccessInstance(0);
        if (cursor)
            cursor->PushCursor(crHourGlass);
        code = Update()->DownloadUpdateInformation(error);
        if (cursor)
            cursor->PopCursor();
    }
    if (code != 0) {
        // The error text may be the server's: shown, never read as HTML.
        ShowMessage("<br><br>Unable to get update information" +
                    (error.empty() ? std::string() : " (" + HtmlEscape(error) + ")"));
        return;
    }
    Builder->SetViewer(HTMLViewer);
    if (!Builder->OpenBook(Update()->GetUpdateInfoFileName(), nullptr, error))
        ShowMessage("Failed to load update information (" + HtmlEscape(error) + ")");
}

void TB8GuiUpdateForm::Refresh()
{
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

void TB8GuiUpdateForm::FormClose()
{
    if (Subscribed)
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
            bus->RemoveHandlers(this);
    Subscribed = false;
    LoadInfoTimer->stop();
    if (Builder) {
        Builder->CloseBook();
        Builder->SetViewer(nullptr);
    }
    HTMLViewer->clear();
    Message.clear();
}

void TB8GuiUpdateForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void InstallUpdateWindow()
{
    MainFormSubsystemSteps().ShowUpdateDialog = [] {
        // Made once on the main window, and kept.
        static QPointer<TB8GuiUpdateForm> form;
        if (!form)
            form = new TB8GuiUpdateForm(TB8MainFormBase::MainForm());
        form->exec();
    };
}
