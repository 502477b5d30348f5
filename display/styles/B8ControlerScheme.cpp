/*
 * Swaps the children of the live render queue for a style read from disk, while the queue object
 * itself stays. LoadScheme picks the reader by extension; both readers finish parsing before the
 * live queue is cleared, rebuild it with notifications off and then post msgSchemeChanged. The
 * handler subscribed by Initialize answers that message with EnsureDataElements, which asks the
 * queue for the linked, served and GPS elements. Initialize must have supplied the queue before a
 * load can succeed.
 */
#include "display/styles/B8ControlerScheme.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "display/layers/B8RenderElementUMD.h"
#include "display/layers/B8RenderElementUserIcons.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/render/QRenderElements.h"
#include "display/styles/QColorPosList.h"
#include "display/styles/QLegendCategories.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QItemFile.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "platform/core/Files.h"

namespace {
// Returns a reference to the slot, so that AccessInstanceWith can fill it and the destructor can
// empty it.
TB8ControlerScheme*& B8ControlerSchemeInstance() {
    static TB8ControlerScheme* instance = nullptr;
    return instance;
}

// Legend layer ids that stand for a range of contour layers, by unique layer id.
struct TContourRamp {
    int32_t LegendID;
    const char* Caption;
    int32_t First, Last;
};
// First and Last both belong to the range: the second row covers 110004 to 110147, up to 144
// elements. They must differ, because AddRampFolder divides by Last - First.
constexpr TContourRamp kContourRamps[] = {
    {1003, "Contours", 110148, 110188},
    {1004, "Contour Lines", 110004, 110147},
    {5200, "Contour Breaks", 210001, 210041},
};

// Notifications of the queue are off while it is rebuilt and on again
// afterwards, also when a step raised; observers then hear "loaded".
class TQueueRebuild {
public:
    // Remembers the flag as found, so a queue that was already silenced gets that state back from
    // Finish.
    explicit TQueueRebuild(TQCRenderQueueBase* queue) : Queue(queue), Was(queue->GetNotifyDisabled()) {
        Queue->SetNotifyDisabled(true);
    }
    void Finish() {
        // Only the first call acts, so cfLoaded is not sent twice.
        if (Done) return;
        Done = true;
        // The flag goes back first, since cfLoaded travels through the very mechanism it switches
        // off.
        Queue->SetNotifyDisabled(Was);
        Queue->Notify(Queue, cfLoaded, true);
    }

private:
    TQCRenderQueueBase* Queue;
    bool Was;
    bool Done = false;
};
} // namespace

TB8ControlerScheme* TB8ControlerScheme::AccessInstance(int request) {
    // The lambda is written inside a member function because the constructor is private.
    return AccessInstanceWith(B8ControlerSchemeInstance(), request, [] { return new TB8ControlerScheme(); });
}

TB8ControlerScheme::~TB8ControlerScheme() {
    // The handler captured this object, so it has to leave the bus before the object is gone. A
    // bus that does not exist is tolerated.
    if (Subscribed)
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    if (B8ControlerSchemeInstance() == this) B8ControlerSchemeInstance() = nullptr;
}

void TB8ControlerScheme::Initialize(TQC* mapStylesRoot, TQCRenderQueueBase* queue) {
    MapStylesRoot = mapStylesRoot;
    Queue = queue;
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->RemoveHandlers(this); // a second call does not subscribe twice
    bus->AddNotifyHandler(this, {msgSchemeChanged}, [this](void*) { EnsureDataElements(); });
    Subscribed = true;
}

bool TB8ControlerScheme::LoadScheme(const std::string& fileName) {
    ErrorText.clear();
    std::string path = fileName;
    std::error_code ec;
    // With an error_code the test does not throw on a file system error; a path that cannot be
    // examined counts as missing and goes to the locator.
    if (!std::filesystem::exists(platform::NativePath(path), ec))
        path = TQControlerIO::Instance()->FindSchemeFile(fileName);
    const std::string ext = ExtractFileExt(path);
    if (SameTextAscii(ext, ".rqs")) return LoadRenderQueueFile(path);
    if (SameTextAscii(ext, ".sch")) return LoadLegendScheme(path);
    return false;
}

