#pragma once
// The link types of a sheet: none; the direct link, whose ten columns
// place each row on the map and say how to draw it, which draws the rows
// over the map and turns map clicks into coordinates or row selections;
// and the index link with its one "Show" column.
#include <cstdint>
#include <string>

#include "extensions/datalink/B8DataLinkTypes.h"

class TBNDataLinkNoneCfg : public TBNAbsDataLinkCfg {
    QC_DECLARE_CLASS(TBNDataLinkNoneCfg)
public:
    using TBNAbsDataLinkCfg::TBNAbsDataLinkCfg;
};

class TBNDataLinkDirectCfg : public TBNAbsDataLinkCfg {
    QC_DECLARE_CLASS(TBNDataLinkDirectCfg)
public:
    enum : int { piDrawType = 7, piDrawRowLabel = 8, piForceAutoComplete = 9 };
    // Direct columns.
    enum : int {
        dcCoordinate = 1,
        dcCaption,
        dcBorderColor,
        dcIconIndex,
        dcShow,
        dcFontSize,
        dcFontName,
        dcFontColor,
        dcFillColor,
        dcSize
    };

    using TBNAbsDataLinkCfg::TBNAbsDataLinkCfg;

    int GetLinkType() override { return 1; }
    int GetColumnCount() override { return 10; }
    std::string GetColumnName(int column) override;
    int GetColumnDataType(int column) override;
    double GetColumnDefaultNumber(int column) override;
    std::string GetColumnDefaultText(int column) override;
    bool GetColumnDefaultBool(int column) override;
    int GetColumnRole(int column) override;

    TRect GetRowBounds(int32_t row) override;
    void PaintRows(const void* owner, TQMOPaintStruc& ps) override;
    // (x, y): the clicked world point. True when a coordinate was written
    // into the current row (result 2); selecting the nearest located row
    // answers false with result 1.
    bool MapClick(int flag, int32_t x, int32_t y, int& result) override;

    int GetDrawType() const { return DrawType; }
    void SetDrawType(int value);
    bool GetDrawRowLabel() const { return DrawRowLabel; }
    void SetDrawRowLabel(bool value);
    bool GetForceAutoComplete() const { return ForceAutoComplete; }
    void SetForceAutoComplete(bool value);

    bool GetPropertyBoolean(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    std::string GetPropertyString(int index) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    uint8_t DrawType = dldtIcon;
    bool DrawRowLabel = false;
    bool ForceAutoComplete = false;
};

class TBNDataLinkByIndexCfg : public TBNAbsDataLinkCfg {
    QC_DECLARE_CLASS(TBNDataLinkByIndexCfg)
public:
    using TBNAbsDataLinkCfg::TBNAbsDataLinkCfg;
    int GetLinkType() override { return 2; }
    int GetColumnCount() override { return 1; }
    std::string GetColumnName(int column) override { return column == 1 ? "Show" : "Error"; }
    int GetColumnDataType(int column) override { return column == 1 ? dlctBoolean : dlctNone; }
    bool GetColumnDefaultBool(int column) override { return column == 1; }
    int GetColumnRole(int column) override { return column == 1 ? 3 : -1; }
};

// The symbol square of a row: Size metres wide, centred on the point (y up).
TRect DataLinkSymbolSquare(TPoint point, double size);
