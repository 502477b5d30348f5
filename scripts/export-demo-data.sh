#!/usr/bin/env bash
# Exports the sources of the demo map into data/src (plain text, committed):
#   shore.txt   GSHHG shorelines at high resolution, one segment per bin piece,
#               the header naming its level (1 land, 2 lake, 3 island in a lake)
#   rivers.txt  GSHHG rivers at high resolution
#   towns.txt   New Zealand's towns and cities from the GeoNames table that
#               libgeonames carries: name <TAB> latitude <TAB> longitude <TAB> population
# The region holds the North, South and Stewart Islands, the Chathams and the
# small islands near them (longitudes past 180 are written as 180..185).
set -euo pipefail
out="${1:-data/src}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
region="-R165/185/-47.6/-33.9"
# GMT leaves its history file in the working folder: give it a scratch one.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" &&
  gmt coast $region -Dh -W -M --FORMAT_FLOAT_OUT=%.5f > "$out/shore.txt" &&
  gmt coast $region -Dh -Ia -M --FORMAT_FLOAT_OUT=%.5f > "$out/rivers.txt")
python3 - "$out/towns.txt" <<'PY'
import ctypes, sys
g = ctypes.CDLL("libgeonames.so.0")
g.geonames_get_n_cities.restype = ctypes.c_uint
g.geonames_get_city.restype = ctypes.c_void_p
g.geonames_get_city.argtypes = [ctypes.c_uint]
for f in ("name", "country_code"):
    fn = getattr(g, "geonames_city_get_" + f)
    fn.restype, fn.argtypes = ctypes.c_char_p, [ctypes.c_void_p]
for f in ("latitude", "longitude"):
    fn = getattr(g, "geonames_city_get_" + f)
    fn.restype, fn.argtypes = ctypes.c_double, [ctypes.c_void_p]
g.geonames_city_get_population.restype = ctypes.c_uint
g.geonames_city_get_population.argtypes = [ctypes.c_void_p]
g.geonames_city_free.argtypes = [ctypes.c_void_p]
rows = []
for i in range(g.geonames_get_n_cities()):
    c = g.geonames_get_city(i)
    if g.geonames_city_get_country_code(c) == b"NZ":
        rows.append((g.geonames_city_get_name(c).decode("utf-8"),
                     g.geonames_city_get_latitude(c), g.geonames_city_get_longitude(c),
                     g.geonames_city_get_population(c)))
    g.geonames_city_free(c)
rows.sort(key=lambda r: (-r[3], r[0]))
with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as f:
    for name, lat, lon, pop in rows:
        f.write(f"{name}\t{lat:.5f}\t{lon:.5f}\t{pop}\n")
PY
echo "Exported to $out: $(wc -l < "$out/shore.txt") shoreline lines, $(wc -l < "$out/rivers.txt") river lines, $(wc -l < "$out/towns.txt") towns"
