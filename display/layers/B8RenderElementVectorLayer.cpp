#include "display/layers/B8RenderElementVectorLayer.h"

#include <algorithm>
#include <filesystem>

#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8ControlerRenderData.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"
#include "platform/core/Files.h"

namespace {
// The name after the last separator of either kind: style files written on
// another system may hold a Windows path.
std::string TextureBareName(const std::string& path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}


const std::vector<std::string> kPenStyles{"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot",
                                          "psClear", "psInsideFrame", "psUserStyle", "psAlternate"};
const std::vector<std::string> kBrushStyles{"bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
                                            "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};
const std::vector<std::string> kShadowTypes{"mostNone", "mostOutline", "mostGhosting", "mostDropShadow"};
const std::vector<std::string> kPointShapes{"moptsSquare", "moptsCircle", "moptsTriangle", "moptsDiamond",
                                            "moptsLayerDetermined"};

const std::vector<std::string>* ListOf(int index) {
    switch (index) {
    case TB8RenderElementVectorLayer::piLineStyle: return &kPenStyles;
    case TB8RenderElementVectorLayer::piFillStyle: return &kBrushStyles;
    case TB8RenderElementVectorLayer::piShadowType: return &kShadowTypes;
    case TB8RenderElementVectorLayer::piPointsShape: return &kPointShapes;
    default: return nullptr;
    }
}

bool Blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

} // namespace

QC_DEFINE_CLASS(TB8RenderElementVectorLayer, {
    .Name = "TB8RenderElementVectorLayer",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Caption = "Vector Render Layer",
    .ImageIndex = 75,
    .Properties =
        {
            {"LIC", "Line Color", ptNumber, pstColor},
            {"LIW", "Line Width", ptNumber, pstUInt8},
            {"LIS", "Line Style", ptListIndex, pstUInt8},
            {"FLL", "Fill", ptBoolean, pstYesNo},
            {"FLC", "Fill Color", ptNumber, pstColor},
            {"FLS", "Fill Style", ptListIndex, pstUInt8},
            {"FTI", "Texture Index", ptNumber, pstInt16},
            {"FTX", "Fill Texture", ptString, pstFileName},
            {"TCK", "Texture Color Key", ptNumber, pstColor},
            {"TXC", "Text Color", ptNumber, pstColor},
            {"TXS", "Text Size", ptNumber, pstInt16},
            {"TXF", "Text Font", ptString, pstFont},
            {"STP", "Shadow Type", ptListIndex, pstUInt8},
            {"PSD", "Points Size (dm)", ptNumber, pstInt16},
            {"PSH", "Points Shape", ptListIndex, pstUInt8},
        },
})

TB8RenderElementVectorLayer::TB8RenderElementVectorLayer(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name) {}

TB8RenderElementVectorLayer::~TB8RenderElementVectorLayer() = default;

void TB8RenderElementVectorLayer::Changed() { Notify(this, cfValue, true); }

#define SETTER(Name, Type, Field)                                          \
    void TB8RenderElementVectorLayer::Name(Type value) {                   \
        if (Field == value) return;                                        \
        Field = value;                                                     \
        Changed();                                                         \
    }
SETTER(SetLineColor, TColor, LineColor)
SETTER(SetFillColor, TColor, FillColor)
SETTER(SetPointsSize, int16_t, PointsSize)
SETTER(SetPointsShape, uint8_t, PointsShape)
SETTER(SetLineStyle, uint8_t, LineStyle)
SETTER(SetLineWidth, int16_t, LineWidth)
SETTER(SetFill, bool, Fill)
SETTER(SetFillStyle, uint8_t, FillStyle)
SETTER(SetTextColor, TColor, TextColor)
SETTER(SetTextFont, const std::string&, TextFont)
SETTER(SetTextSize, int16_t, TextSize)
SETTER(SetShadowType, uint8_t, ShadowType)
#undef SETTER

void TB8RenderElementVectorLayer::SetTextureIndex(int32_t value) {
    if (TextureIndex == value) return;
    TextureIndex = value;
    if (value == -2) Reset();
    Changed();
}

void TB8RenderElementVectorLayer::SetTextureColorKey(TColor value) {
    TextureColorKey = value;
    Reset();
    Changed();
}

void TB8RenderElementVectorLayer::SetFillTexture(const std::string& path) {
    if (path == FillTexture) return;
    FillTexture = TextureBareName(path);
    Reset();
    Changed();
}

void TB8RenderElementVectorLayer::ApplyStyle(TQMOPaintStruc& ps) {
    TQControlerRenderVectorBase* r = TQControlerRenderVectorBase::Instance();
    r->LineColor = LineColor;
    r->LineWidth = LineWidth;
    r->LineStyle = LineStyle;
    r->FillColor = FillColor;
    r->FillStyle = FillStyle;
    r->FillTexture = nullptr;
    if (!Fill) {
        if (TextureIndex == -2) r->FillTexture = Texture.get();
        else if (TextureIndex >= 0)
            if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0))
                r->FillTexture = data->Textures.GetImage(TextureIndex);
    }
    const int16_t pointsSize = GetDrawPointsSize();
    r->PointSize = static_cast<int32_t>(RoundHalfEven(static_cast<long double>(pointsSize) * ps.Scale));
    // A negative size (no symbols) stays negative however small the scale.
    if (pointsSize < 0 && r->PointSize >= 0) r->PointSize = -1;
    r->PointShape = GetDrawPointsShape();
    r->SetTextColor(TextColor);
    r->SetFontName(TextFont);
    r->SetFontSize(TextSize);
    r->AntiAlias = AntiAlias;
    r->Opacity = Opacity;
}

