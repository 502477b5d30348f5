/*
 * Draws parcel labels, buttons and an optional tint as one layer of the render queue. Prepare
 * finds the two data files and gives the painter its source layers; Render then brings the
 * painter's settings up to date, loads cells on a full pass, paints, and records a hit rectangle
 * per parcel. A change of appearance clears SettingsApplied and is picked up by the next Render,
 * while a change of the parcel layers or the tint goes through ResetElement. The painter is kept
 * across calls of Prepare, so its sources are cleared and filled again.
 */
#include "places/cadastral/B8RenderElementDCDB.h"

#include <algorithm>
#include <cmath>
#include <typeindex>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "foundation/base/QMath.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/objects/CMapTypes.h"
#include "places/cadastral/B8DcdbPainter.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/pages/B8SidebarPageSettings.h"

// The rows follow the order of the header's property indexes, from piShowLargeParcelInfo (9,
// "SLPI") to piShowEncumbranceOverlay (24, "SEO"). A new property needs its row, its enum value
// and its cases in the getter and setter at matching places.
QC_DEFINE_CLASS(TB8RenderElementDCDB, {
    .Name = "TB8RenderElementDCDB",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21253,
    .Caption = "Parcel Information Layer",
    .ImageIndex = 85,
    .Properties =
        {
            {"SLPI", "Show Large Parcel Info", ptBoolean, pstYesNo},
            {"SSPI", "Show Small Parcel Info", ptBoolean, pstYesNo},
            {"FNTC", "Font Color", ptNumber, pstColor},
            {"FNTN", "Font Name", ptString, pstFont},
            {"MFS", "Maximum Font Size", ptNumber, pstInt16},
            {"TXTS", "Text Border Spacing", ptNumber, pstInt16},
            {"RTFT", "Reduce to Fit Text", ptBoolean, pstYesNo},
            {"UTP", "Use Text Placeholder", ptBoolean, pstYesNo},
            {"TPS", "Text Placeholder Size", ptNumber, pstInt16},
            {"TPC", "Text Placeholder Color", ptNumber, pstColor},
            {"SVI", "Show Vector Info", ptBoolean, pstYesNo},
            {"SVA", "Show Vector Angle", ptBoolean, pstYesNo},
            {"BIFC", "Border Info Font Color", ptNumber, pstColor},
            {"BIFS", "Border Info Font Size", ptNumber, pstInt8},
            {"FSF", "Field Show Flags", ptNumber, pstInt32},
            {"SEO", "Show Encumbrancee Overlay", ptBoolean, pstYesNo},
        },
})

namespace {

// Turns a property number into a narrow integer field. The limits are applied before the cast,
// because casting an out-of-range floating value is undefined: 40000 becomes 32767 for int16_t,
// and 300 becomes 127 for int8_t. Infinities and NaN give 0, and halves go to the even neighbour,
// so 2.5 gives 2.
template <class T>
T Clamped(long double value)
{
    if (!std::isfinite(static_cast<double>(value))) return T(0);
    const long double lo = static_cast<long double>(std::numeric_limits<T>::min());
    const long double hi = static_cast<long double>(std::numeric_limits<T>::max());
    return static_cast<T>(RoundHalfEven(std::clamp(value, lo, hi)));
}

} // namespace

TB8RenderElementDCDB::TB8RenderElementDCDB(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name)
{
    QuickDraw = false;
}

TB8RenderElementDCDB::~TB8RenderElementDCDB() = default;

void TB8RenderElementDCDB::Reconfigure()
{
    // Cleared before Notify, so a listener that renders at once already draws with the new values.
    SettingsApplied = false;
    Notify(this, cfValue, true);
}

void TB8RenderElementDCDB::ResetElement()
{
    Reset();
    Notify(this, cfValue, true);
}

bool TB8RenderElementDCDB::Prepare()
{
    TQControlerIO* io = TQControlerIO::AccessInstance(0);
    if (!io) return false;
    const std::string legal = io->FindDCDBFile("TMDcdbLegal.dat");
    const std::string app = io->FindDCDBFile("TMDcdbApp.dab");
    // Leaving here keeps an earlier painter with its old sources, which is why Render checks
    // PrepareResult as well as the pointer.
    if (!platform::FileExists(legal) || !platform::FileExists(app)) return false;
    if (!Painter) Painter = std::make_unique<TB8DcdbPainter>();
    Painter->AppellationFolder = ExtractFilePath(app);
    Painter->LegalFile = legal;
    // The painter may still hold the sources of an earlier Prepare; without this they would stay
    // beside the ones added below, even after their parcel size was switched off.
    Painter->ClearSources();
    if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0)) {
        if (ShowLargeParcelInfo)
            for (int32_t id : kLargeLayers) Painter->AddSource(data->FindLayerByUniqueID(id, true));
        if (ShowSmallParcelInfo)
            for (int32_t id : kSmallLayers) Painter->AddSource(data->FindLayerByUniqueID(id, true));
    }
    // A painter just created has none of this element's settings yet, so the next Render must
    // apply them.
    SettingsApplied = false;
    // With both parcel sizes switched off there is no source to draw, and the false result keeps
    // Render from painting.
    return ShowLargeParcelInfo || ShowSmallParcelInfo;
}

