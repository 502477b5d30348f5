#pragma once
// The shapefile writer: native points out to an ESRI ".shp" with its ".shx"
// index, in metres or degrees of a chosen coordinate system. Points,
// polylines and polygons only; the first shape written fixes the kind, and
// every shape of another kind after that is refused. In degrees a record's
// longitudes run on from its first point's, past 180 where a shape crosses
// it, as GIS programs read a shape across 180 degrees.
//
// Rings are written clockwise, as the format reads outer rings: a ring held
// counter-clockwise goes out in reverse order (its points are not otherwise
// changed), so a multi-part polygon reads as parts, not as holes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "exchange/shapefiles/SHPTempFile.h"
#include "mapdata/objects/MapGeomTypes.h"

struct TB8ProjectionInfo;

// The map-data file writers' common face.
class TQMapDataFileWriter {
public:
    virtual ~TQMapDataFileWriter() = default;
    virtual bool Open(const std::string& fileName, bool overwrite, std::string& errorText) = 0;
    virtual bool WritePoint(TPoint point) = 0;
    virtual bool WritePolygon(const TPoint* points, int32_t count) = 0;
    virtual bool WritePolyline(const TPoint* points, int32_t count) = 0;
    virtual bool WriteExtra() = 0;
    virtual bool Close() = 0;
};

class TQSHPFileWriter : public TQMapDataFileWriter {
public:
    TQSHPFileWriter() { Reset(); }
    ~TQSHPFileWriter() override;
    TQSHPFileWriter(const TQSHPFileWriter&) = delete;
    TQSHPFileWriter& operator=(const TQSHPFileWriter&) = delete;

    // The system the native points are converted into; none writes metres
    // of the native grid.
    void SetProjection(const TB8ProjectionInfo* record) { Projection = record; }
    const TB8ProjectionInfo* GetProjection() const { return Projection; }

    // Starts the ".shp" and ".shx" beside the name. They are written as work
    // files beside them and put in place only when whole (Close, or Finish
    // and Commit), so existing files stay as they were until then. Without
    // overwrite an existing one gives "File(s) already exists"; a file that
    // cannot be made "Unable to create/open SHP/SHX files".
    bool Open(const std::string& fileName, bool overwrite, std::string& errorText) override;
    bool WritePoint(TPoint point) override;
    // False on a closed writer, another fixed kind, a count below 1 or a
    // point the chosen system cannot convert (then nothing is written).
    bool WritePolygon(const TPoint* points, int32_t count) override;
    bool WritePolyline(const TPoint* points, int32_t count) override;
    bool WriteExtra() override { return false; }
    // One multi-part record of a map-data block's polygons (kind 1, three
    // points or more) or polylines and polypoints (kinds 2 and 3, a point or
    // more); false when no object qualifies.
    bool WriteBlockPolygons(const uint8_t* block);
    bool WriteBlockPolylines(const uint8_t* block);
    // Writes the final headers and puts both files in place; true when
    // they were written. The writer is closed and reset afterwards in every
    // case; on failure the old files stay as they were.
    bool Close() override;
    // The two steps of Close, for a caller that puts several files in place
    // together: Finish completes the work files (true when whole; the
    // writer is closed and reset either way), Commit renames them over the
    // targets, Discard drops them. Work files neither committed nor
    // discarded are dropped with the writer.
    bool Finish();
    bool Commit();
    void Discard();
    // The finished work files, for a caller that puts them in place with others.
    TSHPTempFile& ShxWorkFile() { return ShxFile; }
    TSHPTempFile& ShpWorkFile() { return ShpFile; }

    bool IsOpen() const { return Shp != nullptr; }
    int GetShapeKind() const { return Kind; }
    int32_t GetRecordCount() const { return RecordCount; }

private:
    const TB8ProjectionInfo* Projection = nullptr;
    std::FILE* Shp = nullptr;
    std::FILE* Shx = nullptr;
    TSHPTempFile ShpFile, ShxFile;
    int Kind = 0;
    int32_t RecordCount = 0;
    int64_t RunningWords = 0;
    double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    bool WriteFailed = false;
    std::vector<uint8_t> Buffer;
    std::vector<double> Coords;

    void Reset();
    void Release();
    bool FixKind(int kind);
    bool Convert(TPoint p, double& x, double& y) const;
    bool WriteParts(int kind, const std::vector<std::vector<TPoint>>& parts);
    void WriteRecord(const std::vector<uint8_t>& content);
    void Widen(double xmin, double ymin, double xmax, double ymax);
};

// The header helpers' writer side: the 100-byte main file header.
void BuildSHPHeader(uint8_t* header, int32_t wordLength, int32_t typeCode, double xmin, double ymin, double xmax,
                    double ymax);
