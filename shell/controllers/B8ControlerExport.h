#pragma once
// What the main window plugs in: the classes of the eight sidebar pages, the
// optional feature controllers (printing, elevation profile, property
// report, backups, Google Earth, image builder, data link, DBF viewer, GPS,
// scripting) with their install and remove steps, and the export controller
// that follows the main map's view.
//
// The feature controllers live in the libraries above the shell; each
// library sets its controller's access function at start-up. A feature
// without one is skipped: its steps do nothing and its commands stay out.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"
#include "shell/sidebar/B8ControlerSidebarBase.h"

// --- Sidebar page classes ---------------------------------------------------------

struct TB8SidebarPageClassEntry {
    const char* Name = "";
    TB8SidebarPageClass Create;
};

constexpr int cB8SidebarPageCount = 8;
int SidebarPageCount();
// The page class at that index, none outside 0..7.
const TB8SidebarPageClassEntry* SidebarPageClass(int index);
// Replaces the maker of a page (tests).
void SetSidebarPageClass(int index, TB8SidebarPageClass create);
// Appends the eight page classes, in page order, to the sidebar's list
// (and the class factory's); a page without a maker is a plain page.
void RegisterSidebarPageClasses();

// --- Feature controllers ----------------------------------------------------------

// One optional feature controller: Install adds its actions and menu items
// to the main window and subscribes its handlers; Remove undoes that.
// Install runs once, after the window is built (its menus and the action
// table exist: TB8MainFormBase::MainForm() gives the window); Remove runs
// before the window's controllers are released, after which the
// controller is freed through its access function (request 2).
class TB8FeatureControler {
public:
    virtual ~TB8FeatureControler() = default;
    virtual void Install() {}
    virtual void Remove() {}
};

enum class TB8Feature : int {
    Printing,
    Profile2D,
    PropertyReport,
    Backups,
    GoogleEarth,
    CMIBuilder,
    Datalink,
    DBFViewer,
    GPS,
    Scripting,
    Count
};

// The access-function pattern: 0 the instance or none, 1 the instance
// (made on first use), 2 forget it (the caller frees it). The library that
// builds a feature sets its access function before the main window is
// created (from the program's start-up); a feature without one is skipped.
// Owners: printing and the elevation profile, output/; the property
// report, places/; backups, Google Earth, the CMI builder, the DBF viewer
// and GPS, exchange/; the data link and scripting, extensions/.
using TB8FeatureAccess = TB8FeatureControler* (*)(int request);
void SetFeatureAccess(TB8Feature feature, TB8FeatureAccess access);
TB8FeatureAccess GetFeatureAccess(TB8Feature feature);
const char* FeatureName(TB8Feature feature);

// Makes each feature controller and runs its install step, in the fixed
// order (printing first, scripting last).
void InstallFeatureControlers();
// Runs each one's remove step and frees it: the install order, except that
// backups go before the property report.
void RemoveFeatureControlers();

// --- Export controller -------------------------------------------------------------

class TB8ControlerExport {
public:
    // 0 the instance or none, 1 made on first use, 2 forget; others raise.
    static TB8ControlerExport* AccessInstance(int request);
    static TB8ControlerExport* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    ~TB8ControlerExport();

    // Follows msgMapViewChanged and msgMapViewSettled.
    void Subscribe();
    void Unsubscribe();

    TRect ViewRect{0, 0, 0, 0};
    TRect MapBounds{0, 0, 0, 0};
};