void TB8RenderElementDCDB::ApplySettings()
{
    // SettingsApplied stays false here, so the settings are still applied once a painter exists.
    if (!Painter) return;
    Painter->ReduceToFit = ReduceToFit;
    Painter->ShowEdgeTexts = ShowVectorInfo;
    Painter->ShowEdgeAngles = ShowVectorAngle;
    TQPolygonTextPainter& t = Painter->TextPainter;
    t.FontName = FontName;
    t.TextColor = static_cast<TColor>(FontColor);
    t.LargestSize = MaxFontSize;
    t.Margin = TextBorderSpacing;
    t.Marker = UseTextPlaceholder;
    t.MarkerHalfSize = TextPlaceholderSize;
    t.MarkerColor = static_cast<TColor>(TextPlaceholderColor);
    t.EdgeTextColor = static_cast<TColor>(BorderInfoFontColor);
    t.EdgeTextSize = BorderInfoFontSize;
    for (int i = 0; i < Painter->FieldCount(); ++i) {
        // Bit i of the mask shows field i. The default 1197 is 1024 + 128 + 32 + 8 + 4 + 1, so
        // fields 0, 2, 3, 5, 7 and 10 are shown. The unsigned cast keeps the shift free of sign
        // bits when the stored mask is negative.
        Painter->SetFieldShown(i, (static_cast<uint32_t>(FieldShowFlags) >> i) & 1);
        Painter->Fields(i)->Line.Color = static_cast<TColor>(FontColor);
    }
    SettingsApplied = true;
}

void TB8RenderElementDCDB::LoadSourceCells(const TQMOPaintStruc& ps)
{
    // The parcel layers need not be drawn by any other layer: their cells
    // in view are loaded here, as a vector layer loads its own.
    for (TQCItem* source : Painter->GetSources()) {
        auto* layer = dynamic_cast<TDMOLayerProxy*>(source);
        if (!layer) continue;
        // A layer without children has no roots for the loop below to visit, so its data is loaded
        // first. CellsChanged tells the painter that what it knows of the cells is out of date.
        if (layer->GetChildCount() == 0)
            if (TQControlerCME* cme = TQControlerCME::Instance()) {
                cme->LoadLayerData(layer, nullptr, false);
                Painter->CellsChanged();
            }
        for (int i = 0; i < layer->GetChildCount(); ++i) {
            auto* root = dynamic_cast<TDMOProxyRoot*>(layer->GetChild(i));
            if (!root) continue;
            std::istream* stream = nullptr;
            int64_t base = 0;
            // Declared outside the condition so that a stream handed over with its ownership lives
            // until the cells have been read from it.
            std::unique_ptr<std::istream> owned;
            const bool was = root->GetNotifyDisabled();
            // Loading happens in the middle of a paint, so the root's notifications are held back.
            // The former state is put back afterwards, not simply switched on, since the caller
            // may have disabled them already.
            root->SetNotifyDisabled(true);
            if (root->OpenDataStream(stream, base, owned) && stream &&
                root->LoadCellsInView(ps.WorldRect, *stream, false, false, 1.0, base))
                Painter->CellsChanged();
            root->SetNotifyDisabled(was);
        }
    }
}

bool TB8RenderElementDCDB::Render(TQMOPaintStruc& ps)
{
    // A failed preparation draws nothing, even with a painter from before.
    if (!Painter || (Prepared && !PrepareResult)) return false;
    if (!SettingsApplied) ApplySettings();
    Painter->ShowButtons = ps.FullPass != 0;
    const TB8ControlerSettings* settings = TB8ControlerSettings::Instance();
    // The tint needs both this element's own property and the program-wide setting; either one
    // switches it off.
    const bool tint = ShowEncumbranceOverlay && settings->ShowEncumbranceOverlay;
    // Only a full pass loads cells; other passes paint with those already there and show no
    // buttons.
    if (ps.FullPass) LoadSourceCells(ps);
    const bool result = Painter->PaintParcels(this, ps, tint, settings->LargePropertyButtons ? 16 : 10);
    // Runs after PaintParcels, so the rectangles recorded are those of the parcels as just
    // painted. The painter's address and the parcel's Id together identify a hit.
    for (int32_t i = 0; i < Painter->Count(); ++i) {
        const TB8DcdbPainter::TParcel& p = Painter->Parcel(i);
        // A parcel without a button records the null rectangle, which no
        // pixel of the map lies in (hit tests include edges).
        GetRecorder().AddHitRect(Painter.get(), p.Id, p.Button);
    }
    return result;
}

bool TB8RenderElementDCDB::GetPropertyBoolean(int index)
{
    switch (index) {
    case piShowLargeParcelInfo: return ShowLargeParcelInfo;
    case piShowSmallParcelInfo: return ShowSmallParcelInfo;
    case piReduceToFit: return ReduceToFit;
    case piUseTextPlaceholder: return UseTextPlaceholder;
    case piShowVectorInfo: return ShowVectorInfo;
    case piShowVectorAngle: return ShowVectorAngle;
    case piShowEncumbranceOverlay: return ShowEncumbranceOverlay;
    default: return TQCBaseRenderElement::GetPropertyBoolean(index);
    }
}

