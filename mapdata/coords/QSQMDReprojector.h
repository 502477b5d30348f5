#pragma once
// Converts the points of a map-data block in place between the grids that
// map data is stored in: NZMG (on NZGD49), NZTM and Web Mercator. The datum
// shift NZGD49 <-> NZGD2000 goes through the NTv2 grid when one is loaded,
// else through the seven-parameter shift.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mapdata/objects/MapGeomTypes.h"

class TQNZGD49to2000GridShiftNTv2;

// Reprojector codes: 1 NZMG, 2 NZTM, 3 Web Mercator; 0 not supported.
enum : int { rpUnsupported = 0, rpNZMG = 1, rpNZTM = 2, rpWebMercator = 3 };

// The two ends of a block conversion, as distinct types so that a call
// cannot swap them unnoticed.
struct TQFromProjection {
    int Code;
};
struct TQToProjection {
    int Code;
};

class TQSQMDReprojector {
public:
    TQSQMDReprojector();
    ~TQSQMDReprojector();

    // TQSMapProjections code (1 NZMG, 2 NZTM, 5 Web Mercator) to reprojector code.
    static int MapProjectionCode(int projection);

    void SetGridFile(const std::string& name);
    const std::string& GetGridFile() const { return GridFile; }
    void Prepare();
    bool HasGridShift() const { return GridShift != nullptr; }
    const std::string& GetLastError() const { return LastError; }

    // Degrees, south and west negative.
    bool DatumForward(double latitude, double longitude, double& outLatitude, double& outLongitude);
    bool DatumInverse(double latitude, double longitude, double& outLatitude, double& outLongitude);

    // Native decimetres, reprojector codes.
    bool ReprojectPoint(TPoint& point, int from, int to);
    // While set, Web Mercator eastings are written on the Web map's side of
    // the wrap line (OnWebMapSide): in the numbers its view has for them.
    bool WebMapSide = false;
    bool ReprojectPointCopy(const TPoint& point, TPoint& result, int from, int to);
    // Count points of 8 bytes, each followed by `stride` further bytes; the
    // y-up union of the converted points goes to bounds.
    bool ReprojectPoints(uint8_t* data, int32_t count, int32_t stride, TRect& bounds, int from, int to);
    // Converts every object of the block, each found through its own index
    // entry. All or nothing: when an object cannot be converted the block is
    // left exactly as it was and the error text says why.
    bool ReprojectBlock(uint8_t* block, size_t size, bool stopOnError, TQToProjection to,
                        TQFromProjection from);

private:
    bool ReprojectPointOnce(TPoint& point, int from, int to);
    std::string GridFile;
    std::unique_ptr<TQNZGD49to2000GridShiftNTv2> GridShift;
    std::string LastError;
    bool Prepared = false;
};
