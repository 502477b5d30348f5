#pragma once
// Reader and interpolator of a grid-shift file in the published NTv2 format:
// 16-byte records (8-character key, 8-byte value), an overview header of 11
// records, then sub-grids of an 11-record header and 16-byte nodes (latitude
// shift, longitude shift in arc seconds as singles, two accuracies). Nodes
// run by rows from the south, each row from the east edge westward;
// longitudes are positive west. Only the first sub-grid is read.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// Result codes of Read and LoadGridFile.
enum : int {
    gsOK = 0,
    gsFileMissing = 1,
    gsCannotOpen = 2,
    gsBadSubGrid = 3,
    gsNodesUnreadable = 4,
    gsNoMemory = 5,
    gsBadOverview = 6,
    gsWrongSystems = 7,
};

class TQNTv2SubGrid {
public:
    virtual ~TQNTv2SubGrid() = default;

    virtual int Read(std::istream& stream, bool swap);
    virtual void Reset();
    virtual void Clear();
    // Arc seconds, NTv2 convention (longitude positive west). Forward adds
    // the interpolated shifts; the inverse refines four times.
    virtual bool Shift(double& outLatitude, double& outLongitude, bool forward, double latitude,
                       double longitude) const;

    bool Loaded = false;
    std::string SUB_NAME, PARENT, CREATED, UPDATED;
    double S_LAT = -1, N_LAT = -1, E_LONG = -1, W_LONG = -1, LAT_INC = -1, LONG_INC = -1;
    int32_t GS_COUNT = -1;
    bool Swapped = false;
    int32_t Columns = -1, Rows = -1;
    std::vector<float> Nodes; // four singles per node
    // What the last Read found wrong, for the log.
    std::string LastError;

protected:
    int ReadSubGrid(std::istream& stream, bool swap);
    bool Interpolate(double latitude, double longitude, double& dLat, double& dLon) const;
};

class TQGridShiftNTv2 : public TQNTv2SubGrid {
public:
    int Read(std::istream& stream, bool swap) override;
    void Reset() override;

    // Systems the file must name; empty accepts any.
    virtual std::string GetSourceSystem() const { return {}; }
    virtual std::string GetTargetSystem() const { return {}; }
    // Degrees in and out, NTv2 convention.
    virtual bool ForwardDegrees(double latitude, double longitude, double& outLatitude,
                                double& outLongitude) const;
    virtual bool InverseDegrees(double latitude, double longitude, double& outLatitude,
                                double& outLongitude) const;

    int32_t NUM_OREC = -1, NUM_SREC = -1, NUM_FILE = -1;
    std::string GS_TYPE, VERSION, SYSTEM_F, SYSTEM_T;
    double MAJOR_F = -1, MINOR_F = -1, MAJOR_T = -1, MINOR_T = -1;

protected:
    bool ShiftDegrees(bool forward, double latitude, double longitude, double& outLatitude,
                      double& outLongitude) const;
};

// NZGD49 -> NZGD2000. Takes and gives geographic degrees (south negative,
// east positive): a southern point between 32 and 49 S and 163 and 180 E
// goes through the grid; any other point, or a point the grid does not
// cover, through the seven-parameter shift.
class TQNZGD49to2000GridShiftNTv2 : public TQGridShiftNTv2 {
public:
    std::string GetSourceSystem() const override { return "NZGD49"; }
    std::string GetTargetSystem() const override { return "NZGD2000"; }
    bool ForwardDegrees(double latitude, double longitude, double& outLatitude,
                        double& outLongitude) const override;
    bool InverseDegrees(double latitude, double longitude, double& outLatitude,
                        double& outLongitude) const override;
    // Whether the grid (not the fallback) can take the point.
    bool InGridArea(double latitude, double longitude) const;

private:
    bool ShiftNZ(bool forward, double latitude, double longitude, double& outLatitude,
                 double& outLongitude) const;
};

int LoadGridFile(TQNTv2SubGrid& grid, const std::string& fileName, bool swap);
