// Writes the shipped map style "Brakon.rqs": the render queue the program
// loads on a first start (the user has no queue of his own yet), with the
// layers of the demo map of New Zealand over the sea colour and, over them,
// the layers of the user's own data and of the open map book. It is written
// as the program writes its own queue, so the program's reader takes it.
//
//   brakon_defaultstyle <output.rqs>
#include <cstdio>
#include <string>

#include "display/painters/B8PaintersInstall.h"
#include "display/render/B8DisplayInstall.h"
#include "display/render/QRenderElements.h"
#include "foundation/files/QItemFile.h"
#include "mapdata/trees/B8DisplayServices.h"
#include "mapdata/trees/B8Manager.h"
#include "shell/B8DemoMap.h"
#include "shell/controllers/B8ControlerApp.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brakon_defaultstyle <output.rqs>\n");
        return 2;
    }
    InstallUserTreeClasses();
    InstallDisplayServices();
    int result = 0;
    {
        TB8ManagerBase manager;
        auto* queue = dynamic_cast<TQCRenderQueueBase*>(manager.GetRenderQueue());
        if (!queue) {
            std::fprintf(stderr, "brakon_defaultstyle: no render queue class installed\n");
            return 1;
        }
        queue->SetBackgroundColor(TB8DemoColors::Sea);
        AddDemoLayers(queue);
        // What the user draws is drawn over the map.
        AddUserDataLayers(queue);
        // The open map book's icons and shapes, over everything else.
        queue->AddChildByClassIndex(10)->SetDisplayName("Mapbook Data Layer");
        std::string error;
        if (!SaveItemToFile(queue, true, cB8ConfigContainerId, cB8ConfigContainerCode, argv[1], error)) {
            std::fprintf(stderr, "brakon_defaultstyle: %s\n", error.c_str());
            result = 1;
        }
    }
    TB8DisplayServices::ReleaseInstance();
    return result;
}
