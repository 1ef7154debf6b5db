# shellcheck shell=bash
# Reads the plot of a screenshot: where the yellow peak marker and the red target line stand, in
# hertz, calibrated by the grid's vertical lines (x 0..1000 user units = 50..200 Hz; the first
# and last full-height grey lines). Used by the window tests of both toolkits.
#
# Source it, then:
#   plot_check NAME PNG GEOMETRY MARKER_HZ TARGET_HZ
# GEOMETRY is the picture box on the screen (WIDTHxHEIGHT+X+Y). MARKER_HZ is the frequency the
# marker must stand at, or - when no marker is expected; TARGET_HZ the red line's. Prints one line
# with what it found, prefixed by NAME, and returns non-zero when either stands elsewhere: the
# marker within 1.5 Hz (a bin is 0.67 Hz wide and the readout floors it), the line within 0.6 Hz
# (a column is about 0.32 Hz at 96 dots per inch).

plot_check() {
  local name="$1" png="$2" geometry="$3" marker="$4" target="$5"
  convert "$png" -crop "$geometry" +repage txt:- |
    awk -v name="$name" -v played="$marker" -v target="$target" '
      NR > 1 {
        split($1, xy, /[,:]/); x = xy[1]
        colour = $3
        if (colour == "#FFFF00") yellow[x]++
        else if (colour == "#FF0000") red[x]++
        else if (colour == "#464646") grid[x]++
        rows = xy[2] + 1 > rows ? xy[2] + 1 : rows
      }
      function best(count,   x, b) { b = -1; for (x in count) if (b < 0 || count[x] > count[b]) b = x; return b }
      END {
        tall = rows / 2  # a line down the whole frame is lit on more than half the rows
        g0 = -1; g1 = -1
        for (x in grid) if (grid[x] > tall) { if (g0 < 0 || x + 0 < g0) g0 = x + 0; if (x + 0 > g1) g1 = x + 0 }
        if (g0 < 0 || g1 <= g0) { print name ": no grid found in the plot"; exit 1 }
        hz_per_px = 150 / (g1 - g0)
        rt = best(red)
        if (rt < 0 || red[rt] < tall) { print name ": no red target line in the plot"; exit 1 }
        line_hz = 50 + (rt - g0) * hz_per_px
        found = sprintf("grid 50..200 Hz at columns %d..%d; red target line at %.1f Hz (target %d)", g0, g1, line_hz, target)
        bad = 0
        if (line_hz < target - 0.6 || line_hz > target + 0.6) { bad = 1; found = found "; the target line is not at the target" }
        if (played != "-") {
          ym = best(yellow)
          if (ym < 0 || yellow[ym] < tall) { print name ": " found "; no yellow marker in the plot"; exit 1 }
          marker_hz = 50 + (ym - g0) * hz_per_px
          found = found sprintf("; yellow marker at %.1f Hz (played %d)", marker_hz, played)
          if (marker_hz < played - 1.5 || marker_hz > played + 1.5) { bad = 1; found = found "; the marker is not at the played frequency" }
        }
        print name ": " found
        exit bad
      }'
}
