#!/bin/sh
# Draws the program's pictures with ImageMagick and the Liberation fonts:
#   assets/icon.png    32 x 21, 24-bit: window icon (a spectrum trace with its peak marker)
#   assets/donate.png  62 x 31: the donation button's face
#   assets/banner.png 556 x 116: program name and distribution notice
# Usage: scripts/make-pictures.sh   (from anywhere; writes into the repository's assets/)
set -eu
cd "$(dirname "$0")/../assets"

# No time stamps or other metadata, so redrawing gives the same files.
OUT_OPTS="-strip -define png:exclude-chunks=date,time"

# Icon: black plot, grey grid, green trace with a peak, yellow marker, red target line.
convert -size 32x21 xc:black \
  -stroke '#464646' -strokewidth 1 \
  -draw 'line 0,5 31,5' -draw 'line 0,10 31,10' -draw 'line 0,15 31,15' \
  -draw 'line 8,0 8,20' -draw 'line 16,0 16,20' -draw 'line 24,0 24,20' \
  -stroke '#FF0000' -draw 'line 20,0 20,20' \
  -stroke '#FFFF00' -draw 'line 13,0 13,20' \
  -fill none -stroke '#10FF10' \
  -draw 'polyline 0,18 3,17 6,16 8,17 10,14 12,6 13,2 14,6 16,14 18,16 21,15 24,17 27,16 31,18' \
  $OUT_OPTS PNG24:icon.png

# Donation button: a rounded yellow face with a darker rim on the red window background.
convert -size 62x31 xc:'#FF0000' \
  -fill '#FFC439' -stroke '#C8921E' -strokewidth 1 -draw 'roundrectangle 1,1 60,29 12,12' \
  -stroke none -fill '#FFE08A' -draw 'roundrectangle 5,3 56,9 4,4' \
  -font Liberation-Sans-Bold -pointsize 13 -fill '#1B2A5C' -gravity center \
  -annotate +0+1 'Donate' \
  $OUT_OPTS PNG24:donate.png

# Banner: name, what it does, and the distribution notice.
convert -size 556x116 gradient:'#1B2A5C'-'#0B1026' \
  -fill '#10FF10' -stroke none -draw 'rectangle 0,0 555,3' \
  -font Liberation-Sans-Bold -pointsize 40 -fill '#FFFFFF' -gravity northwest \
  -annotate +16+10 'Quorvel' \
  -font Liberation-Sans-Narrow -pointsize 15 -fill '#FFC439' \
  -annotate +200+26 'Timing-belt tension by ear, measured.' \
  -font Liberation-Sans -pointsize 13 -fill '#E0E0E0' \
  -annotate +16+66 'Quorvel — free software for measuring timing-belt tension.' \
  -annotate +16+86 'Distributed without warranty; share it freely.' \
  $OUT_OPTS PNG24:banner.png

identify icon.png donate.png banner.png