bool TB8ControlerScheme::LoadRenderQueueFile(const std::string& path) {
    ErrorText.clear();
    std::error_code ec;
    if (!Queue || !std::filesystem::exists(platform::NativePath(path), ec)) return false;
    // Into a spare queue of the live queue's class: the live tree changes
    // only when the whole file was read.
    std::unique_ptr<TQCItem> spareItem(Queue->ClassType().CreateInstance(nullptr, -1, "Scheme loader"));
    auto* spare = dynamic_cast<TQCRenderQueueBase*>(spareItem.get());
    if (!spare) return false;
    int32_t callerValue = 0;
    std::string error;
    try {
        // Success needs both a true result and an empty error text. A reader that answers true but
        // leaves a message is treated as failed, and the live tree stays untouched.
        if (!LoadItemFromFile(spare, 0, callerValue, Queue->ClassType().GetClassCode(), true, true, path, false, false,
                              error) ||
            !error.empty()) {
            ErrorText = error.empty() ? "The map style could not be read." : error;
            return false;
        }
    } catch (const std::exception& e) {
        ErrorText = e.what();
        return false;
    }
    TQueueRebuild rebuild(Queue);
    // The old tree is given up here, so every check that can refuse the file has to stand above
    // this line.
    Queue->ClearChildren();
    // Taken from the back (each removal is then constant time), handed over
    // in the file's order: a file of many thousand folders moves in linear time.
    std::vector<TQCItem*> moved;
    moved.reserve(static_cast<size_t>(spare->GetChildCount()));
    while (spare->GetChildCount() > 0) {
        TQCItem* child = spare->GetChild(spare->GetChildCount() - 1);
        // The child has to outlive its removal, as the same pointer goes into the live queue
        // below.
        spare->RemoveChild(child, false);
        moved.push_back(child);
    }
    // Children A, B, C were collected as C, B, A; the reverse walk hands them over as A, B, C.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) Queue->InsertChild(*it, -1, true);
    if (auto* stored = dynamic_cast<TB8RenderQueueBase*>(spare)) Queue->SetBackgroundColor(stored->GetStoredBackgroundColor());
    // Finish comes before the post, so the elements added in answer to the message meet a queue
    // whose notification state is already restored.
    rebuild.Finish();
    TB8ControlerMsg::Instance()->Post(this, {msgSchemeChanged});
    return true;
}

bool TB8ControlerScheme::LoadLegendScheme(const std::string& path) {
    ErrorText.clear();
    if (!Queue) return false;
    std::string error;
    std::unique_ptr<TQLegendCategories> loader;
    try {
        // The leading colons pick the free function; inside this class the plain name means this
        // member. The loader owns the returned tree and frees it on return.
        loader.reset(::LoadLegendScheme(path, error));
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!loader) {
        ErrorText = error.empty() ? "The legend scheme could not be read." : error;
        return false;
    }
    BuildFromLegend(Queue, loader.get());
    TB8ControlerMsg::Instance()->Post(this, {msgSchemeChanged});
    return true;
}

void TB8ControlerScheme::BuildFromLegend(TQCRenderQueueBase* queue, TQLegendCategories* categories) {
    if (!queue || !categories) return;
    // The list borrows its pointers from the categories tree, which must stay alive until the
    // build is done.
    const std::vector<TQLegendCategory*> visible = VisibleCategoriesByLayer(categories);
    if (visible.empty()) return;
    TQueueRebuild rebuild(queue);
    try {
        queue->ClearChildren();
        for (const TQLegendCategory* cat : visible) {
            const TContourRamp* ramp = nullptr;
            // A category with LayerID 1003 finds the first row and becomes the folder "Contours";
            // one with LayerID 7 finds none and becomes a single element.
            for (const TContourRamp& r : kContourRamps)
                if (r.LegendID == cat->LayerID) ramp = &r;
            if (ramp) AddRampFolder(queue, ramp->First, ramp->Last, ramp->Caption, *cat);
            else AddLegendLayer(queue, cat->LayerID, false, cat->LineColor, *cat);
        }
    } catch (...) {
        // The queue's notification state must be restored before the exception leaves, or the
        // queue would stay silent.
        rebuild.Finish();
        throw;
    }
    rebuild.Finish();
}

