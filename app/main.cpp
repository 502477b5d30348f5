// Entry point: installs what the libraries reach of the ones above them,
// hands a second start over to the running program, then makes the main
// window and runs it. SIGTERM and the desktop's logout close the window as
// "E&xit" does, so that the user's data and settings are saved.
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "app/ProgramServices.h"
#include "extensions/B8ExtensionsInstall.h"
#include "extensions/datalink/window/B8DatalinkMainFm.h"
#include "extensions/update/window/B8GuiUpdateFm.h"
#include "foundation/app/B8ControlerMsg.h"
#include "output/B8OutputInstall.h"
#include "platform/gfx/Text.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EventErrors.h"
#include "foundation/app/QUnattendedClose.h"
#include "platform/gui/GuiThread.h"
#include "platform/gui/WebBrowserModule.h"
#include "platform/sheet/WorkbookModule.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "shell/mainwindow/B8SingleInstance.h"

namespace {

// SIGTERM reaches the event loop through a pipe (a signal handler may only
// write to it); the loop then closes the window.
int gSignalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

// A module (the browser, the workbook): beside the program where it runs in
// the folder it was built in, else in the library folder of its installation.
// The installed program is the same file as the built one, so the mark is
// where it runs, not how it was compiled: only the build folder (named at
// compile time) lets a module beside the program win; an installed or copied
// program never opens a file that merely lies beside it.
std::string ModulePath(const char* name, const char* installed) {
    const QString folder = QCoreApplication::applicationDirPath();
    const QString built = QFileInfo(QStringLiteral(BRAKON_PROGRAM_BUILD_DIR)).canonicalFilePath();
    const QString beside = folder + "/" + name;
    if (!built.isEmpty() && QFileInfo(folder).canonicalFilePath() == built && QFileInfo::exists(beside))
        return beside.toStdString();
    return (folder + "/../" + installed).toStdString();
}

} // namespace

int main(int argc, char** argv) {
    // The online map's browser shares its drawing context with the windows:
    // set before the application object, though the browser loads later.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // The desktop entry's name, also the application id on Wayland.
    QGuiApplication::setDesktopFileName("brakon");
    // The windows' fixed layouts are made for the Windows dialog font.
    platform::PinWindowFontFaces();
    QApplication::setFont(QFont("MS Sans Serif", 8));
    try {
        // A second start hands its arguments to the first and ends.
        TB8SingleInstance instance;
        if (instance.TryForwardToRunning(QCoreApplication::arguments().mid(1))) return 0;

        InstallProgramServices();
        // Printing: the main window's File menu gets "Print...".
        InstallOutputServices();
        // Data link, scripting and updates.
        InstallExtensionsServices();
        // "Update..": the update window.
        InstallUpdateWindow();
        // "Data Link...": the data-link window with its workbook.
        InstallDataLinkWindow();
        platform::sheet::SetWorkbookModulePath(ModulePath("brakon_workbook.so", BRAKON_WORKBOOK_INSTALLED));
        // Background threads hand their results to this loop.
        platform::InstallGuiThreadCalls();
        platform::InstallWebBrowserModule(ModulePath("brakon_webengine.so", BRAKON_WEBENGINE_INSTALLED));

        auto* form = new TB8MainForm();
        // Errors of the input handlers are shown, and the window goes on.
        platform::SetEventErrorHandler([form](const std::string& text) { platform::RunMessageBox(text, form); });
        form->Create();
        int result = 1;
        if (!form->StartupFailed()) {
            instance.Listen(form, [form](const QString& text) { form->HandOver(text.toStdString()); });
            QSocketNotifier* terminate = nullptr;
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) == 0) {
                terminate = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, form);
                QObject::connect(terminate, &QSocketNotifier::activated, form, [form] {
                    char byte;
                    [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[0], &byte, 1);
                    SetUnattendedClose(true);
                    form->close();
                });
                struct sigaction action {};
                action.sa_handler = OnTerminate;
                sigemptyset(&action.sa_mask);
                action.sa_flags = SA_RESTART;
                sigaction(SIGTERM, &action, nullptr);
            }
            // Logout: the window closes (and saves) before the session ends.
            QObject::connect(&application, &QGuiApplication::commitDataRequest, form,
                             [form](QSessionManager&) {
                                 SetUnattendedClose(true);
                                 form->close();
                             });
            // The start-up trace marks the first full frame of the map (the
            // start-up bench waits for it).
            int firstFrame = 0;
            TB8ControlerMsg::Instance()->AddNotifyHandler(&firstFrame, {msgMapRenderFinished}, [&firstFrame](void*) {
                if (firstFrame++ == 0) TQAppMainForm::Trace("first frame");
            });
            form->show();
            result = application.exec();
            if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(&firstFrame);
            std::signal(SIGTERM, SIG_DFL);
        } else {
            result = application.exec(); // the failed check has queued the exit
        }
        platform::SetEventErrorHandler({});
        form->Destroy();
        delete form;
        ReleaseProgramServices();
        if (gSignalPipe[0] >= 0) {
            ::close(gSignalPipe[0]);
            ::close(gSignalPipe[1]);
        }
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Brakon: %s\n", e.what());
        return 1;
    }
}
