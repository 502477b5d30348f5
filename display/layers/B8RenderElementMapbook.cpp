#include "display/layers/B8RenderElementMapbook.h"
#include "display/layers/ElementScale.h"

#include <algorithm>

#include "display/layers/B8MapbookAccess.h"
#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8ControlerRenderData.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QCaptions.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOIconTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

QC_DEFINE_CLASS(TB8RenderElementMapbook, {
    .Name = "TB8RenderElementMapbook",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21250,
    .Caption = "Mapbook Data Layer",
    .ImageIndex = 84,
    .Properties = {{"ICT", "Icons Type", ptListIndex, pstInt16},
                   {"ITT", "Icon Text Type", ptListIndex, pstInt16}},
})

namespace {

const TQEnumNames& RenderTypeNames()
{
    static const TQEnumNames names{"irtUnknown",    "irtZoomedSquare",    "irtZoomedIconSquare",    "irtSimpleIcon",
                                   "irtIconPin",    "irtZoomedSquareBtn", "irtZoomedIconSquareBtn", "irtPinAndShadow"};
    return names;
}

const TQEnumNames& LabelTypeNames()
{
    static const TQEnumNames names{"iltNone", "iltLayerName", "iltIconPosition", "iltIconText"};
    return names;
}

constexpr int kMapbookPage = 3;

} // namespace

TB8RenderElementMapbook::TB8RenderElementMapbook(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name)
{
    QuickDraw = true;
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->AddIntHandler(this, {msgSidebarPageChanged}, [this](void*, int32_t page) {
        IconsTypeOverride = page == kMapbookPage ? uint8_t(irtZoomedIconSquareBtn) : uint8_t(0);
    });
    // The trees and the sheet are the book's: a book closed frees them, and
    // a book opened after a failed prepare must be bound.
    bus->AddNotifyHandler(this, {msgMapbookOpened, msgMapbookClosed}, [this](void*) { Reset(); });
}

TB8RenderElementMapbook::~TB8RenderElementMapbook()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
}

bool TB8RenderElementMapbook::Prepare()
{
    TB8MapbookAccess* book = TB8MapbookAccess::AccessInstance(0);
    IconRoot = book ? book->GetUserIcons() : nullptr;
    ObjectRoot = book ? book->GetMapObjects() : nullptr;
    IconSheet = book ? book->GetIconSheet() : nullptr;
    return IconRoot != nullptr;
}

void TB8RenderElementMapbook::Reset()
{
    IconRoot = nullptr;
    ObjectRoot = nullptr;
    IconSheet = nullptr;
    TQCBaseRenderElement::Reset();
}

bool TB8RenderElementMapbook::Render(TQMOPaintStruc& ps)
{
    if (!IconRoot)
        return false;
    const int32_t icons = DrawIcons(ps);
    const int32_t collections = DrawMapObjects(ps);
    return icons + collections > 0;
}

