#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed once, only when something must be installed.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build ccache g++ make pkg-config
  clang libclang-rt-14-dev lld  # the sanitizer build of `make test`, and the fuzz targets
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev  # the title-search bench compares with sqlite3 on the same records
  libshp-dev  # the shapefile read bench compares with shapelib reading the same records
  # libraries
  zlib1g-dev libbz2-dev libjpeg62-turbo-dev libexpat1-dev
  libcurl4-openssl-dev qt6-base-dev
  qtkeychain-qt6-dev  # QtKeychain: the proxy password in the desktop's secret service
  fonts-liberation2
  # Clipper 6.4.2: the even-odd interior of user polygons with holes, cut into triangle strips by our own trapezoid sweep
  libpolyclipping-dev
  libgeographiclib-dev  # GeographicLib: the ruler's ground length (geodesics) in the Web Mercator map
  # reference tools that tests check our output against
  proj-bin proj-data libproj-dev bzip2 lighttpd gdal-bin
  libxml2-utils  # xmllint checks the items' XML export
  libxml2-dev  # the formulas' FILTERXML reads its XML through libxml2
  tango-icon-theme  # the pictures the user-interface image strips are composed from (tools/guiimages)
  geographiclib-tools  # RhumbSolve checks the rhumb-line distance and bearing, Planimeter the ruler's ground area
  libjpeg-turbo-progs  # djpeg checks our scaled and grey JPEG decoding byte for byte
  imagemagick  # compare checks drawn aerial images against the resized source picture
  gmt  # mgd77magref checks the magnetic field synthesis with the full IGRF-13 model
  xvfb libx11-dev  # the program's window is started, shot and closed under Xvfb
  dbus-daemon gnome-keyring libsecret-1-0  # a private secret service the proxy-password store is tested against
  xdotool  # drives the program's window under Xvfb (drags, wheel notches)
  pngcheck imagemagick  # check the zoom-control PNGs and the route-marker BMP shipped in data/
  gpsbabel  # the GPS receivers and foreign GPS formats are reached through it; it also judges our GPX
  poppler-utils  # pdftotext reads back printed pages and property reports
  tzdata  # New Zealand's daylight-saving rules, read from the zoneinfo file
  ffmpeg  # ffprobe and ffmpeg judge the AVI movies the animation writes
  qt6-webengine-dev qt6-webchannel-dev libjs-leaflet  # the online map page: a browser view, its page bridge, the map library it uses
  nodejs  # node --check judges the statements sent to the online map page
  qt6-image-formats-plugins  # TIFF aerial photos for the image builder
  netpbm  # ppmtopcx makes the PCX photos the image builder is tested on
  libssl-dev openssl lighttpd-mod-openssl libzip-dev  # updates: signatures and hashes, test keys and a TLS test server, package archives
  liborcus-dev  # the data-link workbook: reads .xlsx, .ods and .csv into our model
  libixion-dev  # the formula bench's baseline only (bench/): the workbook computes its formulas itself
  libeigen3-dev  # matrices of the formula functions (MINVERSE, LINEST)
  libboost-dev  # for the formula bench only: libixion's headers include Boost's (libixion-dev does not pull it in)
  libxlsxwriter-dev libfreexl-dev  # writes the workbook as .xlsx (also the .dlw save); reads legacy .xls values
  python3-openpyxl python3-xlwt gnumeric liborcus-bin  # judges and fixture makers for the workbook files; orcus-xlsx is the bench's baseline
  x11-utils  # xprop reads the main window's caption; xwininfo checks that a second start brings the first one's window back
)

# One dpkg-query for the whole list: asking once per package reads the
# status database each time (several seconds on every `make run`).
# dpkg-query exits non-zero when it knows a name not at all; such a name
# simply has no line and counts as missing.
declare -A installed=()
while IFS=$'\t' read -r name status; do
  [ "$status" = "install ok installed" ] && installed["$name"]=1
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)

missing=()
for p in "${PACKAGES[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    case " ${missing[*]} " in *" $p "*) ;; *) missing+=("$p") ;; esac
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
