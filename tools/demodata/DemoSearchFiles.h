#pragma once
// The demo map's search files: the place file "TMBrakon.loc" (the towns,
// their kinds by population) and, with the name table, the towns' names.
#include <string>
#include <vector>

#include "tools/demodata/DemoGeometry.h"

// The towns in NZTM decimetres, names in Windows-1252.
struct TDemoPlace {
    std::string Name;
    int32_t X = 0, Y = 0;
    int Kind = 7;
};
std::vector<TDemoPlace> DemoPlaces(const std::vector<TTown>& towns);
// The place file's bytes: a grid of 10 km cells over the towns, with
// 100 km to spare on every side.
std::string BuildLocationFile(const std::vector<TTown>& towns);
// The place-name table "TMBrakonNames.qdb": "NAME", its upper-case form
// "CNAME" (both indexed) and "LOCATION" in NZTM decimetres.
std::string BuildNamesTable(const std::vector<TTown>& towns);
