// The bare map window: one window with the main map over the installed demo
// map of New Zealand, in NZTM and fitted to the country, browsed by the
// window base's rules (a left drag zooms, a right drag pans, the wheel and
// clicks zoom). Kept beside the program as the reference its start-up is
// measured against, and for the window tests of the map alone. The command
// line is read by Qt only (its own options such as -geometry).
#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <string>

#include "app/ProgramServices.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8GuiMapper.h"
#include "display/view/B8ManagerMapInteractionBasic.h"
#include "display/view/B8ModeCursors.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EventErrors.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "foundation/app/B8ControlerMsg.h"
#include "shell/mainwindow/QAppMainForm.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "shell/B8DemoMap.h"

namespace {

// The installed data: "share/brakon" beside the program's folder when the
// program was installed, else the source tree's data folder it was built
// from. The settings may name another (the application controller asks
// them first).
std::string DemoDataFolder() {
    const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath("../share/brakon");
    if (QDir(installed).exists("CME")) return QDir(installed).canonicalPath().toStdString() + "/";
    return std::string(BRAKON_DATA_DIR) + "/";
}

// What the main window and the GUI controller will do for the main map:
// the window base's interaction manager and its cursors, the hover
// interval, the projection's valid area as pan limit and widest view, and
// Shift and Ctrl changes handed to the manager.
void PrepareMainMap(TB8Mapper& view, int projection) {
    TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::Instance();
    holder->SetManagerClass<TB8ManagerMapInteractionBasic>();
    RegisterMainMapCursors();
    view.SetHoverInterval(1000);
    TB8ControlerProjection area;
    area.CurrentProjection = static_cast<uint8_t>(projection);
    view.LimitRect = area.GetMapBounds();
    view.MaxWorldWidth = WorldRectWidth(view.LimitRect);
    auto keys = [last = uint8_t(0)](platform::TControl*, uint16_t key, platform::TShiftState shift) mutable {
        if (key != 16 && key != 17) return;
        const uint8_t state = shift & (platform::ssShift | platform::ssCtrl);
        if (state == last) return;
        last = state;
        TB8ControlerMainMapInteractor::Instance()->HandleKeyState(state);
    };
    view.OnKeyDown = keys;
    view.OnKeyUp = keys;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    try {
        InstallProgramServices();
        TB8DemoMap map(DemoDataFolder(), mpNZTM);
        if (!map.IsInstalled()) {
            std::fprintf(stderr, "Brakon: the demo map (%s) was not found in the CME folder of %s.\n",
                         DemoContainerName("TM").c_str(), DemoDataFolder().c_str());
            return 1;
        }
        QWidget window;
        window.setWindowTitle("Brakon - New Zealand (demo data)");
        // Errors of the map's input handlers are shown, and the window goes on.
        platform::SetEventErrorHandler([&window](const std::string& text) { platform::RunMessageBox(text, &window); });
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        TB8ControlerRenderOverlay::Install();
        TB8Mapper view(&window);
        layout->addWidget(view.Widget());
        PrepareMainMap(view, mpNZTM);
        // The view takes its size before it is fitted to the country.
        window.resize(1024, 768);
        view.SetSize(1024, 768);
        map.AttachView(view, false);
        // The start-up trace marks the first full frame of the map (the
        // start-up bench waits for it).
        int firstFrame = 0;
        TB8ControlerMsg::Instance()->AddNotifyHandler(&firstFrame, {msgMapRenderFinished}, [&firstFrame](void*) {
            if (firstFrame++ == 0) TQAppMainForm::Trace("first frame");
        });
        window.show();
        const int result = application.exec();
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(&firstFrame);
        platform::SetEventErrorHandler({});
        map.DetachView(view);
        ReleaseProgramServices();
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Brakon: %s\n", e.what());
        return 1;
    }
}
