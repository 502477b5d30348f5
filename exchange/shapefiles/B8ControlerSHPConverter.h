#pragma once
// The shapefile converter: checks a ".shp" file before anything uses it and
// reads its records into a map-data block in native coordinates, for the
// shapefile map layer (the records that meet a view, thinned to the pixel)
// and for the import (every record, or one, in full detail).
//
// The result block, kept until the next LoadShapes (callers copy it out):
//   - one object per part of each polyline or polygon record (kind 2 or 1),
//     its points followed by one 8-byte pair that the object's data length
//     does not count: the record number (1-based, file order) and the part
//     number (1-based; 0 for a record drawn as its box);
//   - a point file gives one Polypoint object (kind 3) with every point
//     and no pair;
//   - a layer too small to see gives one Polygon of its four corners, no
//     pair;
//   - at most 65,535 objects; header bounds the union of the objects'.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/objects/QMOBlock.h"
#include "platform/core/Types.h"

struct TB8ProjectionInfo;
class TQCItem;
class TB8ControlerAction;
class TB8GuiSHPImportForm;
class TB8GuiSHPExportForm;

// Why a file whose shapes lie outside the map is refused: the system its
// ".prj" names when that is not the one chosen (and whether the program
// reads it), else the bare bounds message. Header: the file's 100 bytes.
std::string SHPBoundsRefusalText(const std::string& fileName, const uint8_t* header,
                                 const TB8ProjectionInfo* record);

class TB8ControlerSHPConverter {
public:
    // 0 the instance or none; 1 the instance, created on first use; 2 forget
    // it; any other request raises "Illegal request %d in AccessInstance".
    static TB8ControlerSHPConverter* AccessInstance(int request);
    static void ReleaseInstance(); // frees the instance
    static TB8ControlerSHPConverter* Instance() { return AccessInstance(1); }

    TB8ControlerSHPConverter();
    ~TB8ControlerSHPConverter();
    TB8ControlerSHPConverter(const TB8ControlerSHPConverter&) = delete;
    TB8ControlerSHPConverter& operator=(const TB8ControlerSHPConverter&) = delete;

    // 2 usable, 1 a check failed (ErrorText says which), 0 an unexpected
    // error. Header receives the file's 100-byte header (sized to 100 when
    // smaller); Bounds the header box in native coordinates (the empty
    // rectangle until that step is reached).
    int VerifySHPFile(const std::string& fileName, const TB8ProjectionInfo* record, std::vector<uint8_t>& header,
                      std::string& errorText, TRect& bounds);
    // Fills the result block: 2 done, 1 no coordinate-system record (nothing
    // read), 0 a read error (GetLoadError says what). RecordNumber -1 or 0
    // reads every record, n >= 1 only the n-th. Scale in pixels per native
    // unit; LayerBounds and View native rectangles. Without FullDetail only
    // the records that meet View are read, and points closer than a pixel
    // to the last one kept are dropped.
    int LoadShapes(const std::string& fileName, const TRect& layerBounds, int32_t recordNumber, bool fullDetail,
                   const TB8ProjectionInfo* record, double scale, const TRect& view);
    // The extent of the record with the 0-based index; the empty rectangle
    // when the index is negative, beyond the last record or unreadable.
    bool GetShapeBounds(const std::string& fileName, int32_t recordIndex, TRect& bounds,
                        const TB8ProjectionInfo* record);

    // The user commands. Import: true when the dialog was confirmed, the
    // file verified and its shapes are in the result block ("Restrict To"
    // 0 or no number reads every record). An import that meets the object
    // limit says in Notice how many shapes were left out.
    bool ImportSHP(std::string& errorText);
    // Link: true when the dialog was confirmed and the file verified.
    bool LinkSHP(std::string& fileName, const TB8ProjectionInfo*& record, std::string& errorText);
    // Export of the selected item: 1 when the export ran to its end, 0 when
    // the dialog was cancelled or the overwrite declined.
    int ExportSHP(TQCItem* selected);
    std::string Notice;

    TB8GuiSHPImportForm& ImportForm();
    TB8GuiSHPExportForm& ExportForm();
    // Modal runs (true on confirm), the overwrite question (true on Yes),
    // the error box; tests answer them without windows.
    std::function<bool(TB8GuiSHPImportForm&)> ExecuteImportForm;
    std::function<bool(TB8GuiSHPExportForm&)> ExecuteExportForm;
    std::function<bool(const std::string&)> Confirm;
    std::function<void(const std::string&)> ShowError;
    // The import into a layer that already holds objects asks whether the
    // shapes are added to them or replace them.
    enum TImportChoice { icCancel = 0, icAdd = 1, icReplace = 2 };
    std::function<TImportChoice(const std::string& question)> AskAddOrReplace;
    TImportChoice AskAddOrReplaceFor(TQCItem* layer, int32_t objects);
    // The folder of the previous export target.
    std::string LastExportFolder;
    // Whether the export's last folder, system and type were read from the
    // registry (once, at the first export).
    bool ExportChoicesRead = false;
    static std::string ExportRegistryKey();

    const uint8_t* GetResultBlock() const { return Result.data(); }
    size_t GetResultSize() const { return Result.size(); }
    const std::string& GetLoadError() const { return LoadError; }

private:
    struct Entry {
        uint8_t Kind;
        TRect Bounds;
        int32_t Length; // bytes of points
        uint32_t Offset;
    };
    TQMOBlock Result;
    std::vector<Entry> Entries;
    std::vector<int32_t> Data;      // the data area as int32 words
    std::vector<uint8_t> Record;    // one record's content
    std::vector<int32_t> Parts;
    std::vector<uint8_t> ReadBuffer; // the file reader's, kept between reads
    std::string LoadError;
    std::shared_ptr<TB8GuiSHPImportForm> ImportForm_;
    std::shared_ptr<TB8GuiSHPExportForm> ExportForm_;
    int32_t SkippedObjects = 0; // records' parts beyond the object limit

    void EmptyResult();
    void BuildResult();
    void AddObject(uint8_t kind, const TPoint* points, int32_t count, const TRect& bounds);
};

// The number of whole records of a ".shp", by walking the record headers.
// The walk ends at a record whose length does not move it forward or runs
// past the end of the file, so a damaged file ends the count.
int64_t CountSHPRecords(const std::string& fileName);

// Installs "Add SHP Layer", "Import Layer From SHP" and "Export Layer To SHP"
// into the action table: they act on the sidebar selection; failures show
// "Error creating SHP layer: " or "Error importing SHP data: " + why.
void InstallSHPCommands(TB8ControlerAction& table);
