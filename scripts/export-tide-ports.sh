#!/usr/bin/env bash
# Predicts the high and low waters of New Zealand's tide stations for this
# year and the next from the npm packages @neaps/tide-database (harmonic
# constituents) and @neaps/tide-predictor, into a text file for
# brakon_tideports. Run by `make demo-data`, never by the tests.
#   scripts/export-tide-ports.sh <out file> [first year] [station names, comma separated]
set -euo pipefail
out="$(realpath -m "$1")"
year="${2:-$(date -u +%Y)}"
only="${3:-}"
here="$(cd "$(dirname "$0")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$here/tools/tideports/predict.mjs" "$scratch/"
(cd "$scratch" && npm install --silent --no-audit --no-fund @neaps/tide-database@0.10.20260924 @neaps/tide-predictor@0.11.0 >/dev/null)
(cd "$scratch" && node predict.mjs "$year" 2 "$out" $only)
