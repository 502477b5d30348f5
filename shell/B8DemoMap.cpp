#include "shell/B8DemoMap.h"

#include <cmath>

#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/render/B8RenderSurface.h"
#include "display/view/QInteractorInterfaces.h"
#include "display/view/QMOBaseMapper.h"
#include "display/view/QMapInteraction.h"
#include "foundation/app/QAppControl.h"
#include "foundation/base/QInterfaced.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "platform/core/Files.h"
#include "platform/gui/PaintBox32.h"
#include "shell/B8ControlerIO.h"

namespace {

// The Web Mercator world's half-width in decimetres: where its views wrap.
constexpr int32_t kMercatorWrapHalfWidth = 200375083;

// The application controller of the demo program: the product's identity,
// and the installed data in the given folder unless the settings name
// another application folder.
class TB8DemoAppControl : public TQAppControl {
public:
    std::string DataFolder;
    void GetAppInfo(TQAppInfo& info) override {
        info.productId = 8446;
        info.name = "Brakon";
        info.version = "3.08";
    }
    // The folder the settings name; when they name none (the base then
    // answers the program's own folder), the installed data folder.
    std::string AppFolder() override {
        const std::string folder = TQAppControl::AppFolder();
        if (folder.empty() || folder == ExeFolder() || !platform::DirectoryExists(folder)) return DataFolder;
        return folder;
    }
};

struct LayerStyle {
    TColor Line = 0;
    int16_t LineWidth = 1;
    uint8_t LineStyle = 0; // 5: no line
    TColor Fill = 0;
    uint8_t FillStyle = 1; // 0 solid, 1 none
    TColor Text = 0;
    int16_t TextSize = 8;
    bool Quick = true; // drawn in the quick passes while the map moves
};

// By layer, in the order of the demo catalogue.
const LayerStyle kStyles[] = {
    {TB8DemoColors::Land, 1, 5, TB8DemoColors::Land, 0},   // land: a fill, no outline (cell edges stay unseen)
    {TB8DemoColors::Sea, 1, 5, TB8DemoColors::Sea, 0},     // lakes
    {TB8DemoColors::River, 1, 0, 0, 1, 0, 8, false},       // rivers: full passes only
    {TB8DemoColors::Coast, 1, 0, 0, 1},                    // shores of the sea and the lakes
    {0, 1, 5, 0, 1, TB8DemoColors::Text, 9},               // town names
};
static_assert(std::size(kStyles) == cB8DemoLayers.size());

} // namespace

TB8RenderElementFolder* AddDemoLayers(TQC* queue) {
    auto* folder = static_cast<TB8RenderElementFolder*>(queue->AddChildByClassIndex(0));
    folder->SetDisplayName(cB8DemoModuleCaption);
    for (size_t i = 0; i < cB8DemoLayers.size(); ++i) {
        const LayerStyle& s = kStyles[i];
        auto* e = static_cast<TB8RenderElementDMOVectorLayer*>(folder->AddChildByClassIndex(1));
        e->SetDisplayName(cB8DemoLayers[i].Caption);
        e->SetLayerID(cB8DemoLayers[i].UniqueID);
        e->SetLineColor(s.Line);
        e->SetLineWidth(s.LineWidth);
        e->SetLineStyle(s.LineStyle);
        e->SetFillColor(s.Fill);
        e->SetFillStyle(s.FillStyle);
        e->SetFill(s.FillStyle == 0);
        e->SetTextColor(s.Text);
        e->SetTextSize(s.TextSize);
        e->SetAntiAlias(true);
        e->SetQuickDraw(s.Quick);
    }
    return folder;
}

void AddUserDataLayers(TQC* queue) {
    // Factory indexes 6 and 7: the user map data and the user icon layers.
    queue->AddChildByClassIndex(6)->SetDisplayName("My Shapes, Lines and Text");
    queue->AddChildByClassIndex(7)->SetDisplayName("My Icons");
}

void AddDragPanRule(TQManagerInteractionModel& model) {
    auto* rule = TQManagerMapInteractionBase::AddRule(model, "Left-button Drag Panning", 1u,
                                                      [](TQMapEvent& e, TQMapEventHistory&) {
                                                          // The drag ended: the full pass follows.
                                                          static_cast<TQMOBaseMapper*>(e.Sender)->SetQuickDraw(false);
                                                      });
    rule->AddStep(mekButtonDown, 0, 0, false, false, {}, platform::ssShift | platform::ssCtrl);
    rule->AddStep(mekMove, 0, 0, true, false,
                  [](TQMapEvent& e, TQMapEventHistory& h) {
                      auto* view = static_cast<TQMOBaseMapper*>(e.Sender);
                      const TQMapEventHistoryEntry& first = h.Entry(1);
                      const double scale = view->GetScale();
                      if (scale <= 0) return;
                      // The ground under the pointer stays under it: pixels over
                      // the scale, y up in the world.
                      const int64_t dx = std::llround(-(e.X - first.X) / scale);
                      const int64_t dy = std::llround((e.Y - first.Y) / scale);
                      view->SetQuickDraw(true);
                      view->SetViewRect(MoveWorldRectBy(first.ViewRect, dx, dy), true, true);
                  },
                  platform::ssShift | platform::ssCtrl);
}

