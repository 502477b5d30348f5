/*
 * Styles and draws six road classes and serves their settings as numbered properties. Render
 * copies the layer's styles into the road network, has the roads collected and drawn, records them
 * through a callback and, on a full pass, adds the labels. Property calls turn an index into a
 * class number or an array slot; the derived element tries its own indexes first and hands the
 * rest to its parent, which does likewise. Writes to these settings go through setters that store
 * first and notify only when the value differs.
 */
#include "display/layers/QRenderElementVectorRoads.h"

#include <cmath>

#include "display/painters/B8ControlerRoadNetwork.h"
#include "display/painters/QControlerRenderVectorBase.h"
#include "foundation/base/QMath.h"
#include "foundation/base/QValueText.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Canvas.h"

// The entries stand in the order of the header's property enum, with RCB at the first index after
// the base element's. The getters and setters work from those enum values, so adding or moving an
// entry means changing the enum with it.
QC_DEFINE_CLASS(TQRenderElementVectorRoadsLayer, {
    .Name = "TQRenderElementVectorRoadsLayer",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Caption = "Roads Layer",
    .ImageIndex = 76,
    .Properties =
        {
            {"RCB", "Road Background Color", ptNumber, pstColor},
            {"RC1", "Unmetalled Road Color", ptNumber, pstColor},
            {"RC2", "Metalled Road Color", ptNumber, pstColor},
            {"RC3", "One Way Road Color", ptNumber, pstColor},
            {"RC4", "Sealed Road Color", ptNumber, pstColor},
            {"RC5", "Urban Main Road Color", ptNumber, pstColor},
            {"RC6", "Highway Color", ptNumber, pstColor},
            {"RT1", "Unmetalled Road Thickness", ptNumber, pstInt8},
            {"RT2", "Metalled Road Thickness", ptNumber, pstInt8},
            {"RT3", "One Way Road Thickness", ptNumber, pstInt8},
            {"RT4", "Sealed Road Thickness", ptNumber, pstInt8},
            {"RT5", "Urban Main Road Thickness", ptNumber, pstInt8},
            {"RT6", "Highway Thickness", ptNumber, pstInt8},
            {"RS1", "Unmetalled Show Text", ptBoolean, pstYesNo},
            {"RS2", "Metalled Road Show Text", ptBoolean, pstYesNo},
            {"RS3", "One Way Road Show Text", ptBoolean, pstYesNo},
            {"RS4", "Sealed Road Show Text", ptBoolean, pstYesNo},
            {"RS5", "Urban Main Road Show Text", ptBoolean, pstYesNo},
            {"RS6", "Highway Show Text", ptBoolean, pstYesNo},
            {"TXC", "Text Color", ptNumber, pstColor},
            {"TXS", "Minimum Text Size", ptNumber, pstInt16},
            {"TXF", "Text Font", ptString, pstFont},
        },
})

