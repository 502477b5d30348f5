#pragma once
// Writers of the vector data files the program reads: compiled containers
// (".cme") and stand-alone data-set files (".DMD"). The program itself only
// reads them; the writers serve tools that build map modules and the tests
// and benchmarks that need such files.
//
// A data set is written as one member: the root's packed record (without
// children) at offset 0, then, depth first, each data set's cell offset
// table (when it has one) and the packed records of its cells. All offsets
// in the tables count from the member's start.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/objects/QMOBlock.h"

class TDMOProxy;
class TDMOProxyRoot;

// How a data set says which cells exist and where their items lie.
enum class TDMOCellTableForm : uint8_t {
    Chin,     // "CHIN": one entry per cell with the present bit and the item offset
    Ched,     // "CHED": an existence bitmap, offsets in a table at "CODO"
    ChinCodo, // "CHIN" present bits only, offsets in a table at "CODO"
};

class TDMXContainerWriter {
public:
    // Names longer than 51 characters, blank names and names already added
    // (any letter case) raise EQSError.
    void AddMember(const std::string& name, std::vector<uint8_t> bytes);
    int GetMemberCount() const { return static_cast<int>(Members.size()); }
    // The whole container: header, directory, members in the order added.
    std::vector<uint8_t> Build(uint16_t version = kDMXSupportedVersion) const;
    // Writes it through a temporary file; false with the error text.
    bool SaveToFile(const std::string& fileName, std::string& errorText,
                    uint16_t version = kDMXSupportedVersion) const;

private:
    struct Member {
        std::string Name;
        std::vector<uint8_t> Bytes;
    };
    std::vector<Member> Members;
};

// Packs a data set and the data sets below it into one member. Each child
// of a data set is one of its cells; its cell number follows from its draw
// bounds within the parent's grid (column from the left, row from the
// bottom). The tables ("CHIN", "CHED", "CODO") of every data set are set on
// the items to match the layout. Raises EQSError for a child that lies
// outside its parent's grid, two children in one cell, or an offset beyond
// the 30 bits of a cell table.
std::vector<uint8_t> BuildDataSetMember(TDMOProxy* root, TDMOCellTableForm form);
// The cell number of a child data set within its parent's grid (1-based,
// rows from the bottom), or 0 when it lies outside.
int32_t GetChildCellNumber(const TDMOProxy* parent, const TDMOProxy* child);

// One level of a regular cell hierarchy: the grid laid over each data set
// of that level, and the view size below which its cells become active.
struct TDMOGridLevel {
    uint16_t Rows = 1;
    uint16_t Columns = 1;
    int32_t NextLayerWidth = -1;
    int32_t NextLayerHeight = -1;
};

// The objects of the data set at a level (0 the root) covering the bounds,
// as a map-data block whose points use the data set's point encoding; an
// empty block leaves a cell (and everything below it) out. The root is
// always written.
using TDMOCellContent = std::function<TQMOBlock(int level, const TRect& bounds)>;

// A data-set tree over the bounds: the root carries levels[0]'s grid, each
// of its cells a data set with levels[1]'s grid, and so on; the data sets
// below the last level have no grid. Cell bounds split the parent's bounds
// evenly (integer arithmetic, columns from the left, rows from the bottom).
std::unique_ptr<TDMOProxyRoot> BuildGridDataSet(const TRect& bounds, const std::vector<TDMOGridLevel>& levels,
                                                uint8_t relativeMOData, const TDMOCellContent& content);
// The bounds of cell (column, row), both 1-based, of a grid over bounds.
TRect GetGridCellBounds(const TRect& bounds, uint16_t rows, uint16_t columns, int32_t column, int32_t row);

// A point list in a data set's point encoding (0 plain; 1 the first point
// whole, then i16 steps; 2 the first point whole, then i8 steps of 10, the
// last point whole). Raises EQSError for a step the encoding cannot hold.
std::vector<uint8_t> EncodePackedPoints(const std::vector<TPoint>& points, uint8_t encoding);

// A map-data block of point objects (kinds 1, 2 or 3: one object per point
// list) whose points use the encoding; entry and header bounds from the
// points. An empty list gives an empty block.
TQMOBlock BuildPackedPointBlock(uint8_t kind, const std::vector<std::vector<TPoint>>& objects, uint8_t encoding);

// Writes bytes through a temporary file; false with the error text.
bool SaveDataFile(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string& errorText);