int32_t TB8RenderElementMapbook::DrawIcons(TQMOPaintStruc& ps)
{
    TB8ControlerRenderIconBase* r = TB8ControlerRenderIconBase::Instance();
    r->FixedDisplayType = true;
    r->FixedLabelSource = true;
    r->DisplayType = IconsTypeOverride != 0 ? IconsTypeOverride : IconsType;
    r->LabelSource = IconTextType;
    const bool buttons = IconsTypeOverride == irtZoomedIconSquareBtn;
    r->IconDrawnHook = [this, buttons](TB8ControlerRenderIconBase&, const TB8IconRecord& rec) {
        if (buttons)
            GetRecorder().AddHitRect(rec.Object, rec.Tag, rec.Rect);
        else
            RecordIcon(TQIconDrawRecord{rec.Object, rec.Tag, rec.Rect, rec.DrawnType});
    };
    r->TextHook = [this](TB8ControlerRenderIconBase&, void* object, const std::string& text, const std::string& font,
                         uint8_t style, double angle, int32_t height, const TRect& rect, uint8_t kind, int32_t tag) {
        RecordText(object, text, font, style, angle, static_cast<int16_t>(std::clamp(height, -32768, 32767)), rect,
                   kind, tag);
    };
    struct Unbind {
        TB8ControlerRenderIconBase* r;
        ~Unbind()
        {
            r->IconDrawnHook = nullptr;
            r->TextHook = nullptr;
        }
    } unbind{r};
    const int32_t minSize = GetLargeMapbookIcons() ? 15 : 7;
    try {
        return r->DrawIconTree(ps, IconRoot, IconSheet, minSize, 32, Opacity, AntiAlias, 32, 32, nullptr);
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t TB8RenderElementMapbook::DrawMapObjects(TQMOPaintStruc& ps)
{
    if (!ObjectRoot)
        return 0;
    TQControlerRenderVectorBase* r = TQControlerRenderVectorBase::Instance();
    r->BeginPaint(ps);
    const double scale = ps.Scale;
    int32_t drawn = 0;
    struct Release {
        TQControlerRenderVectorBase* r;
        ~Release() { r->SetCurrentObject(nullptr); }
    } release{r};
    for (TQCFastTraveler t(ObjectRoot); !t.Done;) {
        if (auto* folder = dynamic_cast<TB8UserQMOFolder*>(t.Current)) {
            if (folder->GetShowSubitems() && InScaleBand(folder->GetStartShowScale(), folder->GetEndShowScale(), scale))
                t.Next();
            else
                t.NextSkipSubtree();
            continue;
        }
        if (auto* c = dynamic_cast<TQMOProxy*>(t.Current)) {
            const uint8_t* block = nullptr;
            if (c->GetShow() && InScaleBand(c->GetStartShowScale(), c->GetEndShowScale(), scale) &&
                c->GetMapDataIn(ps.ViewProjection, block) && block &&
                WorldRectsIntersect(GetMapDataBlockBounds(block), ps.WorldRect)) {
                r->FillColor = static_cast<TColor>(c->GetFillColor());
                r->FillStyle = static_cast<uint8_t>(std::min<uint16_t>(c->GetFillStyle(), 7));
                r->LineColor = static_cast<TColor>(c->GetLineColor());
                r->LineWidth = std::clamp<int32_t>(int32_t(c->GetLineWidth()) - 5, 1, 4);
                r->LineStyle = static_cast<uint8_t>(std::min<uint16_t>(c->GetLineStyle(), 8));
                r->Opacity = c->GetOpacity();
                r->AntiAlias = c->GetAntialias();
                r->SetTextColor(static_cast<TColor>(c->GetTextColor()));
                r->SetFontName(c->GetTextFont());
                r->SetFontSize(c->GetTextSize());
                if (ps.TargetBitmap) {
                    platform::TFont& font = ps.TargetBitmap->Canvas().Font;
                    font.Name = c->GetTextFont();
                    font.Size = c->GetTextSize();
                    font.Color = platform::ColorToRGB(static_cast<TColor>(c->GetTextColor()));
                }
                r->FillTexture = nullptr;
                if (c->GetTextureIndex() >= 0)
                    if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0))
                        r->FillTexture = data->Textures.GetImage(c->GetTextureIndex());
                r->SetCurrentObject(c);
                if (r->DrawMapObjects(block, GetMapDataBlockSize(block), 0, 0))
                    ++drawn;
            }
        }
        t.Next();
    }
    return drawn;
}

// ---- properties ------------------------------------------------------------------------

void TB8RenderElementMapbook::SetIconsType(uint8_t value)
{
    if (value == IconsType || value > irtPinAndShadow)
        return;
    IconsType = value;
    Notify(this, cfValue, true);
}

void TB8RenderElementMapbook::SetIconTextType(uint8_t value)
{
    if (value == IconTextType || value > iltIconText)
        return;
    IconTextType = value;
    Notify(this, cfValue, true);
}

long double TB8RenderElementMapbook::GetPropertyNumber(int index)
{
    if (index == piIconsType)
        return IconsType;
    if (index == piIconTextType)
        return IconTextType;
    return TQCBaseRenderElement::GetPropertyNumber(index);
}

std::string TB8RenderElementMapbook::GetPropertyString(int index)
{
    if (index == piIconsType)
        return RenderTypeNames()[IconsType];
    if (index == piIconTextType)
        return LabelTypeNames()[IconTextType];
    return TQCBaseRenderElement::GetPropertyString(index);
}

void TB8RenderElementMapbook::SetPropertyNumber(int index, long double value)
{
    if (index == piIconsType || index == piIconTextType) {
        // Values outside the enumeration are ignored.
        const int64_t v = RoundHalfEven(std::clamp<long double>(value, -1e9L, 1e9L));
        const int64_t last = index == piIconsType ? int64_t(irtPinAndShadow) : int64_t(iltIconText);
        if (v < 0 || v > last)
            return;
        return index == piIconsType ? SetIconsType(uint8_t(v)) : SetIconTextType(uint8_t(v));
    }
    TQCBaseRenderElement::SetPropertyNumber(index, value);
}

void TB8RenderElementMapbook::GetPropertyListItems(int index, TQStringList& list)
{
    if (index == piIconsType)
        return FillEnumCaptions(list, RenderTypeNames(), irtUnknown, irtPinAndShadow, true, 3);
    if (index == piIconTextType)
        return FillEnumCaptions(list, LabelTypeNames(), iltNone, iltIconText, true, 3);
    TQCBaseRenderElement::GetPropertyListItems(index, list);
}
