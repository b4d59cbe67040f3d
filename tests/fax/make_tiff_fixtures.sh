#!/usr/bin/env bash
# Makes the TIFF reading fixtures with ImageMagick and tiffcp into the folder $1:
# 1-bit pages (none, G3, G4; min-is-black and min-is-white), gray 8 and 16 bit, 4- and
# 8-bit palette, RGB, RGBA, JPEG, tiled, big-endian and LZW, each 97 x 61 pixels.
set -euo pipefail
out=$1
im=convert-im6.q16
command -v "$im" >/dev/null 2>&1 || im=convert
cd "$out"
size=(-size 97x61)
"$im" "${size[@]}" pattern:checkerboard -monochrome -depth 1 -compress none bw_none_minblack.tif
"$im" "${size[@]}" pattern:checkerboard -monochrome -depth 1 -define quantum:polarity=min-is-white \
  -compress none bw_none_minwhite.tif
tiffcp -c g3 bw_none_minblack.tif bw_g3_minblack.tif
tiffcp -c g3 bw_none_minwhite.tif bw_g3_minwhite.tif
tiffcp -c g4 bw_none_minblack.tif bw_g4_minblack.tif
tiffcp -c g4 bw_none_minwhite.tif bw_g4_minwhite.tif
"$im" "${size[@]}" gradient:white-black -colorspace Gray -depth 8 -compress none gray8.tif
"$im" "${size[@]}" gradient:white-black -colorspace Gray -depth 16 -compress none gray16.tif
"$im" "${size[@]}" gradient:red-blue -colors 16 -type Palette -compress none palette4.tif
"$im" "${size[@]}" gradient:red-blue -colors 200 -type Palette -depth 8 -compress none palette8.tif
"$im" "${size[@]}" gradient:red-blue -depth 8 -compress none rgb.tif
"$im" "${size[@]}" gradient:red-blue \( "${size[@]}" gradient:white-black \) -alpha off \
  -compose CopyOpacity -composite -depth 8 -compress none rgba.tif
tiffcp -c jpeg -r 16 rgb.tif jpeg.tif
tiffcp -t -w 16 -l 16 rgb.tif tiled.tif
tiffcp -B rgba.tif bigendian.tif
tiffcp -c lzw gray8.tif gray8_lzw.tif
# Three pages, the middle one with a description.
cp gray8.tif described.tif
tiffset -s 270 "abc" described.tif
tiffcp rgb.tif described.tif bw_g4_minwhite.tif three_pages.tif
