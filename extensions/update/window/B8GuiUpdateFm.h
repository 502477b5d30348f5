#pragma once
// The update window ("Update.."): shows the information book that the
// update server supplies, with the installation summary, the available
// updates and the update log expanded into its pages; its links copy the
// summary or the log, resume the downloader and queue packages.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QDialog>

class QPushButton;
class QTextBrowser;
class QTimer;
class TB8ControlerUpdate;
class TB8ManagerMapbookUpdate;
class TB8UpdateCommandProcessor;
class TB8UpdateQueryStop;
namespace platform {
class TGuiThreadCaller;
}

class TB8GuiUpdateForm : public QDialog {
public:
    explicit TB8GuiUpdateForm(QWidget* parent = nullptr);
    ~TB8GuiUpdateForm() override;

    QPushButton* BtnClose = nullptr;
    QTextBrowser* HTMLViewer = nullptr;
    QTimer* LoadInfoTimer = nullptr;

    // Starts downloading the information file (once a run) and the package
    // information on a thread of their own, and returns: the window stays
    // responsive, and closing it ends the requests. When they are done the
    // file is opened as a book on the GUI thread; failures are shown as
    // messages in the viewer.
    void LoadInfoTimerTimer();
    // Whether the requests of the last load are still running.
    bool IsLoading() const { return Loading.load(); }
    // The log changed: the page is shown again.
    void Refresh();
    void CopyUpdateLog();
    void CopyInstallInfo();
    // A message page ("<br><br>Retrieving update information..."); the book
    // is closed first. Message is HTML.
    void ShowMessage(const std::string& message);
    static std::string MessagePage(const std::string& message);

    TB8ManagerMapbookUpdate* Manager() const { return Builder.get(); }
    // The HTML the viewer was last given, by the book or as a message.
    const std::string& ShownHtml() const;

    // Seams: the controller (none: the program's) and the information box.
    TB8ControlerUpdate* Controler = nullptr;
    std::function<void(const std::string& text)> OnInformation;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TB8ControlerUpdate* Update() const;
    void FormClose();
    // The end of a load, on the GUI thread.
    void ShowLoaded(int code, const std::string& error);
    std::shared_ptr<TB8UpdateQueryStop> LoadStop;
    std::shared_ptr<platform::TGuiThreadCaller> LoadCaller;
    std::thread LoadThread;
    std::atomic<bool> Loading{false};
    std::unique_ptr<TB8ManagerMapbookUpdate> Builder;
    std::unique_ptr<TB8UpdateCommandProcessor> Processor;
    std::string Message;
    bool Subscribed = false;
};

// Sets the main window's "Update.." step: the window is made once, on the
// main window, and shown modally. Called from the program's entry point.
void InstallUpdateWindow();