QC_DEFINE_CLASS(TB8RenderElementVectorRoadsLayer, {
    .Name = "TB8RenderElementVectorRoadsLayer",
    .Parent = &TQRenderElementVectorRoadsLayer::StaticClass,
    .Code = 21247,
    .ImageIndex = 76,
    .Properties =
        {
            {"SL1", "Highway Show Level", ptNumber, pstSingle},
            {"SL2", "Highway Text Show Level", ptNumber, pstSingle},
            {"SL3", "Urban Main Road Show Level", ptNumber, pstSingle},
            {"SL4", "Urban Main Road Text Show Level", ptNumber, pstSingle},
            {"SL5", "Sealed Road Show Level", ptNumber, pstSingle},
            {"SL6", "Sealed Road Text Show Level", ptNumber, pstSingle},
            {"SL7", "OneWayRoadShowLevel", ptNumber, pstSingle},
            {"SL8", "OneWayRoadShowLevelText", ptNumber, pstSingle},
            {"SL9", "RoadOutlineLigthnessFraction", ptNumber, pstSingle},
            {"LT1", "Highway Minimum Thickness", ptNumber, pstInt32},
            {"LT2", "Highway Optimum Thickness", ptNumber, pstInt32},
            {"LT3", "Urban Main Road Minimum Thickness", ptNumber, pstInt32},
            {"LT4", "Urban Main Road Optimum Thickness", ptNumber, pstInt32},
            {"LT5", "Sealed Road Minimum Thickness", ptNumber, pstInt32},
            {"LT6", "Sealed Road Optimum Thickness", ptNumber, pstInt32},
            {"LT7", "OneWayRoadThicknessMin", ptNumber, pstInt32},
            {"LT8", "OneWayRoadThicknessOptimum", ptNumber, pstInt32},
            {"LT9", "LineThickness9", ptNumber, pstInt32},
            {"BV1", "Highway Show Thin Line While Quick Drawing", ptBoolean, pstYesNo},
            {"BV2", "Urban Main Road Show Thin Line While Quick Drawing", ptBoolean, pstYesNo},
            {"BV3", "Sealed Road Show Thin Line While Quick Drawing", ptBoolean, pstYesNo},
            {"BV4", "BoolValue4", ptBoolean, pstYesNo},
            {"BV5", "BoolValue5", ptBoolean, pstYesNo},
            {"BV6", "BoolValue6", ptBoolean, pstYesNo},
            {"BV7", "BoolValue7", ptBoolean, pstYesNo},
            {"BV8", "BoolValue8", ptBoolean, pstYesNo},
            {"BV9", "BoolValue9", ptBoolean, pstYesNo},
        },
})

namespace {
// The end is exclusive: with first 16 and count 6, index 21 is in range and 22 belongs to the next
// block.
bool InRange(int index, int first, int count) { return index >= first && index < first + count; }
} // namespace

// The default getters are virtual, but a constructor does not reach a derived class's overrides;
// the qualified calls make that plain. A subclass with other defaults has to store them in its own
// constructor.
TQRenderElementVectorRoadsLayer::TQRenderElementVectorRoadsLayer(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name) {
    for (int k = 1; k <= kClasses; ++k) {
        Colors[Slot(k)] = TQRenderElementVectorRoadsLayer::GetRoadClassDefaultColor(k);
        Thickness[Slot(k)] = TQRenderElementVectorRoadsLayer::GetRoadClassDefaultThickness(k);
        ShowText[Slot(k)] = TQRenderElementVectorRoadsLayer::GetRoadClassDefaultShowText(k);
    }
}

TQRenderElementVectorRoadsLayer::~TQRenderElementVectorRoadsLayer() = default;

// Classes count from 1 and the table from 0, so class 6 reads kColors[5]. The bound 6 is the
// table's length: a larger kClasses needs more entries here and in the thickness table.
TColor TQRenderElementVectorRoadsLayer::GetRoadClassDefaultColor(int k) const {
    static constexpr TColor kColors[] = {0x3DBC98, 0x45CED4, 0x45AFD4, 0xFFFFFF, 0xFFFFFF, 0x0000FF};
    return k >= 1 && k <= 6 ? kColors[k - 1] : clWhite;
}

int8_t TQRenderElementVectorRoadsLayer::GetRoadClassDefaultThickness(int k) const {
    static constexpr int8_t kThickness[] = {3, 3, 4, 4, 5, 6};
    return k >= 1 && k <= 6 ? kThickness[k - 1] : 1;
}

bool TQRenderElementVectorRoadsLayer::GetRoadClassDefaultShowText(int) const { return false; }

TQControlerRoadNetwork* TQRenderElementVectorRoadsLayer::RoadNetwork() { return TQControlerRoadNetwork::Instance(); }

// Called after the new value is stored, so a listener that reads the property back sees the new
// one.
void TQRenderElementVectorRoadsLayer::Changed() { Notify(this, cfValue, true); }

// The range test has to come before Slot, which clamps: without it a write to class 0 would land
// in class 1. The getters have no such test, so reading class 9 gives the value of class 6.
void TQRenderElementVectorRoadsLayer::SetRoadColor(int k, TColor value) {
    if (k < 1 || k > kClasses || Colors[Slot(k)] == value) return;
    Colors[Slot(k)] = value;
    Changed();
}

