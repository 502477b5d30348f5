#pragma once
// The demo map of New Zealand on screen, until the main window exists: the
// start-up that finds the installed demo module as installed modules are
// found (application controller, the product's file locator, the container
// controller and the modules tree), the product's render queue with one
// vector-module element per demo layer made through its element factory,
// and a map view bound to it, fitted to New Zealand, that a left-button drag
// pans. Nothing here writes a file.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Types.h"

class TB8ModulesRoot;
class TB8RenderQueue;
class TB8RenderElementFolder;
class TQC;
class TQMOBaseMapper;
class TQManagerInteractionModel;
class TQManagerMapInteractionBase;
class TQRenderSurface;

// The demo's colours (TColor values, 0x00BBGGRR).
struct TB8DemoColors {
    static constexpr TColor Sea = 0x00DFD3AA;   // RGB 170 211 223
    static constexpr TColor Land = 0x00E9EFF2;  // RGB 242 239 233
    static constexpr TColor River = 0x00C8A06E; // RGB 110 160 200
    static constexpr TColor Coast = 0x00AA9678; // RGB 120 150 170
    static constexpr TColor Text = 0x00282828;  // RGB 40 40 40
};

// Adds the demo's folder to the queue (or a folder): one vector-module
// layer element per demo layer, each made through the product queue's
// element factory and styled.
TB8RenderElementFolder* AddDemoLayers(TQC* queue);

// Adds the layers that draw the user's own data over the map (the shapes,
// lines and texts of My Data, then the user's icons), made through the
// queue's element factory.
void AddUserDataLayers(TQC* queue);

// Adds the left-button drag that pans the map view: the button goes down,
// the mouse moves past the model's threshold and the view follows it (quick
// drawing while it moves), and letting go ends the drag with a full pass.
void AddDragPanRule(TQManagerInteractionModel& model);

class TB8DemoMap {
public:
    // Starts the services with appDataFolder as the application data folder
    // (the installed data: its "CME" folder holds the containers) in the
    // rendering projection given (mpNZTM or mpEPSG3857).
    TB8DemoMap(const std::string& appDataFolder, int projection);
    ~TB8DemoMap();
    TB8DemoMap(const TB8DemoMap&) = delete;
    TB8DemoMap& operator=(const TB8DemoMap&) = delete;

    int GetProjection() const { return Projection; }
    TB8RenderQueue* GetQueue() const { return Queue.get(); }
    TB8ModulesRoot* GetModules() const { return Modules.get(); }
    TQRenderSurface* GetSurface() const { return Surface.get(); }
    // The grid rectangle that holds the main islands (y up), from the demo
    // module's land data; the empty rectangle when the module is not
    // installed.
    TRect GetCountryRect() const;
    // Whether the demo's containers were found.
    bool IsInstalled() const;

    // Binds a view: the render surface, the wrap line of Web Mercator, the
    // drag gesture (unless the view has its own gestures), and the view
    // fitted to New Zealand.
    void AttachView(TQMOBaseMapper& view, bool withDragPan = true);
    void DetachView(TQMOBaseMapper& view);

private:
    int Projection;
    std::unique_ptr<TB8ModulesRoot> Modules;
    std::unique_ptr<TB8RenderQueue> Queue;
    std::unique_ptr<TQRenderSurface> Surface;
    std::unique_ptr<TQManagerInteractionModel> Model;
    std::unique_ptr<TQManagerMapInteractionBase> Gestures;
};