void TB8RenderElementVectorLayer::ApplyStyleWithLine(TQMOPaintStruc& ps, TColor lineColor, int32_t lineWidth) {
    ApplyStyle(ps);
    TQControlerRenderVectorBase* r = TQControlerRenderVectorBase::Instance();
    r->LineColor = lineColor;
    r->LineWidth = lineWidth;
}

bool TB8RenderElementVectorLayer::Prepare() {
    Texture.reset();
    if (TextureIndex == -2 && !Blank(FillTexture)) {
        const std::string file = TQControlerIO::Instance()->FindTextureFile(FillTexture);
        std::error_code ec;
        if (std::filesystem::is_regular_file(platform::NativePath(file), ec)) {
            auto bitmap = std::make_unique<platform::TBitmap32>();
            if (platform::LoadBitmapFile(*bitmap, file)) Texture = std::move(bitmap);
        }
    }
    return true;
}

void TB8RenderElementVectorLayer::DrawLegendSample(platform::TCanvas& canvas, const TRect& sampleRect,
                                                   const TRect& textRect) {
    canvas.Brush.Color = FillColor;
    canvas.Brush.Bitmap = nullptr;
    canvas.Pen.Color = LineColor;
    canvas.Pen.Width = 1;
    if (IsAreaLayer()) {
        canvas.Brush.Style = Fill ? static_cast<platform::TBrushStyle>(std::min<int>(FillStyle, 7)) : platform::bsClear;
        canvas.Pen.Style = static_cast<platform::TPenStyle>(std::min<int>(LineStyle, 5));
        canvas.Rectangle(sampleRect);
    } else if (IsLineLayer()) {
        canvas.Pen.Style = static_cast<platform::TPenStyle>(std::min<int>(LineStyle, 5));
        canvas.Pen.Width = 2;
        canvas.MoveTo(sampleRect.Left, sampleRect.Top);
        canvas.LineTo(sampleRect.Right, sampleRect.Bottom);
    }
    canvas.Brush.Style = platform::bsClear;
    canvas.Font.Name = TextFont;
    const std::string caption = GetDisplayName();
    canvas.Font.Color = RGBColor(128, 128, 128);
    platform::CanvasTextRect(canvas, textRect, textRect.Left + 1, textRect.Top + 1, caption);
    canvas.Font.Color = TextColor;
    platform::CanvasTextRect(canvas, textRect, textRect.Left, textRect.Top, caption);
}

