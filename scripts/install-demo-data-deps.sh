#!/usr/bin/env bash
# Installs what `make demo-data` needs to export the demo map's sources:
# GMT with its high-resolution GSHHG shorelines and rivers, and the GeoNames
# city table compiled into libgeonames (read through Python's ctypes).
# Only this target needs them; `make run` and `make test` use the committed
# exports under data/src.
set -euo pipefail

PACKAGES=(
  gmt gmt-gshhg-high   # shorelines, lakes and rivers (GSHHG, LGPL-3+)
  libgeonames0         # towns and cities with positions (GeoNames, CC BY 4.0)
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The tide ports are predicted by npm packages. A NodeSource nodejs brings
# its own npm and conflicts with Debian's npm package: look for the command.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
