#include "display/layers/B8RenderElementDMOVectorLayer.h"

#include <istream>
#include <memory>

#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8ControlerRenderData.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/objects/CMapTypes.h"

QC_DEFINE_CLASS(TB8RenderElementDMOVectorLayer, {
    .Name = "TB8RenderElementDMOVectorLayer",
    .Parent = &TB8RenderElementVectorLayer::StaticClass,
    .Code = 21242,
    .Caption = "Vector Render Layer",
    .ImageIndex = 75,
    .Properties =
        {
            {"LID", "Layer ID", ptNumber, pstInt32},
            {"ALFF", "Allow Load From File", ptBoolean, pstYesNo},
        },
})

TB8RenderElementDMOVectorLayer::TB8RenderElementDMOVectorLayer(TQC* parent, int32_t id, const std::string& name)
    : TB8RenderElementVectorLayer(parent, id, name) {}

TB8RenderElementDMOVectorLayer::~TB8RenderElementDMOVectorLayer() = default;

void TB8RenderElementDMOVectorLayer::SetLayerID(int32_t value) {
    if (LayerID == value) return;
    LayerID = value;
    if (value >= 4000 && value <= 4099) AllowLoadFromFile = true;
    Reset();
    Notify(this, cfValue, true);
}

void TB8RenderElementDMOVectorLayer::SetAllowLoadFromFile(bool value) {
    if (AllowLoadFromFile == value) return;
    AllowLoadFromFile = value;
    if (Layer) Layer->AllowLoadFromFile = value ? 1 : 0;
    Reset();
    Notify(this, cfValue, true);
}

void TB8RenderElementDMOVectorLayer::SetLineColor(TColor value) {
    TB8RenderElementVectorLayer::SetLineColor(value);
    if (Layer && (Layer->GetPropertyFlags() & 0x100)) TB8RenderElementVectorLayer::SetFillColor(value);
}

void TB8RenderElementDMOVectorLayer::SetFillColor(TColor value) {
    TB8RenderElementVectorLayer::SetFillColor(value);
    if (Layer && (Layer->GetPropertyFlags() & 0x100)) TB8RenderElementVectorLayer::SetLineColor(value);
}

uint8_t TB8RenderElementDMOVectorLayer::GetLayerFlag() const { return Layer ? Layer->LayerFlag : 0; }

std::string TB8RenderElementDMOVectorLayer::GetLabelField() { return Layer ? Layer->GetExtendedText() : ""; }

bool TB8RenderElementDMOVectorLayer::IsAreaLayer() { return Layer && (Layer->GetPropertyFlags() & 0x120) != 0; }

bool TB8RenderElementDMOVectorLayer::IsLineLayer() { return Layer && (Layer->GetPropertyFlags() & 4) != 0; }

void TB8RenderElementDMOVectorLayer::ReleaseCaches() {
    Layer = nullptr;
    TB8RenderElementVectorLayer::ReleaseCaches();
}

void TB8RenderElementDMOVectorLayer::CellsReleased() {
    List.clear();
    DrawList.clear();
    Recorder->Clear(false);
}

// Stored values that leave the point style to the layer stay as stored, so
// that a style saved after a draw still leaves it to the layer.
int16_t TB8RenderElementDMOVectorLayer::GetDrawPointsSize() const {
    return PointsSize < 0 && Layer ? LayerPointsSize : PointsSize;
}

uint8_t TB8RenderElementDMOVectorLayer::GetDrawPointsShape() const {
    return PointsShape == moptsLayerDetermined && Layer ? LayerPointsShape : PointsShape;
}

bool TB8RenderElementDMOVectorLayer::Prepare() {
    Layer = nullptr;
    if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0))
        Layer = data->FindLayerByUniqueID(LayerID, true);
    if (Layer) {
        Layer->AllowLoadFromFile = AllowLoadFromFile ? 1 : 0;
        HasLabels = !Layer->GetExtendedText().empty();
        LayerPointsShape = Layer->GetPointsShape();
        LayerPointsSize = Layer->GetPointsSize();
    }
    const bool inherited = TB8RenderElementVectorLayer::Prepare();
    return inherited && Layer != nullptr;
}

