/*
 * Defines the item classes of a legend scheme, a root holding groups that hold categories, and
 * moves such trees from and to item files. A category exposes its fields to the property system by
 * index, through one getter and setter pair for each kind of value. VisibleCategoriesByLayer then
 * flattens a loaded tree into the sorted list from which the render queue is built.
 */
#include "display/styles/QLegendCategories.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/files/QItemFile.h"
#include "mapdata/trees/B8TreeUtils.h"

// A property listed here also needs a case in the getter and setter of its kind: ptBoolean,
// ptNumber or ptString. Without one its index falls through to TQCItem.
QC_DEFINE_CLASS(TQLegendCategory, {.Name = "TQLegendCategory",
                                   .Parent = &TQCItem::StaticClass,
                                   .Code = 1236,
                                   .Caption = "Legend Category",
                                   .PersistentIDs = false,
                                   .Properties = {{"LID", "Layer ID", ptNumber, pstInt32},
                                                  {"VIS", "Visible", ptBoolean, pstYesNo},
                                                  {"LIC", "Line Color", ptNumber, pstColor},
                                                  {"FIC", "Fill Color", ptNumber, pstColor},
                                                  {"FIS", "Fill Style", ptNumber, pstInt8},
                                                  {"LIW", "Line Width", ptNumber, pstInt8},
                                                  {"LIS", "Line Style", ptNumber, pstInt8},
                                                  {"FON", "Font Name", ptString, pstPlain},
                                                  {"FOS", "Font Size", ptNumber, pstInt8},
                                                  {"FOC", "Font Color", ptNumber, pstColor},
                                                  {"GRC", "Gradient Colors", ptString, pstPlain},
                                                  {"SHS", "Show Scale", ptNumber, pstSingle},
                                                  {"SHH", "Hide Scale", ptNumber, pstSingle},
                                                  {"QCD", "Quick Draw", ptBoolean, pstYesNo},
                                                  {"TSS", "Text Show Scale", ptNumber, pstSingle},
                                                  {"FOB", "Font Bold", ptBoolean, pstYesNo},
                                                  {"FOI", "Font Italic", ptBoolean, pstYesNo},
                                                  {"SYMT", "Symbol Type", ptNumber, pstInt8},
                                                  {"SYMS", "Symbol M Size", ptNumber, pstInt8},
                                                  {"OPC", "Opacity", ptNumber, pstUInt8},
                                                  {"TFN", "TextureFileName", ptString, pstPlain},
                                                  {"SOGI", "Show On GeoImages", ptBoolean, pstYesNo}}})

QC_DEFINE_CLASS(TQLegendGroup, {.Name = "TQLegendGroup",
                                .Parent = &TQC::StaticClass,
                                .Code = 1235,
                                .Caption = "Legend Group",
                                .PersistentIDs = false,
                                .ChildClasses = std::vector<TQCClassRef>{&TQLegendCategory::StaticClass}})

QC_DEFINE_CLASS(TQLegendCategories, {.Name = "TQLegendCategories",
                                     .Parent = &TQC::StaticClass,
                                     .Code = 1234,
                                     .Caption = "Legend Categories",
                                     .PersistentIDs = false,
                                     .ChildClasses = std::vector<TQCClassRef>{&TQLegendGroup::StaticClass}})

namespace {
// Turns a property value into an int32. Infinity and NaN give 0, values out of range stop at the
// int32 limits, and the rest go to the nearest whole number. In the default rounding mode halves
// go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Rounded(long double v) {
    if (!std::isfinite(static_cast<double>(v))) return 0;
    // Clamped before the cast, which is undefined outside the int32 range: 3e9 becomes 2147483647.
    return static_cast<int32_t>(std::nearbyint(std::clamp<long double>(v, -2147483648.0L, 2147483647.0L)));
}
} // namespace

// Indexes without a case go to the base class, so inherited properties stay reachable through the
// same call.
bool TQLegendCategory::GetPropertyBoolean(int index) {
    switch (index) {
    case piVisible: return Visible;
    case piQuickDraw: return QuickDraw;
    case piFontBold: return FontBold;
    case piFontItalic: return FontItalic;
    case piShowOnGeoImages: return ShowOnGeoImages;
    default: return TQCItem::GetPropertyBoolean(index);
    }
}

// The cases here only store the value; they raise no change notification.
void TQLegendCategory::SetPropertyBoolean(int index, bool value) {
    switch (index) {
    case piVisible: Visible = value; break;
    case piQuickDraw: QuickDraw = value; break;
    case piFontBold: FontBold = value; break;
    case piFontItalic: FontItalic = value; break;
    case piShowOnGeoImages: ShowOnGeoImages = value; break;
    default: TQCItem::SetPropertyBoolean(index, value);
    }
}

// Whole numbers and scales share one return type. A long double holds every int32 and every double
// exactly, so a value read here and written back through SetPropertyNumber arrives unchanged.
long double TQLegendCategory::GetPropertyNumber(int index) {
    switch (index) {
    case piLayerID: return LayerID;
    case piLineColor: return LineColor;
    case piFillColor: return FillColor;
    case piFillStyle: return FillStyle;
    case piLineWidth: return LineWidth;
    case piLineStyle: return LineStyle;
    case piFontSize: return FontSize;
    case piFontColor: return FontColor;
    case piShowScale: return ShowScale;
    case piHideScale: return HideScale;
    case piTextShowScale: return TextShowScale;
    case piSymbolType: return SymbolType;
    case piSymbolSize: return SymbolSize;
    case piOpacity: return Opacity;
    default: return TQCItem::GetPropertyNumber(index);
    }
}