// The value is stored as given, negative or zero included; only the type's range limits it.
void TQRenderElementVectorRoadsLayer::SetRoadThickness(int k, int8_t value) {
    if (k < 1 || k > kClasses || Thickness[Slot(k)] == value) return;
    Thickness[Slot(k)] = value;
    Changed();
}

void TQRenderElementVectorRoadsLayer::SetRoadShowText(int k, bool value) {
    if (k < 1 || k > kClasses || ShowText[Slot(k)] == value) return;
    ShowText[Slot(k)] = value;
    Changed();
}

void TQRenderElementVectorRoadsLayer::SetRoadBackgroundColor(TColor value) {
    if (BackgroundColor == value) return;
    BackgroundColor = value;
    Changed();
}

void TQRenderElementVectorRoadsLayer::SetTextColor(TColor value) {
    if (TextColor == value) return;
    TextColor = value;
    Changed();
}

void TQRenderElementVectorRoadsLayer::SetTextSize(int16_t value) {
    if (TextSize == value) return;
    TextSize = value;
    Changed();
}

void TQRenderElementVectorRoadsLayer::SetTextFont(const std::string& value) {
    if (TextFont == value) return;
    TextFont = value;
    Changed();
}

// False when there is no network or when its class records could not be prepared.
bool TQRenderElementVectorRoadsLayer::Prepare() {
    TQControlerRoadNetwork* roads = RoadNetwork();
    return roads && roads->PrepareClasses();
}

bool TQRenderElementVectorRoadsLayer::Render(TQMOPaintStruc& ps) {
    TQControlerRoadNetwork* roads = RoadNetwork();
    if (!roads) return false;
    // The cap matters if a subclass reports more classes than the arrays hold: Slot would clamp,
    // and class 7 would silently take the style of class 6.
    for (int k = 1; k <= std::min(GetRoadClassCount(), kClasses); ++k) {
        TQControlerRoadNetwork::TRoadClass& c = roads->Class(k);
        // The class records belong to the network, not to this layer, so the styles are written
        // again on each render; another layer using the same network may have left its own there.
        c.Thickness = Thickness[Slot(k)];
        c.Color = Colors[Slot(k)];
        c.ShowNames = ShowText[Slot(k)];
    }
    // Collecting comes after the styles are set and before drawing, so both steps work with this
    // layer's values.
    roads->CollectRoads(ps);
    TQControlerRenderVectorBase* r = TQControlerRenderVectorBase::Instance();
    // Roads that show names are at least as wide as their text is high.
    r->FontSize = TextSize;
    // Road widths are screen pixels: the resolution is 72 for the roads on
    // the screen (in proportion on a print render's canvas), and back
    // afterwards whatever happens.
    struct KeepResolution {
        // The guard lives until Render returns, so the labels further down are drawn at the
        // changed resolution too, and every return path puts the old one back.
        TQControlerRenderVectorBase* r;
        int32_t kept;
        ~KeepResolution() { r->Resolution = kept; }
    } keep{r, r->Resolution};
    // Without a target canvas 96 is assumed, which gives 72. A canvas of 300 pixels per inch gives
    // 72 * 300 / 96 = 225, so widths grow with the canvas; zero or a negative value falls back to
    // 72.
    const int ppi = ps.TargetCanvas ? ps.TargetCanvas->PixelsPerInch : 96;
    r->Resolution = ppi > 0 ? static_cast<int32_t>(std::lround(72.0 * ppi / 96.0)) : 72;
    const int32_t drawn = roads->DrawRoads(
        ps, BackgroundColor,
        [this](TQControlerRenderVectorBase&, void* object, int32_t width, int32_t n, const TPoint* points,
               uint8_t kind, int32_t tag) {
            // The record keeps the width in one byte, so it is clamped first: a road 300 wide is
            // recorded as 255 instead of wrapping round to 44.
            RecordPoints(object, static_cast<uint8_t>(std::clamp(width, 0, 255)), n, points, kind, tag);
            return true;
        },
        Opacity, AntiAlias);
    // A pass that is not full ends here without labels and reports true even if no road was drawn.
    // A full pass reports whether a road or a label came out.
    if (!ps.FullPass) return true;
    const int32_t labels = roads->DrawRoadLabels(ps, TextColor, Opacity, true, true, TextSize, TextFont);
    return labels > 0 || drawn > 0;
}