// The switch only picks the field and the kind of update; the comparison and the assignment are
// shared below. The two parcel sizes and the overlay need ResetElement, the other flags only
// Reconfigure.
void TB8RenderElementDCDB::SetPropertyBoolean(int index, bool value)
{
    bool* field = nullptr;
    bool resets = false;
    switch (index) {
    case piShowLargeParcelInfo: field = &ShowLargeParcelInfo, resets = true; break;
    case piShowSmallParcelInfo: field = &ShowSmallParcelInfo, resets = true; break;
    case piReduceToFit: field = &ReduceToFit; break;
    case piUseTextPlaceholder: field = &UseTextPlaceholder; break;
    case piShowVectorInfo: field = &ShowVectorInfo; break;
    case piShowVectorAngle: field = &ShowVectorAngle; break;
    case piShowEncumbranceOverlay: field = &ShowEncumbranceOverlay, resets = true; break;
    default: return TQCBaseRenderElement::SetPropertyBoolean(index, value);
    }
    // Setting the value already held ends here, with no notification and no new preparation.
    if (*field == value) return;
    *field = value;
    resets ? ResetElement() : Reconfigure();
}

long double TB8RenderElementDCDB::GetPropertyNumber(int index)
{
    switch (index) {
    case piFontColor: return FontColor;
    case piMaxFontSize: return MaxFontSize;
    case piTextBorderSpacing: return TextBorderSpacing;
    case piTextPlaceholderSize: return TextPlaceholderSize;
    case piTextPlaceholderColor: return TextPlaceholderColor;
    case piBorderInfoFontColor: return BorderInfoFontColor;
    case piBorderInfoFontSize: return BorderInfoFontSize;
    case piFieldShowFlags: return FieldShowFlags;
    default: return TQCBaseRenderElement::GetPropertyNumber(index);
    }
}

void TB8RenderElementDCDB::SetPropertyNumber(int index, long double value)
{
    // The comparison uses the clamped value: with MaxFontSize at 32767, setting 40000 changes
    // nothing and notifies no one.
    auto set = [this](auto& field, auto v) {
        if (field == v) return;
        field = v;
        Reconfigure();
    };
    switch (index) {
    case piFontColor: return set(FontColor, Clamped<int32_t>(value));
    case piMaxFontSize: return set(MaxFontSize, Clamped<int16_t>(value));
    case piTextBorderSpacing: return set(TextBorderSpacing, Clamped<int16_t>(value));
    case piTextPlaceholderSize: return set(TextPlaceholderSize, Clamped<int16_t>(value));
    case piTextPlaceholderColor: return set(TextPlaceholderColor, Clamped<int32_t>(value));
    case piBorderInfoFontColor: return set(BorderInfoFontColor, Clamped<int32_t>(value));
    case piBorderInfoFontSize: return set(BorderInfoFontSize, Clamped<int8_t>(value));
    case piFieldShowFlags: return set(FieldShowFlags, Clamped<int32_t>(value));
    default: return TQCBaseRenderElement::SetPropertyNumber(index, value);
    }
}

std::string TB8RenderElementDCDB::GetPropertyString(int index)
{
    if (index == piFontName) return FontName;
    return TQCBaseRenderElement::GetPropertyString(index);
}

void TB8RenderElementDCDB::SetPropertyString(int index, const std::string& value)
{
    if (index != piFontName) return TQCBaseRenderElement::SetPropertyString(index, value);
    if (value == FontName) return;
    FontName = value;
    Reconfigure();
}

std::vector<std::string> TB8RenderElementDCDB::LabelFieldNames() const
{
    return {"LINZ ID",     "Appelation Type", "Deposited Plan", "Section/Lot",      "Block/Other",      "Title",
            "Estate Type", "Owner",           "Number of Titles", "Number of Owners", "Area"};
}

// The cast to a signed value matters when bit 31 is set: 0x80000000 travels as -2147483648, which
// fits the int32_t field, and GetVisibleFields turns it back into the same mask. Passed unsigned,
// it would be clamped to 0x7FFFFFFF and lose that bit.
void TB8RenderElementDCDB::SetVisibleFields(uint32_t mask) { SetPropertyNumber(piFieldShowFlags, static_cast<int32_t>(mask)); }

// Goes through the three property setters, so values that did not change cause no update, and a
// call that changes all three notifies three times. The colour is cast to signed for the same
// reason as the mask in SetVisibleFields; the size is limited to the int16_t range.
void TB8RenderElementDCDB::SetLabelFont(const std::string& name, uint32_t color, int size)
{
    SetPropertyString(piFontName, name);
    SetPropertyNumber(piFontColor, static_cast<int32_t>(color));
    SetPropertyNumber(piMaxFontSize, size);
}

void RegisterParcelElement()
{
    RegisterParcelElementClass(&TB8RenderElementDCDB::StaticClass);
    TB8SidebarPageSettings::CadastralElementClass() = std::type_index(typeid(TB8RenderElementDCDB));
}