TB8DemoMap::TB8DemoMap(const std::string& appDataFolder, int projection) : Projection(projection) {
    TQAppControl::ReleaseInstance();
    auto* app = static_cast<TB8DemoAppControl*>(
        TQAppControl::Instance([]() -> TQAppControl* { return new TB8DemoAppControl; }));
    app->DataFolder = appDataFolder;
    // The containers are found through the product's locator: a base one
    // that anyone's first call made before stays otherwise (the install
    // keeps a locator already there), and it does not know the kind folders.
    // The destructor frees the locator as well.
    delete TQControlerIO::AccessInstance(0);
    TB8ControlerIO::Install();
    TQControlerMapDataProjection::Instance()->CurrentProjection = static_cast<uint8_t>(projection);
    const bool webMercator = projection == mpEPSG3857;
    const std::string prefix = webMercator ? "WM" : "TM";

    // The containers of the projection, found through the locator.
    TQCompiledFileControler::ReleaseInstance();
    TQControlerCME* containers =
        TQControlerCME::Instance([]() -> TQCompiledFileControler* { return new TB8ControlerCME; });
    containers->Reload();

    Modules = NewItem<TB8ModulesRoot>(nullptr, -1, "Data Modules");
    Modules->BeginUpdate();
    Modules->Refresh(prefix, webMercator);
    Modules->EndUpdate(true);

    TQControlerRenderVectorBase::ReleaseInstance();
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);

    Queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");
    Queue->SetBackgroundColor(TB8DemoColors::Sea);
    AddDemoLayers(Queue.get());
    TB8ControlerRenderData::ReleaseInstance();
    TB8ControlerRenderData::Instance()->Initialize(Queue.get(), Modules->GetVectorFolder(), nullptr, nullptr,
                                                   nullptr, nullptr, Modules->GetMapbookFolder(),
                                                   Modules->GetImageFolder());
    Queue->SetSuspended(false);

    Surface = std::make_unique<TQRenderSurface>();
    Surface->Queue = Queue.get();

    Model = std::make_unique<TQManagerInteractionModel>();
    AddDragPanRule(*Model);
    Gestures = std::make_unique<TQManagerMapInteractionBase>();
    Gestures->AddModel(Model.get(), true);
}

TB8DemoMap::~TB8DemoMap() {
    Gestures.reset();
    Model.reset();
    Surface.reset();
    Queue.reset();
    TB8ControlerRenderData::ReleaseInstance();
    Modules.reset();
    TQControlerRenderVectorBase::ReleaseInstance();
    TQCompiledFileControler::ReleaseInstance();
    delete TQControlerIO::AccessInstance(0);
    TQAppControl::ReleaseInstance();
}

bool TB8DemoMap::IsInstalled() const {
    auto* containers = TQControlerCME::Instance();
    if (!containers) return false;
    const std::string name = DemoContainerName(Projection == mpEPSG3857 ? "WM" : "TM");
    TDMXCompiledFileRef* ref = containers->FindRef(name);
    return ref && ref->GetDMXFile() && ref->GetDMXFile()->IsOpened();
}

TRect TB8DemoMap::GetCountryRect() const {
    TDMOLayerProxy* land = TB8ControlerRenderData::Instance()->FindLayerByUniqueID(cB8DemoLayers[0].UniqueID, true);
    if (!land) return kEmptyRect;
    if (land->GetChildCount() == 0) TQControlerCME::Instance()->LoadLayerData(land, nullptr, true);
    // The first data set is the main islands' (the Chathams follow).
    for (int i = 0; i < land->GetChildCount(); ++i)
        if (auto* root = dynamic_cast<TDMOProxyRoot*>(land->GetChild(i)))
            return root->GetDrawBounds();
    return kEmptyRect;
}

void TB8DemoMap::AttachView(TQMOBaseMapper& view, bool withDragPan) {
    view.GetPaintStruc()->WrapHalfWidth = Projection == mpEPSG3857 ? kMercatorWrapHalfWidth : -1;
    view.GetPaintStruc()->ViewProjection = static_cast<uint8_t>(Projection);
    if (withDragPan)
        view.GetInteractorManager()->AddInteractor(std::make_shared<TQGestureMouseInteractor>(*Gestures), -1);
    const TRect country = GetCountryRect();
    if (!(country == kEmptyRect)) view.SetViewRect(country, false, false);
    view.AttachRenderer(Surface.get(), nullptr);
}

void TB8DemoMap::DetachView(TQMOBaseMapper& view) {
    view.DetachRenderer();
    view.GetInteractorManager()->ClearInteractors();
}
