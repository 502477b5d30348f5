/*
 * Turns the list of towns into the bytes of two search files. DemoPlaces projects the towns and
 * converts their names, and both builders start from its result, so the place file and the name
 * table agree on names, positions and order. A town that cannot be projected raises EQSError, and
 * neither file is built.
 */
#include "tools/demodata/DemoSearchFiles.h"

#include <algorithm>

#include "foundation/base/QSError.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "places/search/tests/support/SearchFileBuilders.h"
#include "places/tables/tests/support/QdbBuilder.h"
#include "platform/core/CodePage.h"

namespace {

// Lower kinds are larger places; kind 1 is a major place.
int KindOf(int64_t population)
{
    // Descending, so the first bound reached decides: 150000 misses 300000 but reaches 100000 and
    // gives kind 2.
    const int64_t bounds[] = {300000, 100000, 50000, 20000, 10000, 5000};
    for (int k = 0; k < 6; ++k)
        if (population >= bounds[k]) return k + 1;
    return 7;
}

constexpr int32_t kCell = 100000;  // 10 km
constexpr int32_t kMargin = 1000000; // 100 km

} // namespace

std::vector<TDemoPlace> DemoPlaces(const std::vector<TTown>& towns)
{
    std::vector<TDemoPlace> places;
    for (const TTown& t : towns) {
        double e = 0, n = 0;
        TDemoPlace p;
        if (!LatLongToTM(t.Latitude, t.Longitude, e, n) || !MetresToDecimetres(e, p.X) ||
            !MetresToDecimetres(n, p.Y))
            throw EQSError("A town the grid cannot hold: " + t.Name);
        p.Name = platform::Utf8ToCp1252(t.Name);
        p.Kind = KindOf(t.Population);
        places.push_back(p);
    }
    return places;
}

std::string BuildLocationFile(const std::vector<TTown>& towns)
{
    const std::vector<TDemoPlace> places = DemoPlaces(towns);
    searchfiles::LocFile file;
    if (places.empty()) return file.Bytes();
    int32_t left = places[0].X, right = places[0].X, bottom = places[0].Y, top = places[0].Y;
    for (const TDemoPlace& p : places) {
        left = std::min(left, p.X);
        right = std::max(right, p.X);
        bottom = std::min(bottom, p.Y);
        top = std::max(top, p.Y);
    }
    // The corner is rounded down to a whole cell and must be known before the columns and rows are
    // counted. For a single town at X 17486000, Left is 16400000, Columns (18486000 - 16400000) /
    // 100000 + 1 = 21 and Right 18500000. The extra cell keeps the far margin inside the grid.
    file.Left = (left - kMargin) / kCell * kCell;
    file.Bottom = (bottom - kMargin) / kCell * kCell;
    file.Columns = (right + kMargin - file.Left) / kCell + 1;
    file.Rows = (top + kMargin - file.Bottom) / kCell + 1;
    file.Right = file.Left + file.Columns * kCell;
    file.Top = file.Bottom + file.Rows * kCell;
    for (const TDemoPlace& p : places) file.Places.push_back({p.X, p.Y, p.Kind, p.Name});
    return file.Bytes();
}

std::string BuildNamesTable(const std::vector<TTown>& towns)
{
    qdbtest::Table table;
    table.Version = 1;
    table.Fields = {qdbtest::Field("NAME", 3, true), qdbtest::Field("CNAME", 3, true),
                    qdbtest::Field("LOCATION", 10)};
    // The cells follow the order of Fields above; a change to one needs the same change to the
    // other.
    for (const TDemoPlace& p : DemoPlaces(towns))
        table.Records.push_back({qdbtest::Cell::T(p.Name), qdbtest::Cell::T(searchfiles::IndexKey(p.Name)),
                                 qdbtest::Cell::P(p.X, p.Y)});
    return qdbtest::BuildQdb(table);
}
