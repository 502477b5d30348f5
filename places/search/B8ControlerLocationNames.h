#pragma once
// Names a map point after the nearest place ("Smalltown, Bigtown"): the
// places of "TMBrakon.loc" sorted into a grid of cells and searched in
// square rings of cells around the point.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class TB8ControlerLocationNames {
public:
    static constexpr uint32_t kMagic = 0x376D1EF7;
    static constexpr int kHeaderSize = 108;
    static constexpr int kPlaceSize = 16;
    static constexpr int kKinds = 8;
    static constexpr const char* kFileName = "TMBrakon.loc";

    TB8ControlerLocationNames();
    virtual ~TB8ControlerLocationNames();
    TB8ControlerLocationNames(const TB8ControlerLocationNames&) = delete;
    TB8ControlerLocationNames& operator=(const TB8ControlerLocationNames&) = delete;

    // 0 the instance or none, 1 the instance (made when there is none), 2
    // forget it; any other request raises.
    static TB8ControlerLocationNames* AccessInstance(int request);
    static TB8ControlerLocationNames* Instance() { return AccessInstance(1); }
    // Frees the instance; nothing when there is none.
    static void ReleaseInstance();

    // Loads the place file found by the file locator the first time (or
    // again with Force after a failure); whether the names are loaded.
    bool EnsureLoaded(bool force);
    // False, with everything freed, for a missing, foreign, short or
    // damaged file.
    bool LoadLocationNames(const std::string& fileName, bool buildGrid);
    // The nearest place, then ", " and the most important larger place
    // around it; empty (or "Unknown") when nothing is found.
    void NearestName(TPoint point, int32_t reach, std::string& name, bool unknownWhenEmpty) const;
    std::string NameText(int32_t offset, int32_t length) const;
    // The cell positions the last NearestName looked into: at most the
    // grid's cells, whatever the reach.
    int64_t LastVisits() const { return Visits; }

    bool IsLoaded() const { return Loaded; }
    int32_t PointCount() const { return int32_t(Places.size()); }
    int32_t CellSize() const;
    // False for a point outside the grid or without a grid.
    bool CellOf(TPoint point, int32_t& column, int32_t& row) const;
    const TRect& GetGridRect() const { return GridRect; }
    int32_t GetRows() const { return Rows; }
    int32_t GetColumns() const { return Columns; }
    int32_t Weight(int kind) const { return Weights[kind]; }
    int32_t Reach(int kind) const { return Reaches[kind]; }

    struct TPlace {
        int32_t X = 0;
        int32_t Y = 0;
        uint8_t Kind = 0;
        uint8_t NameLength = 0;
        int32_t NameOffset = 0;
    };
    const std::vector<TPlace>& GetPlaces() const { return Places; }

protected:
    static TB8ControlerLocationNames* New() { return new TB8ControlerLocationNames(); }

private:
    void FreeAll();
    void BuildGrid();

    std::vector<TPlace> Places;
    std::string Names;
    TRect GridRect{};
    int32_t Rows = 0;
    int32_t Columns = 0;
    // The places of cell c (row-major) are CellPlaces[CellStart[c] ..
    // CellStart[c + 1]), in file order; an empty CellStart means no grid.
    std::vector<int32_t> CellStart;
    std::vector<int32_t> CellPlaces;
    // Places beyond the grid rectangle; never searched.
    std::vector<int32_t> Outside;
    std::array<int32_t, kKinds> Weights{};
    std::array<int32_t, kKinds> Reaches{};
    bool Loaded = false;
    bool Tried = false;
    mutable int64_t Visits = 0;
};
