#pragma once
// The link configuration of one workbook sheet: one child per link type
// (none, direct, index) with the current one answering the column calls,
// the sheet's shared text formats and lock, the ignored rows, and the
// children's way to the sheet's cells.
#include <cstdint>
#include <string>
#include <vector>

#include "extensions/datalink/B8DataLinkTypes.h"

class TBNDataLinkSheetCfg : public TBNAbsDataLinkCfg {
    QC_DECLARE_CLASS(TBNDataLinkSheetCfg)
public:
    // Property numbers, in the order in which the class definition lists the four properties;
    // change both together.
    enum : int { piCurrentIndex = 7, piIgnoredRows = 8, piColorFormat = 9, piBoolFormat = 10 };

    TBNDataLinkSheetCfg(TQC* parent, int32_t id, const std::string& name);

    // The child at the current index.
    TBNAbsDataLinkCfg* CurrentCfg() const;
    // A position among the children, not a link type; GetLinkType gives the type.
    int GetCurrentConfigIndex() const { return CurrentIndex; }
    void SetCurrentConfigIndex(int index);

    int GetLinkType() override;
    void SelectLinkType(int type) override;
    bool GetLocked() override { return Locked; }
    void SetLocked(bool flag) override;
    int GetCoordinateFormat() override { return CoordFormat; }
    void SetCoordinateFormat(int value) override;
    int GetLatLongFormat() override { return LatLongFormat; }
    void SetLatLongFormat(int value) override;
    int GetColorFormat() const { return ColorFormat; }
    void SetColorFormat(int value);
    int GetBoolFormat() const { return BoolFormat; }
    void SetBoolFormat(int value);
    // Keeps the base from building a column block for the sheet itself; the columns and their
    // assignments belong to the children.
    bool HasColumnBlock() override { return false; }

    int GetColumnCount() override;
    int GetColumnNumber(int column) override;
    std::string GetColumnName(int column) override;
    int GetColumnDataType(int column) override;
    double GetColumnDefaultNumber(int column) override;
    std::string GetColumnDefaultText(int column) override;
    bool GetColumnDefaultBool(int column) override;
    int32_t GetColumnReserved(int column) override;
    TPoint GetColumnDefaultPoint(int column) override;
    int GetColumnRole(int column) override;
    int32_t GetColumnSheetIndex(int column) override;
    void SetColumnSheetIndex(int column, int32_t sheetColumn) override;
    void ShiftSheetColumns(int32_t first, int32_t delta) override;
    TRect GetRowBounds(int32_t row) override;
    bool RowHasLocation(int32_t row) override;
    void PaintRows(const void* owner, TQMOPaintStruc& ps) override;
    bool MapClick(int flag, int32_t x, int32_t y, int& result) override;

    bool IsRowIgnored(int32_t row) override;
    void SetRowIgnored(int32_t row, bool flag) override;
    int32_t GetIgnoredRowCount() override;
    bool HasSheet() override { return Sheet != nullptr; }
    int32_t GetRowCount() override;
    std::string GetCellText(int32_t sheetColumn, int32_t row) override;
    void SetCellText(int32_t sheetColumn, int32_t row, const std::string& text) override;
    void BeginSheetUpdate() override;
    void EndSheetUpdate() override;
    int32_t GetCurrentRow() override;
    bool SelectRow(int32_t row) override;

    // The ignored-rows block; empty when no row is ignored.
    std::vector<uint8_t> PackIgnoredRows();
    // Takes the data before the size, unlike SetPropertyBinary, which calls it.
    void UnpackIgnoredRows(const uint8_t* data, int32_t size);

    const uint8_t* GetPropertyBinary(int index, int32_t& size) override;
    void SetPropertyBinary(int index, int32_t size, const uint8_t* data) override;
    int32_t GetPropertyBinarySize(int index) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    std::string GetPropertyString(int index) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    // May point past the children while there are none, so go through CurrentCfg to reach the
    // child.
    int16_t CurrentIndex = 0;
    // One byte for each row from 0, 1 meaning ignored. It grows on demand and may be shorter or
    // longer than the sheet.
    std::vector<uint8_t> IgnoredFlags;
    // Backs the pointer that GetPropertyBinary returns for the ignored rows.
    std::vector<uint8_t> PackBuffer;
    // The formats are also indexes into the name lists, so each must stay within its list.
    uint8_t ColorFormat = dlsfDecRGB;
    uint8_t BoolFormat = dlsfYesNo;
    bool Locked = false;
    uint8_t CoordFormat = dlsfNZTM;
    uint8_t LatLongFormat = 0; // llftDegree
};
