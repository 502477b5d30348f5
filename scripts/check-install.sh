#!/bin/sh
# Installs the build into a scratch prefix and checks that the data the
# installed program reads is there as real files, the same as the sources:
# GPSBabel's live-tracking style, the online map's page and its Leaflet, the
# modules, and no link that leads out of the installation.
# Usage: check-install.sh CMAKE BUILD_DIR SOURCE_DIR DATADIR
set -u
cmake=$1 build=$2 source=$3 datadir=$4
prefix=$(mktemp -d "${TMPDIR:-/tmp}/brakon-install-XXXXXX") || exit 1
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; echo "FAILED: cmake --install"; exit 1; }
rm -f "$prefix.log"
data="$prefix/$datadir/brakon"
failed=0
same() { # installed file, its source
    if [ ! -f "$1" ] || [ -L "$1" ]; then echo "missing or not a real file: ${1#$prefix/}"; failed=1
    elif ! cmp -s "$1" "$2"; then echo "differs from its source: ${1#$prefix/}"; failed=1; fi
}
same "$data/GPSBabel/bnlivetracking.style" "$source/data/GPSBabel/bnlivetracking.style"
same "$data/OnlineMap/onlinemap.html" "$source/data/OnlineMap/onlinemap.html"
same "$data/OnlineMap/onlinemap.js" "$source/data/OnlineMap/onlinemap.js"
for f in leaflet.js leaflet.css images/marker-icon.png images/layers.png; do
    same "$data/OnlineMap/leaflet/$f" "$source/data/OnlineMap/leaflet/$f"
done
# Every file the page names beside it is installed.
for ref in $(grep -o '\(src\|href\)="[^":]*"' "$source/data/OnlineMap/onlinemap.html" | sed 's/.*="\(.*\)"/\1/'); do
    [ -f "$data/OnlineMap/$ref" ] || { echo "the page's $ref is not installed"; failed=1; }
done
# The modules the program opens on first use (the browser, the data link's
# workbook), in its library folder.
for module in brakon_webengine.so brakon_workbook.so; do
    [ -n "$(find "$prefix" -path "*/brakon/$module" -type f)" ] || { echo "the module $module is not installed"; failed=1; }
done
links=$(find "$prefix" -type l)
[ -z "$links" ] || { echo "links in the installation: $links"; failed=1; }
[ $failed -eq 0 ] || exit 1
echo "the installation holds the program's data"
