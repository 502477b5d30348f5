#pragma once
// Legend schemes: a root of groups of categories, one category per vector
// module layer with its visibility, line, fill, text and symbol style, its
// scale range and, for contour layers, a colour ramp text. Schemes are item
// files with the extension ".sch".
#include <string>
#include <vector>

#include "foundation/objects/QCContainer.h"
#include "platform/core/Types.h"

class TQLegendCategory : public TQCItem {
    QC_DECLARE_CLASS(TQLegendCategory)
public:
    enum {
        piLayerID = 2, piVisible, piLineColor, piFillColor, piFillStyle, piLineWidth, piLineStyle, piFontName,
        piFontSize, piFontColor, piGradientColors, piShowScale, piHideScale, piQuickDraw, piTextShowScale,
        piFontBold, piFontItalic, piSymbolType, piSymbolSize, piOpacity, piTextureFileName, piShowOnGeoImages
    };
    using TQCItem::TQCItem;

    int32_t LayerID = -1;
    bool Visible = true;
    TColor LineColor = 0;
    TColor FillColor = 0xFFFFFF;
    int32_t FillStyle = 0;
    int32_t LineWidth = 1;
    int32_t LineStyle = 0;
    std::string FontName = "Arial";
    int32_t FontSize = 10;
    TColor FontColor = 0;
    std::string GradientColors;
    double ShowScale = 0.0;
    double HideScale = 999999.0;
    bool QuickDraw = false;
    double TextShowScale = 0.0;
    bool FontBold = false;
    bool FontItalic = false;
    int32_t SymbolType = 0;
    int32_t SymbolSize = 8;
    int32_t Opacity = 255;
    std::string TextureFileName;
    bool ShowOnGeoImages = false;

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
};

class TQLegendGroup : public TQC {
    QC_DECLARE_CLASS(TQLegendGroup)
public:
    using TQC::TQC;
};

class TQLegendCategories : public TQC {
    QC_DECLARE_CLASS(TQLegendCategories)
public:
    using TQC::TQC;
};

// Loads a scheme file into a free root named "Scheme loader"; none (and the
// error text) when the file is not a scheme. The caller owns the root.
TQLegendCategories* LoadLegendScheme(const std::string& fileName, std::string& errorText);
bool SaveLegendScheme(TQLegendCategories* root, const std::string& fileName, std::string& errorText);
// The visible categories at any depth, ordered by layer ID (groups only
// structure the file).
std::vector<TQLegendCategory*> VisibleCategoriesByLayer(TQLegendCategories* root);
