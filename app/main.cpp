// Entry point. Until the main window exists, the program opens one window
// with the map view over the installed demo map of New Zealand, in NZTM and
// fitted to the country; a left-button drag pans it. The command line is
// read by Qt only (its own options such as -geometry) and otherwise ignored.
#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <string>

#include "display/painters/B8PaintersInstall.h"
#include "display/render/B8DisplayInstall.h"
#include "display/view/QMOBaseMapper.h"
#include "exchange/B8ExchangeInstall.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/trees/B8Manager.h"
#include "places/B8PlacesInstall.h"
#include "shell/B8DemoMap.h"
#include "shell/dialogs/B8AppForms.h"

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

// What the data trees and the display use of the libraries above them (the
// render queue and render data, routes and tide ports, the shapefile reader),
// the classes of the user trees, what the program draws with and the forms
// the controllers ask: installed before any controller, data manager, tree
// or layer exists.
void InstallServices() {
    InstallQtAppForms();
    InstallRenderers();
    InstallUserTreeClasses();
    InstallDisplayServices();
    InstallPlacesServices();
    InstallExchangeServices();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    try {
        InstallServices();
        TB8DemoMap map(DemoDataFolder(), mpNZTM);
        if (!map.IsInstalled()) {
            std::fprintf(stderr, "Brakon: the demo map (%s) was not found in the CME folder of %s.\n",
                         DemoContainerName("TM").c_str(), DemoDataFolder().c_str());
            return 1;
        }
        QWidget window;
        window.setWindowTitle("Brakon - New Zealand (demo data)");
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        TQMOBaseMapper view(&window);
        layout->addWidget(view.Widget());
        // The view takes its size before it is fitted to the country.
        window.resize(1024, 768);
        view.SetSize(1024, 768);
        map.AttachView(view);
        window.show();
        const int result = application.exec();
        map.DetachView(view);
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Brakon: %s\n", e.what());
        return 1;
    }
}
