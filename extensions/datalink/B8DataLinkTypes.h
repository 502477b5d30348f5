#pragma once
// What every link configuration shares: the enumerations, the link types
// and column data types, the sheet a configuration reads its cells from,
// the abstract configuration item with its column block (which sheet column
// feeds which configuration column), the ignored-rows block layout and the
// window interface through which the rest of the data link reaches the
// data-link window.
//
// Numbering: configuration columns from 1; sheet columns and rows from 0;
// a sheet column of -1 is "not assigned".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/QCaptions.h"
#include "foundation/objects/QCContainer.h"
#include "platform/core/Types.h"

struct TQMOPaintStruc;
class TQBitMapImageList;
enum class TQMsgResult;

enum TDLColorStrFormat : uint8_t { dlsfHexRGB = 0, dlsfDecRGB = 1, dlsfInteger = 2 };
enum TDLBooleanStrFormat : uint8_t { dlsfYesNo = 0, dlsfTrueFalse = 1, dlsfOneZero = 2 };
enum TDLCoordinateStrFormat : uint8_t { dlsfNE = 0, dlsfWGD84 = 1, dlsfNZGD49 = 2, dlsfNZTM = 3 };
enum TBNDataLinkDrawType : uint8_t {
    dldtIcon = 0,
    dldtText = 1,
    dldtCircle = 2,
    dldtSquare = 3,
    dldtTriangle = 4,
    dldtDiamond = 5
};
enum TBNDataLinkCacheInvalidateType : uint8_t {
    citFull = 0,
    citConfigColumnsChanged = 1,
    citConfigRowsChanged = 2,
    citColsAdded = 3,
    citRowsAddedDeleted = 4,
    citCellsChanged = 5
};

const TQEnumNames& ColorStrFormatNames();
const TQEnumNames& BooleanStrFormatNames();
const TQEnumNames& CoordinateStrFormatNames();
const TQEnumNames& DrawTypeNames();
const TQEnumNames& LatLongFormatNames();

// Column data types.
enum : uint8_t {
    dlctNone = 0,
    dlctCoordinate = 1,
    dlctText = 2,
    dlctBoolean = 3,
    dlctColor = 4,
    dlctInteger = 5,
    dlctReserved = 6,
    dlctReal = 7
};

// Link types; any other value has the texts of 0.
std::string LinkTypeName(int type);
std::string LinkTypeDescription(int type);

inline constexpr int32_t kColumnBlockMagic = 0x1D8D305;
inline constexpr int32_t kIgnoredRowsMagic = 0x1D8C42D;
inline constexpr int32_t kColumnBlockHeader = 16;
inline constexpr int32_t kColumnRecordSize = 156;
inline constexpr TRect kDataLinkNullRect{-1, -1, -1, -1};
inline constexpr TPoint kDataLinkNullPoint{-1, -1};

inline bool IsDataLinkNullRect(const TRect& r) {
    return r.Left == -1 && r.Top == -1 && r.Right == -1 && r.Bottom == -1;
}

// What a configuration needs of a workbook sheet. The workbook implements
// it; every call is on the GUI thread.
class TBNLinkSheet {
public:
    virtual ~TBNLinkSheet() = default;
    // The cell's content as the sheet shows it (a number cell as its
    // number's text, a formula cell as its cached result).
    virtual std::string GetCellText(int32_t column, int32_t row) = 0;
    // Sets the cell as if the text were typed into it.
    virtual void SetCellText(int32_t column, int32_t row, const std::string& text) = 0;
    // -1 for an empty sheet.
    virtual int32_t GetLastRow() = 0;
    // The selection's top row, -1 without a selection.
    virtual int32_t GetSelectionTopRow() = 0;
    // Selects the row from column 0 to the sheet's last column.
    virtual void SelectRow(int32_t row) = 0;
    // The selection's cells (left column, top row, right column, bottom
    // row); all -1 without a selection.
    virtual TRect GetSelection() {
        const int32_t row = GetSelectionTopRow();
        return row < 0 ? TRect{-1, -1, -1, -1} : TRect{0, row, 0, row};
    }
    // -1 for an empty sheet.
    virtual int32_t GetLastColumn() { return -1; }
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

class TBNDataLinkSheetCfg;
class TBNLinkSpreadSheetBook;

// The data-link window, seen from the controller and the configurations.
class TBNDataLinkGUI {
public:
    virtual ~TBNDataLinkGUI() = default;
    virtual TBNDataLinkSheetCfg* GetActiveLinkCfg() = 0;
    virtual std::string GetProjectFile() = 0;
    // Opens that project when it differs; an empty name is "New Workbook".
    virtual void SetProjectFile(const std::string& name) = 0;
    virtual TBNLinkSpreadSheetBook* GetBook() = 0;
    virtual TQBitMapImageList* GetOverlayImages() = 0;
    virtual bool IsModified() = 0;
    virtual void SetModified(bool flag) = 0;
    virtual void LoadSettings() = 0;
    virtual void SaveSettings() = 0;
    virtual void Refresh() = 0;
    virtual void NewWorkbook(const std::string& name, bool ask) = 0;
    virtual void ImportWorkbook(const std::string& fileName, bool append) = 0;
    // Yes, No or Cancel (see DataLinkQuerySave).
    virtual TQMsgResult QuerySave(bool askName, bool askQuestion, bool force, bool allowCancel) = 0;