void TB8ControlerScheme::AddRampFolder(TQCRenderQueueBase* queue, int32_t firstID, int32_t lastID,
                                       const std::string& caption, const TQLegendCategory& category) {
    // These two ends hold when the text yields no stops. Stops read at 0 or 10000 recolour them,
    // others go in between.
    TQColorPosList ramp(0x008000, 0xFFFFFF);
    ramp.LoadFromText(category.GradientColors);
    auto* folder = static_cast<TQC*>(queue->AddChildOfClass(&TB8RenderElementFolder::StaticClass()));
    if (!folder) return;
    folder->SetDisplayName(caption);
    // For the range 110148 to 110188, id 110168 is 20 steps into 40 and takes the colour at 0.5.
    // Absent layers add no element but keep their place on the ramp, so a layer's colour does not
    // depend on which others are installed.
    for (int32_t id = firstID; id <= lastID; ++id) {
        const double at = double(id - firstID) / double(lastID - firstID);
        AddLegendLayer(folder, id, true, ramp.ColorAtPosition(at), category);
    }
}

bool TB8ControlerScheme::AddLegendLayer(TQC* parent, int32_t id, bool byUniqueID, TColor color,
                                        const TQLegendCategory& cat) {
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    if (!parent || !data) return false;
    TDMOLayerProxy* layer = byUniqueID ? data->FindLayerByUniqueID(id, true) : data->FindLayerByLayerID(id, true);
    if (!layer) return false;
    auto* e = dynamic_cast<TB8RenderElementDMOVectorLayer*>(
        parent->AddChildOfClass(&TB8RenderElementDMOVectorLayer::StaticClass()));
    if (!e) return false;
    e->SetDisplayName(layer->GetDisplayName());
    // The unique id is stored even when the lookup went by layer ID, so the element refers to the
    // layer that was found.
    e->SetLayerID(layer->GetUniqueLayerID());
    e->SetShowScale(static_cast<float>(cat.ShowScale));
    e->SetHideScale(static_cast<float>(cat.HideScale));
    e->SetQuickDraw(!cat.QuickDraw);
    // Clamped before narrowing: 300 becomes 255, where the bare cast would wrap to 44.
    e->SetOpacity(static_cast<uint8_t>(std::clamp<int32_t>(cat.Opacity, 0, 255)));
    e->SetAntiAlias(false);
    // Only the low 24 bits are kept; line and fill share the result.
    const TColor low = color & 0xFFFFFF;
    e->SetLineColor(low);
    // Through the property writes, which ignore styles outside their lists.
    e->SetPropertyNumber(TB8RenderElementVectorLayer::piLineStyle, cat.LineStyle);
    e->SetPropertyNumber(TB8RenderElementVectorLayer::piLineWidth, cat.LineWidth);
    e->SetFill(cat.FillStyle != 1);
    e->SetFillColor(low);
    e->SetPropertyNumber(TB8RenderElementVectorLayer::piFillStyle, cat.FillStyle);
    e->SetFillTexture(cat.TextureFileName);
    e->SetTextColor(cat.FontColor & 0xFFFFFF);
    e->SetTextFont(cat.FontName);
    e->SetPropertyNumber(TB8RenderElementVectorLayer::piTextSize, cat.FontSize);
    e->SetPointsSize(100);
    e->SetPointsShape(1); // moptsCircle
    return true;
}

void TB8ControlerScheme::EnsureDataElements() {
    // A call that arrives while another is running returns at once, so a scheme change announced
    // by the additions below cannot recurse.
    if (EnsuringElements || !Queue) return;
    EnsuringElements = true;
    try {
        const TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
        const auto holds = [](const TQC* root) { return root && root->GetChildCount() > 0; };
        if (data && holds(data->LinksRoot)) {
            // The results are ignored; the calls are made for their effect on the queue.
            RenderQueueFindClassItem(Queue, &TB8RenderElementLinkedUMD::StaticClass());
            RenderQueueFindClassItem(Queue, &TB8RenderElementLinkedIcons::StaticClass());
        }
        if (data && holds(data->DataServersRoot)) {
            RenderQueueFindClassItem(Queue, &TB8RenderElementServedUMD::StaticClass());
            RenderQueueFindClassItem(Queue, &TB8RenderElementServedIcons::StaticClass());
        }
        // Stands outside both conditions: the GPS element is asked for even without render data.
        RenderQueueFindClassItem(Queue, &TB8RenderElementGpsUMD::StaticClass());
    } catch (...) {
        // Without this reset one failure would turn away every later call.
        EnsuringElements = false;
        throw;
    }
    EnsuringElements = false;
}