bool TB8RenderElementDMOVectorLayer::Render(TQMOPaintStruc& ps) {
    if (!Layer || !Layer->GetActive()) return false;
    if (Layer->GetChildCount() == 0)
        if (TQControlerCME* cme = TQControlerCME::Instance()) cme->LoadLayerData(Layer, nullptr, false);
    bool drawn = false;
    const int pass = 1;
    for (int i = 0; i < Layer->GetChildCount(); ++i) {
        auto* root = dynamic_cast<TDMOProxyRoot*>(Layer->GetChild(i));
        if (!root) continue;
        const bool was = root->GetNotifyDisabled();
        root->SetNotifyDisabled(true);
        try {
            if (ps.FullPass) {
                std::istream* stream = nullptr;
                int64_t base = 0;
                std::unique_ptr<std::istream> owned;
                if (root->OpenDataStream(stream, base, owned) && stream)
                    root->LoadCellsInView(ps.WorldRect, *stream, false, false, 1.0, base);
            }
            int32_t count = 0;
            List.clear();
            root->CollectDrawSets(ps.WorldRect, &List, 1.0, count);
            count = std::min<int32_t>(count, static_cast<int32_t>(List.size()));
            if (count > 0) {
                DrawList.assign(List.begin(), List.begin() + count);
                const bool d = HasLabels ? DrawLayerCollectionsLabelled(Layer->GetExtendedText(), pass, i, ps,
                                                                        DrawList.data(), count)
                                         : DrawLayerCollections(pass, i, ps, DrawList.data(), count);
                drawn = d || drawn;
            }
        } catch (...) {
            List.clear();
            DrawList.clear();
            root->SetNotifyDisabled(was);
            throw;
        }
        List.clear();
        DrawList.clear();
        root->SetNotifyDisabled(was);
    }
    return drawn;
}

bool TB8RenderElementDMOVectorLayer::DrawLayerCollections(int32_t, int32_t, TQMOPaintStruc& ps, TQCBaseMO* const* list,
                                                          int32_t count) {
    ApplyStyle(ps);
    TQControlerRenderVectorBase* r = TQControlerRenderVectorBase::Instance();
    r->RecordPointsHook = [this](TQControlerRenderVectorBase&, void* object, int32_t width, int32_t n,
                                 const TPoint* points, uint8_t kind, int32_t tag) {
        RecordPoints(object, static_cast<uint8_t>(std::clamp(width, 0, 255)), n, points, kind, tag);
        return true;
    };
    r->RecordTextHook = [this](TQControlerRenderVectorBase&, void* object, const std::string& text,
                               const std::string& font, uint8_t style, double angle, int32_t height, const TRect& rect,
                               uint8_t kind, int32_t tag) {
        RecordText(object, text, font, style, angle, static_cast<int16_t>(std::clamp(height, -32768, 32767)), rect,
                   kind, tag);
    };
    struct Unbind {
        TQControlerRenderVectorBase* r;
        ~Unbind() {
            r->RecordPointsHook = nullptr;
            r->RecordTextHook = nullptr;
        }
    } unbind{r};
    return r->DrawCollections(ps, list, count);
}

bool TB8RenderElementDMOVectorLayer::DrawLayerCollectionsLabelled(const std::string& labelField, int32_t, int32_t,
                                                                  TQMOPaintStruc& ps, TQCBaseMO* const* list,
                                                                  int32_t count) {
    ApplyStyle(ps);
    return TQControlerRenderVectorBase::Instance()->DrawCollectionsLabelled(labelField, ps, list, count);
}

bool TB8RenderElementDMOVectorLayer::GetPropertyBoolean(int index) {
    if (index == piAllowLoadFromFile) return AllowLoadFromFile;
    return TB8RenderElementVectorLayer::GetPropertyBoolean(index);
}

long double TB8RenderElementDMOVectorLayer::GetPropertyNumber(int index) {
    if (index == piLayerID) return LayerID;
    if (index == piAllowLoadFromFile) return AllowLoadFromFile ? 1 : 0;
    return TB8RenderElementVectorLayer::GetPropertyNumber(index);
}

void TB8RenderElementDMOVectorLayer::SetPropertyBoolean(int index, bool value) {
    if (index == piAllowLoadFromFile) return SetAllowLoadFromFile(value);
    TB8RenderElementVectorLayer::SetPropertyBoolean(index, value);
}

void TB8RenderElementDMOVectorLayer::SetPropertyNumber(int index, long double value) {
    if (index == piLayerID)
        return SetLayerID(static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX)));
    if (index == piAllowLoadFromFile) return SetAllowLoadFromFile(RoundHalfEven(value) != 0);
    TB8RenderElementVectorLayer::SetPropertyNumber(index, value);
}