    // The window's own showing and closing (closing only hides it); the
    // window calls OnShow and OnClose when it is shown or closed.
    virtual void Show() = 0;
    virtual void Close() = 0;
    std::function<void()> OnShow;
    std::function<void()> OnClose;
};

class TBNAbsDataLinkCfg : public TQCPersistentChildren {
    QC_DECLARE_CLASS(TBNAbsDataLinkCfg)
public:
    enum : int { piColumnBlock = 3, piLocked = 4, piCoordFormat = 5, piLatLongFormat = 6 };

    TBNAbsDataLinkCfg(TQC* parent, int32_t id, const std::string& name);
    ~TBNAbsDataLinkCfg() override;
    void AfterConstruction() override;

    virtual void SetSheet(TBNLinkSheet* sheet) { Sheet = sheet; }
    TBNLinkSheet* GetSheet() const { return Sheet; }
    virtual int GetLinkType() { return 0; }
    virtual void SelectLinkType(int) {}
    virtual bool GetLocked() { return false; }
    virtual void SetLocked(bool) {}
    virtual int GetCoordinateFormat() { return 0; }
    virtual void SetCoordinateFormat(int) {}
    virtual int GetLatLongFormat() { return 0; }
    virtual void SetLatLongFormat(int) {}
    virtual bool HasColumnBlock() { return true; }
    virtual int GetColumnCount() { return 0; }
    virtual int GetColumnNumber(int column) { return column; }
    virtual std::string GetColumnName(int) { return std::string(); }
    virtual int GetColumnDataType(int) { return 0; }
    virtual double GetColumnDefaultNumber(int) { return -1.0; }
    virtual std::string GetColumnDefaultText(int) { return std::string(); }
    virtual bool GetColumnDefaultBool(int) { return false; }
    virtual int32_t GetColumnReserved(int) { return 0; }
    virtual TPoint GetColumnDefaultPoint(int) { return kDataLinkNullPoint; }
    virtual int GetColumnRole(int) { return -1; }
    virtual int32_t GetColumnSheetIndex(int column);
    virtual void SetColumnSheetIndex(int column, int32_t sheetColumn);
    virtual bool IsRowIgnored(int32_t row);
    virtual void SetRowIgnored(int32_t row, bool flag);
    virtual int32_t GetIgnoredRowCount();
    virtual bool RowHasLocation(int32_t row) { return !IsDataLinkNullRect(GetRowBounds(row)); }
    virtual TRect GetRowBounds(int32_t) { return kDataLinkNullRect; }
    virtual bool HasSheet();
    virtual int32_t GetRowCount();
    virtual std::string GetCellText(int32_t sheetColumn, int32_t row);
    virtual void SetCellText(int32_t sheetColumn, int32_t row, const std::string& text);
    virtual bool CheckRow(int32_t, const std::string&) { return true; }
    virtual void ShiftSheetColumns(int32_t first, int32_t delta);
    virtual void BeginSheetUpdate();
    virtual void EndSheetUpdate();
    virtual int32_t GetCurrentRow();
    virtual bool SelectRow(int32_t row);
    virtual void PaintRows(const void*, TQMOPaintStruc&) {}
    virtual bool MapClick(int flag, int32_t x, int32_t y, int& result) {
        result = 0;
        return false;
    }

    // The first configuration column (1..count) fed by the sheet column;
    // -1 when none or the sheet column is negative.
    int FindColumnBySheetIndex(int32_t sheetColumn);
    void BuildColumnBlock();
    // Takes the sheet columns of a stored block: a record counts only where
    // an own column has its number and data type; the rest is the class's.
    void MergeColumnBlock(const uint8_t* block, int32_t size);
    const uint8_t* ColumnBlock() const { return Block.empty() ? nullptr : Block.data(); }
    int32_t ColumnBlockSize() const { return static_cast<int32_t>(Block.size()); }

    // The configuration's parent when that is a configuration too.
    TBNAbsDataLinkCfg* ParentCfg() const;

    const uint8_t* GetPropertyBinary(int index, int32_t& size) override;
    void SetPropertyBinary(int index, int32_t size, const uint8_t* data) override;
    int32_t GetPropertyBinarySize(int index) override;
    bool GetPropertyBoolean(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    std::string GetPropertyString(int index) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

protected:
    // Construction, loading or destruction: setters then leave the cache alone.
    bool IsBusy() const { return (GetStateFlags() & (isConstructing | isLoading | isDestroying)) != 0; }
    TBNLinkSheet* Sheet = nullptr;
    std::vector<uint8_t> Block;
};

// The data-link cache's invalidation from a configuration: reaches the
// controller's cache when one exists.
void InvalidateDataLinkCache(TBNDataLinkCacheInvalidateType kind, const TRect& rect);
// The controller's cache, none without a controller.
class TBNDataLinkTableCache;
TBNDataLinkTableCache* ActiveDataLinkCache();
