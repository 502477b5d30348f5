#include "display/layers/B8RenderElementQMD.h"

#include <algorithm>

#include "foundation/base/QCaptions.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/core/Files.h"

QC_DEFINE_CLASS(TB8RenderElementQMD, {
    .Name = "TB8RenderElementQMD",
    .Parent = &TB8RenderElementUMD::StaticClass,
    .Code = 21273,
    .Caption = "QMD Data Layer",
    .ImageIndex = 82,
    .Properties = {{"QMDF", "QMD File", ptString, pstFileName},
                   {"LIC", "Line Color", ptNumber, pstColor},
                   {"LIW", "Line Width", ptNumber, pstUInt8},
                   {"LIS", "Line Style", ptListIndex, pstUInt8},
                   {"FLL", "Fill", ptBoolean, pstYesNo},
                   {"FLC", "Fill Color", ptNumber, pstColor},
                   {"FLS", "Fill Style", ptListIndex, pstUInt8},
                   {"OPA", "Opacity", ptNumber, pstUInt16}},
    // Its "OPA" and the element's own Opacity each keep their value.
    .RepeatedTagsInOrder = true,
})

QC_DEFINE_CLASS(TB8RenderElementBMD, {
    .Name = "TB8RenderElementBMD",
    .Parent = &TB8RenderElementUMD::StaticClass,
    .Code = 21252,
    .Caption = "Temporary Map Data Layer",
    .ImageIndex = 82,
})

namespace {
int64_t Rounded(long double value, int64_t lo, int64_t hi)
{
    return std::clamp<int64_t>(RoundHalfEven(std::clamp<long double>(value, -1e18L, 1e18L)), lo, hi);
}
} // namespace

TB8RenderElementQMD::TB8RenderElementQMD(TQC* parent, int32_t id, const std::string& name)
    : TB8RenderElementUMD(parent, id, name), Folder(NewItem<TB8UserQMOFolder>(nullptr, -1, ""))
{
    Collection = static_cast<TB8UserQMO*>(Folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
}

TB8RenderElementQMD::~TB8RenderElementQMD() = default;

TQC* TB8RenderElementQMD::GetDataRoot() { return Folder.get(); }

bool TB8RenderElementQMD::Prepare()
{
    LoadError.clear();
    if (Collection && !QMDFile.empty() && platform::FileExists(QMDFile)) {
        TQMOBlock block;
        std::string error;
        // Whole files of at most 50,000,000 bytes, taken only as a sound block.
        if (LoadMapDataFile(QMDFile, block, error) && !block.empty()) {
            Collection->SetProjection(0, false); // the new block's own projection
            Collection->SetMapData(static_cast<int32_t>(block.size()), block.data());
        }
        LoadError = error;
    }
    return TB8RenderElementUMD::Prepare();
}

void TB8RenderElementQMD::SetQMDFile(const std::string& value)
{
    if (value == QMDFile)
        return;
    Reset();
    QMDFile = value;
    Notify(this, cfValue, true);
}

bool TB8RenderElementQMD::GetPropertyBoolean(int index)
{
    if (index == piFill)
        return Collection->GetFill();
    return TB8RenderElementUMD::GetPropertyBoolean(index);
}

long double TB8RenderElementQMD::GetPropertyNumber(int index)
{
    switch (index) {
    case piLineColor: return Collection->GetLineColor();
    case piLineWidth: return Collection->GetLineWidth();
    case piLineStyle: return Collection->GetLineStyle();
    case piFill: return Collection->GetFill() ? 1 : 0;
    case piFillColor: return Collection->GetFillColor();
    case piFillStyle: return Collection->GetFillStyle();
    case piCollectionOpacity: return Collection->GetOpacity();
    default: return TB8RenderElementUMD::GetPropertyNumber(index);
    }
}

std::string TB8RenderElementQMD::GetPropertyString(int index)
{
    switch (index) {
    case piQMDFile: return QMDFile;
    case piLineStyle: return PenStyleCaption(Collection->GetLineStyle());
    case piFillStyle: return BrushStyleCaption(Collection->GetFillStyle());
    default: return TB8RenderElementUMD::GetPropertyString(index);
    }
}

void TB8RenderElementQMD::SetPropertyBoolean(int index, bool value)
{
    if (index != piFill)
        return TB8RenderElementUMD::SetPropertyBoolean(index, value);
    if (Collection->GetFill() == value)
        return;
    Collection->SetFill(value);
    Notify(this, cfValue, true);
}

void TB8RenderElementQMD::SetPropertyNumber(int index, long double value)
{
    if (index < piLineColor || index > piCollectionOpacity)
        return TB8RenderElementUMD::SetPropertyNumber(index, value);
    if (index == piFill)
        return SetPropertyBoolean(index, RoundHalfEven(value) != 0);
    const long double before = GetPropertyNumber(index);
    switch (index) {
    case piLineColor: Collection->SetLineColor(static_cast<uint32_t>(Rounded(value, INT32_MIN, UINT32_MAX))); break;
    case piLineWidth: Collection->SetLineWidth(static_cast<uint16_t>(Rounded(value, 0, UINT16_MAX))); break;
    case piLineStyle: Collection->SetLineStyleIndex(static_cast<uint16_t>(Rounded(value, 0, UINT16_MAX))); break;
    case piFillColor: Collection->SetFillColor(static_cast<uint32_t>(Rounded(value, INT32_MIN, UINT32_MAX))); break;
    case piFillStyle: Collection->SetFillStyle(static_cast<uint16_t>(Rounded(value, 0, UINT16_MAX))); break;
    case piCollectionOpacity: Collection->SetOpacity(static_cast<uint8_t>(Rounded(value, 0, 255))); break;
    default: break;
    }
    if (GetPropertyNumber(index) != before)
        Notify(this, cfValue, true);
}

void TB8RenderElementQMD::SetPropertyString(int index, const std::string& value)
{
    if (index == piQMDFile)
        return SetQMDFile(value);
    TB8RenderElementUMD::SetPropertyString(index, value);
}

void TB8RenderElementQMD::GetPropertyListItems(int index, TQStringList& list)
{
    if (index == piLineStyle)
        return FillPenStyleCaptions(list);
    if (index == piFillStyle)
        return FillBrushStyleCaptions(list);
    TB8RenderElementUMD::GetPropertyListItems(index, list);
}