bool TB8RenderElementVectorLayer::GetPropertyBoolean(int index) {
    if (index == piFill) return Fill;
    return TQCBaseRenderElement::GetPropertyBoolean(index);
}

long double TB8RenderElementVectorLayer::GetPropertyNumber(int index) {
    switch (index) {
    case piLineColor: return LineColor;
    case piLineWidth: return LineWidth;
    case piLineStyle: return LineStyle;
    case piFillColor: return FillColor;
    case piFillStyle: return FillStyle;
    case piTextureIndex: return TextureIndex;
    case piTextureColorKey: return TextureColorKey;
    case piTextColor: return TextColor;
    case piTextSize: return TextSize;
    case piShadowType: return ShadowType;
    case piPointsSize: return PointsSize;
    case piPointsShape: return PointsShape;
    default: return TQCBaseRenderElement::GetPropertyNumber(index);
    }
}

std::string TB8RenderElementVectorLayer::GetPropertyString(int index) {
    switch (index) {
    case piFillTexture: return FillTexture;
    case piTextFont: return TextFont;
    default:
        if (const auto* names = ListOf(index)) {
            const auto v = static_cast<size_t>(GetPropertyNumber(index));
            return v < names->size() ? (*names)[v] : std::string();
        }
        return TQCBaseRenderElement::GetPropertyString(index);
    }
}

void TB8RenderElementVectorLayer::SetPropertyBoolean(int index, bool value) {
    if (index == piFill) return SetFill(value);
    TQCBaseRenderElement::SetPropertyBoolean(index, value);
}

void TB8RenderElementVectorLayer::SetPropertyNumber(int index, long double value) {
    const int64_t v = RoundHalfEven(value);
    auto in = [&](int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
    switch (index) {
    case piLineColor: return SetLineColor(static_cast<TColor>(v));
    case piLineWidth: return SetLineWidth(static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)));
    case piLineStyle:
        if (in(0, 8)) SetLineStyle(static_cast<uint8_t>(v));
        return;
    case piFillColor: return SetFillColor(static_cast<TColor>(v));
    case piFillStyle:
        if (in(0, 7)) SetFillStyle(static_cast<uint8_t>(v));
        return;
    case piTextureIndex: return SetTextureIndex(static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
    case piTextureColorKey: return SetTextureColorKey(static_cast<TColor>(std::clamp<int64_t>(v, 0, 0xFFFFFF)));
    case piTextColor: return SetTextColor(static_cast<TColor>(v));
    case piTextSize: return SetTextSize(static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)));
    case piShadowType:
        if (in(0, 3)) SetShadowType(static_cast<uint8_t>(v));
        return;
    case piPointsSize: return SetPointsSize(static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)));
    case piPointsShape:
        if (in(0, 4)) SetPointsShape(static_cast<uint8_t>(v));
        return;
    default: return TQCBaseRenderElement::SetPropertyNumber(index, value);
    }
}

void TB8RenderElementVectorLayer::SetPropertyString(int index, const std::string& value) {
    switch (index) {
    case piFillTexture: return SetFillTexture(value);
    case piTextFont: return SetTextFont(value);
    default: return TQCBaseRenderElement::SetPropertyString(index, value);
    }
}

void TB8RenderElementVectorLayer::GetPropertyListItems(int index, TQStringList& list) {
    if (const auto* names = ListOf(index)) {
        list.clear();
        for (const auto& n : *names) list.push_back(n);
        return;
    }
    TQCBaseRenderElement::GetPropertyListItems(index, list);
}