bool TQRenderElementVectorRoadsLayer::GetPropertyBoolean(int index) {
    // The array is indexed from 0 here, while the setters take class numbers from 1; hence the + 1
    // in the Set methods and none in the getters.
    if (InRange(index, piRoadShowText1, kClasses)) return ShowText[size_t(index - piRoadShowText1)];
    return TQCBaseRenderElement::GetPropertyBoolean(index);
}

// Numbers cover the flags as well, as 1 or 0, so a caller that handles just numbers can still read
// and write them. The font name has no number and falls through to the base.
long double TQRenderElementVectorRoadsLayer::GetPropertyNumber(int index) {
    if (index == piRoadBackgroundColor) return BackgroundColor;
    if (InRange(index, piRoadColor1, kClasses)) return Colors[size_t(index - piRoadColor1)];
    if (InRange(index, piRoadThickness1, kClasses)) return Thickness[size_t(index - piRoadThickness1)];
    if (InRange(index, piRoadShowText1, kClasses)) return ShowText[size_t(index - piRoadShowText1)] ? 1 : 0;
    if (index == piTextColor) return TextColor;
    if (index == piTextSize) return TextSize;
    return TQCBaseRenderElement::GetPropertyNumber(index);
}

std::string TQRenderElementVectorRoadsLayer::GetPropertyString(int index) {
    if (index == piTextFont) return TextFont;
    return TQCBaseRenderElement::GetPropertyString(index);
}

void TQRenderElementVectorRoadsLayer::SetPropertyBoolean(int index, bool value) {
    if (InRange(index, piRoadShowText1, kClasses)) return SetRoadShowText(index - piRoadShowText1 + 1, value);
    TQCBaseRenderElement::SetPropertyBoolean(index, value);
}

void TQRenderElementVectorRoadsLayer::SetPropertyNumber(int index, long double value) {
    // Rounded once for all the whole-number properties, ties to even: 2.5 becomes 2 and 3.5
    // becomes 4.
    const int64_t v = RoundHalfEven(value);
    if (index == piRoadBackgroundColor) return SetRoadBackgroundColor(static_cast<TColor>(v));
    if (InRange(index, piRoadColor1, kClasses)) return SetRoadColor(index - piRoadColor1 + 1, static_cast<TColor>(v));
    // Clamped before narrowing, so 200 is stored as 127 and does not turn negative. The text size
    // below is held to its 16 bits in the same way: 40000 becomes 32767.
    if (InRange(index, piRoadThickness1, kClasses))
        return SetRoadThickness(index - piRoadThickness1 + 1, static_cast<int8_t>(std::clamp<int64_t>(v, -128, 127)));
    // The test is on the rounded number, so 0.4 counts as No and 0.6 as Yes.
    if (InRange(index, piRoadShowText1, kClasses)) return SetRoadShowText(index - piRoadShowText1 + 1, v != 0);
    if (index == piTextColor) return SetTextColor(static_cast<TColor>(v));
    if (index == piTextSize) return SetTextSize(static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)));
    // The base gets the caller's value, not the rounded one, since its own properties may hold
    // fractions.
    TQCBaseRenderElement::SetPropertyNumber(index, value);
}

void TQRenderElementVectorRoadsLayer::SetPropertyString(int index, const std::string& value) {
    if (index == piTextFont) return SetTextFont(value);
    TQCBaseRenderElement::SetPropertyString(index, value);
}

// ---- the product's element

TB8RenderElementVectorRoadsLayer::TB8RenderElementVectorRoadsLayer(TQC* parent, int32_t id, const std::string& name)
    : TQRenderElementVectorRoadsLayer(parent, id, name) {}

// Passes the product's factory, so that the instance made through this call is of the product's
// type. Prepare and Render call RoadNetwork virtually and need no override of their own.
TQControlerRoadNetwork* TB8RenderElementVectorRoadsLayer::RoadNetwork() {
    return TQControlerRoadNetwork::Instance(&TB8ControlerRoadNetwork::New);
}

