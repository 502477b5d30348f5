/*
 * Hooks the online map's controller into the shell: it fills the wrappers' class map and stores
 * callbacks that hand over the browser panel and register or remove the bus handlers when the
 * shell calls them.
 */
#include "output/browser/B8BrowserMapFeature.h"

#include <QObject>
#include <QWidget>

#include "output/browser/B8BrowserAutomation.h"
#include "output/browser/B8ControlerBrowserMap.h"
#include "platform/gui/WebBrowser.h"
#include "shell/gui/B8ControlerGUI.h"
#include "shell/mainwindow/B8GuiMainFm.h"

void InstallBrowserMapFeature()
{
    RegisterAutomationWrappers();
    TB8ControlerGUI::Services().AttachBrowserPanel = [](QWidget* panel) {
        TB8ControlerBrowserMap* map = TB8ControlerBrowserMap::Instance();
        map->Panel = panel;
        if (!panel)
            return;
        // The browser's view is the panel's child: it goes with the panel.
        QObject::connect(panel, &QObject::destroyed, panel, [] {
            // Request 0 asks for the controller without creating one, as the panel may outlive it.
            // The fields are reset so that a later panel starts with no browser and no loaded
            // page.
            if (TB8ControlerBrowserMap* m = TB8ControlerBrowserMap::AccessInstance(0)) {
                m->Browser.reset();
                m->Panel = nullptr;
                m->Active = false;
                m->Loaded = false;
            }
        });
    };
    MainFormSubsystemSteps().RegisterBrowserMapHandlers = [] { TB8ControlerBrowserMap::Instance()->RegisterMessageHandlers(); };
    MainFormSubsystemSteps().UnregisterBrowserMapHandlers = [] {
        if (TB8ControlerBrowserMap* map = TB8ControlerBrowserMap::AccessInstance(0))
            map->UnregisterMessageHandlers();
    };
}
