#pragma once
// The render element of one vector layer of an installed map module. It
// names the layer by its unique layer ID and finds it in the shared render
// data when it prepares; drawing reads the cells of the layer's data sets
// that touch the view (full passes only: a quick pass draws what is loaded)
// and hands the data sets to the vector renderer, recording what is drawn
// for hit testing unless the layer is labelled.
#include <cstdint>
#include <vector>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "mapdata/modules/DMOLayerProxy.h"

class TDMOLayerProxy;
class TDMOProxy;
class TQCBaseMO;

class TB8RenderElementDMOVectorLayer : public TB8RenderElementVectorLayer {
    QC_DECLARE_CLASS(TB8RenderElementDMOVectorLayer)
public:
    enum {
        piLayerID = PropertyCountOfTB8RenderElementVectorLayer, // 24 "LID"
        piAllowLoadFromFile,                                    // 25 "ALFF"
        PropertyCountOfTB8RenderElementDMOVectorLayer
    };
    TB8RenderElementDMOVectorLayer(TQC* parent, int32_t id, const std::string& name);
    ~TB8RenderElementDMOVectorLayer() override;

    uint8_t GetElementKind() const override { return 9; }

    virtual int32_t GetLayerID() const { return LayerID; }
    // 4000 .. 4099 also allow loading from files; resets the element.
    virtual void SetLayerID(int32_t value);
    virtual bool GetAllowLoadFromFile() const { return AllowLoadFromFile; }
    virtual void SetAllowLoadFromFile(bool value);
    virtual bool DrawLayerCollections(int32_t pass, int32_t dataSetIndex, TQMOPaintStruc& ps,
                                      TQCBaseMO* const* list, int32_t count);
    virtual bool DrawLayerCollectionsLabelled(const std::string& labelField, int32_t pass, int32_t dataSetIndex,
                                              TQMOPaintStruc& ps, TQCBaseMO* const* list, int32_t count);

    // With the module layer's flag 0x100 both colours move together.
    void SetLineColor(TColor value) override;
    void SetFillColor(TColor value) override;
    uint8_t GetLayerFlag() const override;
    // Its objects may be copied into user data when its module layer takes
    // its data sets from stand-alone files (the user's own data).
    bool CanMakeEditable() override { return Layer && Layer->AllowLoadFromFile != 0; }
    std::string GetLabelField() override;
    bool IsAreaLayer() override;
    bool IsLineLayer() override;

    int16_t GetDrawPointsSize() const override;
    uint8_t GetDrawPointsShape() const override;

    bool Prepare() override;
    bool Render(TQMOPaintStruc& ps) override;
    void ReleaseCaches() override;
    // Its display list names the cells it drew: emptied.
    void CellsReleased() override;

    TDMOLayerProxy* GetLayer() const { return Layer; }

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;

protected:
    int32_t LayerID = -1;
    TDMOLayerProxy* Layer = nullptr;
    // The data sets of one root while it draws; empty between draws, so
    // that no cell's address outlives the pass.
    std::vector<TDMOProxy*> List;
    std::vector<TQCBaseMO*> DrawList;
    bool HasLabels = false;
    bool AllowLoadFromFile = false;
    // The layer's point style, read at prepare: drawing only, never stored.
    int16_t LayerPointsSize = -1;
    uint8_t LayerPointsShape = 4;
};