void TB8RenderElementVectorRoadsLayer::SetShowLevel(int i, float value) {
    if (i < 1 || i > 9) return;
    // Clamped before the comparison below: with 0.9 stored, setting 1.5 changes nothing and sends
    // no notification.
    if (i == 9) value = std::clamp(value, 0.2f, 0.9f);
    float& slot = ShowLevels[size_t(i - 1)];
    if (slot == value) return;
    slot = value;
    Changed();
}

// Slots count from 1 as in the property names, so LT1 is element 0. Out-of-range slots are ignored
// on writing, whereas GetLineThickness clamps them to the nearest slot.
void TB8RenderElementVectorRoadsLayer::SetLineThickness(int i, int32_t value) {
    if (i < 1 || i > 9 || LineThickness[size_t(i - 1)] == value) return;
    LineThickness[size_t(i - 1)] = value;
    Changed();
}

void TB8RenderElementVectorRoadsLayer::SetBoolValue(int i, bool value) {
    if (i < 1 || i > 9 || BoolValues[size_t(i - 1)] == value) return;
    BoolValues[size_t(i - 1)] = value;
    Changed();
}

bool TB8RenderElementVectorRoadsLayer::GetPropertyBoolean(int index) {
    // Indexes 49 to 57 are BV1 to BV9. The enum starts after the parent's last index, so the
    // blocks cannot overlap and the order of the tests does not matter.
    if (InRange(index, piBoolValue1, 9)) return BoolValues[size_t(index - piBoolValue1)];
    return TQRenderElementVectorRoadsLayer::GetPropertyBoolean(index);
}

// Show levels are floats, so a value read back may differ slightly from the decimal that was set.
long double TB8RenderElementVectorRoadsLayer::GetPropertyNumber(int index) {
    if (InRange(index, piShowLevel1, 9)) return ShowLevels[size_t(index - piShowLevel1)];
    if (InRange(index, piLineThickness1, 9)) return LineThickness[size_t(index - piLineThickness1)];
    if (InRange(index, piBoolValue1, 9)) return BoolValues[size_t(index - piBoolValue1)] ? 1 : 0;
    return TQRenderElementVectorRoadsLayer::GetPropertyNumber(index);
}

// Only the show levels are formatted here; the thicknesses and switches go on to the parent. With
// fewer decimals the default 0.0001052 would lose digits or read as zero.
std::string TB8RenderElementVectorRoadsLayer::GetPropertyString(int index) {
    // The show levels are small fractions: shown with seven decimals.
    if (InRange(index, piShowLevel1, 9))
        return FloatToStrDigits(7, ffFixed, 15, static_cast<double>(ShowLevels[size_t(index - piShowLevel1)]));
    return TQRenderElementVectorRoadsLayer::GetPropertyString(index);
}

void TB8RenderElementVectorRoadsLayer::SetPropertyBoolean(int index, bool value) {
    if (InRange(index, piBoolValue1, 9)) return SetBoolValue(index - piBoolValue1 + 1, value);
    TQRenderElementVectorRoadsLayer::SetPropertyBoolean(index, value);
}

void TB8RenderElementVectorRoadsLayer::SetPropertyNumber(int index, long double value) {
    if (InRange(index, piShowLevel1, 9)) {
        // Converting a value outside the float range is undefined, so the number is held just
        // inside it first. Infinity and NaN become 0; for SL9, index 39, the setter then raises
        // that 0 to 0.2.
        const long double v = std::isfinite(value) ? std::clamp<long double>(value, -3.4e38L, 3.4e38L) : 0;
        return SetShowLevel(index - piShowLevel1 + 1, static_cast<float>(v));
    }
    // Unlike the show levels these are whole numbers: 5.5 is stored as 6, and values beyond 32
    // bits stop at the limits.
    if (InRange(index, piLineThickness1, 9))
        return SetLineThickness(index - piLineThickness1 + 1,
                                static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX)));
    // Rounded before the test as in the parent, so 0.5 goes to 0 and counts as No.
    if (InRange(index, piBoolValue1, 9)) return SetBoolValue(index - piBoolValue1 + 1, RoundHalfEven(value) != 0);
    TQRenderElementVectorRoadsLayer::SetPropertyNumber(index, value);
}
