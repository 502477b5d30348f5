#pragma once
// The DBF viewer feature: "SHP Data..." (F9) in the Tools menu shows the
// viewer; the map menu's "View SHP Data" and the Settings page ask for a
// layer's record (msgShowLayerRecord); the viewer's record is highlighted on
// the map, and the map centres or zooms on a record when asked.
#include <cstdint>
#include <memory>

#include "shell/controllers/B8ControlerExport.h"

class QAction;
class TB8GuiDBFViewerForm;
class TB8RenderElementSHPVectorLayer;
class TQObservedItem;
struct TQMOPaintStruc;

class TB8ControlerDBFViewer : public TB8FeatureControler {
public:
    static TB8ControlerDBFViewer* AccessInstance(int request);
    static TB8ControlerDBFViewer* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    static TB8FeatureControler* FeatureAccess(int request) { return AccessInstance(request); }

    TB8ControlerDBFViewer();
    ~TB8ControlerDBFViewer() override;

    void Install() override;
    void Remove() override;
    void InstallMenu();
    void RemoveMenu();
    void InstallHandlers();
    void RemoveHandlers();

    // The viewer, made on first use (placement and "Stay On Top" restored).
    TB8GuiDBFViewerForm* Viewer();
    bool HasViewer() const { return Form != nullptr; }
    void ShowViewer();

    // The message handlers.
    void ShowLayerRecord(void* item, int32_t value);
    void RecordChanged(int32_t value);
    void CenterRecord(int32_t recordIndex);
    void ZoomRecord(int32_t recordIndex);
    // The overlay's pass: the current record of the layer highlighted.
    bool PaintHighlight(TQMOPaintStruc& ps);

    // The layer whose table is shown. The controller watches it: when the
    // layer goes (deleted in the Settings tree, its folder or queue freed)
    // the controller lets go of it and of its record.
    void SetLayer(TB8RenderElementSHPVectorLayer* layer);
    TB8RenderElementSHPVectorLayer* GetLayer() const { return Layer; }

    QAction* Action = nullptr;
    int32_t RecordNumber = 0;

private:
    std::unique_ptr<TB8GuiDBFViewerForm> Form;
    TB8RenderElementSHPVectorLayer* Layer = nullptr;
    TQObservedItem* LayerItem = nullptr; // the same layer as the observers know it
    bool OverlayOn = false;
    void SetOverlay(bool on);
};

void InstallDBFViewerFeature();
