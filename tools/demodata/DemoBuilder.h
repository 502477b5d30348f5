#pragma once
// The builder of the demo map: reads the exported sources (data/src),
// converts them to a rendering projection's grid through our projection
// code and writes that projection's compiled container, one member per
// layer and area (see B8DemoCatalogue.h), each a data set read by cell:
// a coarse root for the whole country and two finer levels of cells.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/demodata/DemoGeometry.h"

struct TDemoSources {
    std::vector<TGeoSegment> Shore;  // shorelines, "Level 1" land, "Level 2" lakes
    std::vector<TGeoSegment> Rivers;
    std::vector<TTown> Towns;
};

// shore.txt, rivers.txt and towns.txt of the folder; raises EQSError naming
// a file that is missing or a line that cannot be read.
TDemoSources ReadDemoSources(const std::string& folder);

struct TDemoMemberInfo {
    std::string Name;
    size_t Bytes = 0;
    int DataSets = 0;   // the root and its cells
    int64_t Objects = 0; // over all levels
};

struct TDemoReport {
    int DroppedPieces = 0; // shoreline pieces that closed no ring
    std::vector<TDemoMemberInfo> Members;
};

// The container of one rendering projection (mpNZTM or mpEPSG3857): its
// bytes, deterministic for the same sources.
std::vector<uint8_t> BuildDemoContainer(const TDemoSources& sources, int projection, TDemoReport& report);

// Towns shown at a level of the data sets: 0 the whole country, 1 regions,
// 2 districts. A town is left out when a more populous one lies nearer than
// the level's spacing, or, at the coarser levels, when it is small.
std::vector<const TTown*> SelectTowns(const std::vector<TTown>& towns, int level);