// Whole-number fields go through Rounded, except opacity, which is cut off; the three scales keep
// their fractions. Meaning is not checked here: an opacity of 300 is stored as 300 and limited to
// 255 only when AddLegendLayer uses it.
void TQLegendCategory::SetPropertyNumber(int index, long double value) {
    switch (index) {
    case piLayerID: LayerID = Rounded(value); break;
    case piLineColor: LineColor = Rounded(value); break;
    case piFillColor: FillColor = Rounded(value); break;
    case piFillStyle: FillStyle = Rounded(value); break;
    case piLineWidth: LineWidth = Rounded(value); break;
    case piLineStyle: LineStyle = Rounded(value); break;
    case piFontSize: FontSize = Rounded(value); break;
    case piFontColor: FontColor = Rounded(value); break;
    case piShowScale: ShowScale = static_cast<double>(value); break;
    case piHideScale: HideScale = static_cast<double>(value); break;
    case piTextShowScale: TextShowScale = static_cast<double>(value); break;
    case piSymbolType: SymbolType = Rounded(value); break;
    case piSymbolSize: SymbolSize = Rounded(value); break;
    case piOpacity: // the integer part, not the nearest
        // Cuts towards zero, so 127.9 gives 127 where Rounded would give 128. The clamp again
        // comes before the cast to keep it defined.
        Opacity = std::isfinite(static_cast<double>(value))
                      ? static_cast<int32_t>(std::trunc(std::clamp<long double>(value, -2147483648.0L, 2147483647.0L)))
                      : 0;
        break;
    default: TQCItem::SetPropertyNumber(index, value);
    }
}

// Hands out copies, so changing the returned text does not change the category; changes go through
// SetPropertyString.
std::string TQLegendCategory::GetPropertyString(int index) {
    switch (index) {
    case piFontName: return FontName;
    case piGradientColors: return GradientColors;
    case piTextureFileName: return TextureFileName;
    default: return TQCItem::GetPropertyString(index);
    }
}

// Text is stored as it comes. GradientColors is parsed only when a ramp folder is built, so an
// unreadable pair goes unnoticed here and merely ends the list of stops there.
void TQLegendCategory::SetPropertyString(int index, const std::string& value) {
    switch (index) {
    case piFontName: FontName = value; break;
    case piGradientColors: GradientColors = value; break;
    case piTextureFileName: TextureFileName = value; break;
    default: TQCItem::SetPropertyString(index, value);
    }
}

// Reads into a fresh root that is freed on each failure path, also when the reader throws. On
// success the caller owns the returned tree and must delete it. A null result comes with a
// non-empty errorText.
TQLegendCategories* LoadLegendScheme(const std::string& fileName, std::string& errorText) {
    auto root = NewItem<TQLegendCategories>(nullptr, -1, "Scheme loader");
    int32_t caller = 0;
    // Emptied first because the test below takes any text as a failure; a message left from an
    // earlier call would spoil a good load.
    errorText.clear();
    const bool ok = LoadItemFromFile(root.get(), kAppItemFileType, caller, TQLegendCategories::StaticClass().GetClassCode(),
                                     true, false, fileName, false, false, errorText);
    // A message counts as failure even when the reader answered true, so a tree read with
    // complaints is not handed on.
    if (!ok || !errorText.empty()) {
        if (errorText.empty()) errorText = "Cannot load the scheme file";
        return nullptr;
    }
    return root.release();
}

bool SaveLegendScheme(TQLegendCategories* root, const std::string& fileName, std::string& errorText) {
    // Uses the same file type constant as LoadLegendScheme, so both directions agree on it. The
    // result and errorText are those of SaveItemToFile.
    return SaveItemToFile(root, true, kAppItemFileType, 0, fileName, errorText);
}

namespace {
// Walks the tree depth first in child order and appends to out without clearing it, which lets the
// recursion share one list. Groups may be nested to any depth.
void CollectVisible(TQC* node, std::vector<TQLegendCategory*>& out) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
        TQCItem* child = node->GetChild(i);
        // A category ends its branch whether it is visible or not. Other containers are always
        // entered, and items that are neither are passed over.
        if (auto* cat = dynamic_cast<TQLegendCategory*>(child)) {
            if (cat->Visible) out.push_back(cat);
        } else if (auto* inner = dynamic_cast<TQC*>(child)) {
            CollectVisible(inner, out);
        }
    }
}
} // namespace

// The result borrows pointers from the tree under root and is valid only while that tree lives. A
// null root gives an empty list.
std::vector<TQLegendCategory*> VisibleCategoriesByLayer(TQLegendCategories* root) {
    std::vector<TQLegendCategory*> result;
    if (!root) return result;
    CollectVisible(root, result);
    // The sort is stable, so categories with equal LayerID keep their tree order: 7, 3, 7 becomes
    // 3, then the first 7, then the second. BuildFromLegend adds queue children in this order, so
    // a scheme gives the same sequence on each load.
    std::stable_sort(result.begin(), result.end(),
                     [](const TQLegendCategory* a, const TQLegendCategory* b) { return a->LayerID < b->LayerID; });
    return result;
}
