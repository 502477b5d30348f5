#include "display/layers/B8RenderElementUserIcons.h"
#include "display/layers/ElementScale.h"

#include <algorithm>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/QWorldTurns.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QControlerIO.h"
#include "platform/core/Files.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

QC_DEFINE_CLASS(TB8RenderElementUserIcons, {
    .Name = "TB8RenderElementUserIcons",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21249,
    .Caption = "User Icon Data Layer",
    .ImageIndex = 83,
    .Properties = {{"IFN", "Icons File", ptString, pstFileName},
                   {"ICW", "Icon Width (File)", ptNumber, pstInt16},
                   {"ICH", "Icon Height (File)", ptNumber, pstInt16},
                   {"MIRS", "Minimum Icon Size (Render)", ptNumber, pstInt16},
                   {"MXRS", "Maximum Icon Size (Render)", ptNumber, pstInt16}},
})

QC_DEFINE_CLASS(TB8RenderElementLinkedIcons, {
    .Name = "TB8RenderElementLinkedIcons",
    .Parent = &TB8RenderElementUserIcons::StaticClass,
    .Code = 21259,
    .Caption = "Linked User Icons Layer",
    .ImageIndex = 130,
})

QC_DEFINE_CLASS(TB8RenderElementServedIcons, {
    .Name = "TB8RenderElementServedIcons",
    .Parent = &TB8RenderElementUserIcons::StaticClass,
    .Code = 21266,
    .Caption = "Served User Icons Layer",
    .ImageIndex = 135,
})

TB8RenderElementUserIcons::TB8RenderElementUserIcons(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name)
{
}

TB8RenderElementUserIcons::~TB8RenderElementUserIcons() = default;

TQC* TB8RenderElementUserIcons::GetIconRoot()
{
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    return data ? data->UserIconsRoot : nullptr;
}

TQC* TB8RenderElementUserIcons::GetMapObjectRoot()
{
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    return data ? data->UserObjectsRoot : nullptr;
}

TQC* TB8RenderElementLinkedIcons::GetIconRoot()
{
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    return data ? data->LinksRoot : nullptr;
}

TQC* TB8RenderElementServedIcons::GetIconRoot()
{
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    return data ? data->DataServersRoot : nullptr;
}

void TB8RenderElementUserIcons::LoadIconSheet()
{
    SheetLoaded = false;
    try {
        // A file not found (on a drive not plugged in, say) keeps its name:
        // the element draws nothing until a later prepare finds it.
        const std::string path = TQControlerIO::Instance()->FindIconFile(IconsFile);
        if (path.empty() || !platform::FileExists(path))
            return;
        IconSheet.SetCellWidth(IconWidth);
        IconSheet.SetCellHeight(IconHeight);
        IconSheet.Clear();
        IconSheet.LoadFromFile(path, 0xFF00FF, false, true);
        SheetLoaded = IconSheet.GetCount() >= 1;
    } catch (const std::exception&) {
        SheetLoaded = false;
    }
}

bool TB8RenderElementUserIcons::Prepare()
{
    IconRoot = GetIconRoot();
    MapObjectRoot = GetMapObjectRoot();
    LoadIconSheet();
    if (SheetLoaded)
        TB8ControlerMsg::Instance()->PostItem(this, static_cast<TQBitMapImageGrid*>(&IconSheet), 0,
                                              {msgUserIconsLoaded});
    return IconRoot != nullptr;
}

void TB8RenderElementUserIcons::Reset()
{
    IconRoot = nullptr;
    MapObjectRoot = nullptr;
    SheetLoaded = false;
    TQCBaseRenderElement::Reset();
}

bool TB8RenderElementUserIcons::Render(TQMOPaintStruc& ps)
{
    if (!SheetLoaded)
        return false;
    TB8ControlerRenderIconBase* r = TB8ControlerRenderIconBase::Instance();
    r->FixedDisplayType = false;
    r->FixedLabelSource = false;
    r->IconDrawnHook = [this](TB8ControlerRenderIconBase&, const TB8IconRecord& rec) {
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
    // The element's own sizes, so that its icons keep their size whatever
    // the renderer's last caller set.
    const int32_t minSize = MinRenderSize, maxSize = MaxRenderSize;
    bool drawn = false;
    // At each turn of the world the icons lying there are listed and drawn,
    // the list sorted: its places are that turn's.
    auto drawIcons = [&] {
        DrawList.Clear();
        if (IconRoot)
            drawn = r->DrawIconTree(ps, IconRoot, &IconSheet, minSize, maxSize, Opacity, AntiAlias, IconWidth,
                                    IconHeight, &DrawList) > 0 ||
                    drawn;
        if (MapObjectRoot)
            drawn = r->DrawIconTree(ps, MapObjectRoot, &IconSheet, minSize, maxSize, Opacity, AntiAlias, IconWidth,
                                    IconHeight, &DrawList) > 0 ||
                    drawn;
        if (DrawList.Count() > 0) {
            DrawList.SortByBottom();
            drawn = r->DrawIconList(ps, &DrawList, &IconSheet, minSize, maxSize, Opacity, AntiAlias, IconWidth,
                                    IconHeight) > 0 ||
                    drawn;
        }
    };
    ForEachWorldTurn(ps, drawIcons);
    return drawn;
}

// ---- properties ------------------------------------------------------------------------

void TB8RenderElementUserIcons::SetIconsFile(const std::string& value)
{
    if (value == IconsFile)
        return;
    IconsFile = value;
    Reset();
    Notify(this, cfValue, true);
}

namespace {
template <class T>
bool StoreChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void TB8RenderElementUserIcons::SetIconWidth(int16_t value)
{
    if (StoreChanged(IconWidth, value))
        Notify(this, cfValue, true);
}

void TB8RenderElementUserIcons::SetIconHeight(int16_t value)
{
    if (StoreChanged(IconHeight, value))
        Notify(this, cfValue, true);
}

void TB8RenderElementUserIcons::SetMinRenderSize(int16_t value)
{
    if (StoreChanged(MinRenderSize, value))
        Notify(this, cfValue, true);
}

void TB8RenderElementUserIcons::SetMaxRenderSize(int16_t value)
{
    if (StoreChanged(MaxRenderSize, value))
        Notify(this, cfValue, true);
}

long double TB8RenderElementUserIcons::GetPropertyNumber(int index)
{
    switch (index) {
    case piIconWidth: return IconWidth;
    case piIconHeight: return IconHeight;
    case piMinRenderSize: return MinRenderSize;
    case piMaxRenderSize: return MaxRenderSize;
    default: return TQCBaseRenderElement::GetPropertyNumber(index);
    }
}

std::string TB8RenderElementUserIcons::GetPropertyString(int index)
{
    return index == piIconsFile ? IconsFile : TQCBaseRenderElement::GetPropertyString(index);
}

void TB8RenderElementUserIcons::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piIconWidth: SetIconWidth(RoundToInt16(value)); break;
    case piIconHeight: SetIconHeight(RoundToInt16(value)); break;
    case piMinRenderSize: SetMinRenderSize(RoundToInt16(value)); break;
    case piMaxRenderSize: SetMaxRenderSize(RoundToInt16(value)); break;
    default: TQCBaseRenderElement::SetPropertyNumber(index, value); break;
    }
}

void TB8RenderElementUserIcons::SetPropertyString(int index, const std::string& value)
{
    if (index == piIconsFile)
        SetIconsFile(value);
    else
        TQCBaseRenderElement::SetPropertyString(index, value);
}
