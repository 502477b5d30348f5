#!/bin/sh
# Draws the map's own overlay pictures into data/ with ImageMagick: the four
# zoom-control images (plus, minus, slider thumb and track, with alpha) and
# the trip-marker sheet "BrakonRouteImages.bmp" (three 12 x 24 cells on
# magenta: start green, intermediate yellow, end red). The committed files
# are what this makes; run it again only to change them.
set -e
cd "$(dirname "$0")/../data"
button() { # name, sign drawing
  convert -size 24x24 xc:none -fill '#FFFFFFE6' -stroke '#505050' -strokewidth 1 \
    -draw 'roundrectangle 0.5,0.5 22.5,22.5 4,4' -stroke none -fill '#303030' -draw "$2" \
    -depth 8 -define png:color-type=6 "$1"
}
button BrakonMapZoomInImage.png 'rectangle 6,10 17,13 rectangle 10,6 13,17'
button BrakonMapZoomOutImage.png 'rectangle 6,10 17,13'
convert -size 24x120 xc:none -fill '#FFFFFF99' -stroke '#606060' -draw 'rectangle 9.5,0.5 13.5,119.5' \
  -stroke '#606060' -draw 'line 7,6 16,6 line 7,30 16,30 line 7,59 16,59 line 7,89 16,89 line 7,113 16,113' \
  -depth 8 -define png:color-type=6 BrakonMapZoomSlideImage.png
convert -size 20x8 xc:none -fill '#3A6EA5' -stroke '#1E3C5A' -draw 'roundrectangle 0.5,0.5 18.5,6.5 2,2' \
  -depth 8 -define png:color-type=6 BrakonMapZoomSliderImage.png
convert -size 36x24 xc:magenta +antialias -stroke black -strokewidth 1 \
  -fill '#20C020' -draw 'circle 6,7 6,2' -draw 'line 6,12 6,23' \
  -fill '#F0E020' -draw 'circle 18,7 18,2' -draw 'line 18,12 18,23' \
  -fill '#E02020' -draw 'circle 30,7 30,2' -draw 'line 30,12 30,23' \
  -type TrueColor BMP3:BrakonRouteImages.bmp
