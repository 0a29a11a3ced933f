#!/usr/bin/env bash
# roamtrace-convert against gpsbabel, in one run:
#  1. a generated 50 MB NMEA log to GPX, by both tools (target: ours at least 20 times faster);
#  2. a generated 1,000,000-point track log to KML coloured by speed; its peak memory is compared
#     with that of the same log to CSV, both streamed point by point (target: KML within 1.5
#     times).
# Usage: bench/convert_vs_gpsbabel.sh [path/to/roamtrace-convert]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/tools/roamtrace-convert/roamtrace-convert}
[ -x "$tool" ] || { echo "no roamtrace-convert at $tool (give its path)" >&2; exit 2; }
command -v gpsbabel >/dev/null || { echo "gpsbabel is missing (scripts/setup)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1 Hz fixes moving north-east, with GGA, RMC and three GSV per second as receivers send them.
perl -e '
  use strict; my $target = 50 * 1024 * 1024; my $size = 0; my $t = 0;
  sub line { my $b = shift; my $c = 0; $c ^= $_ for unpack("C*", $b); my $l = sprintf("\$%s*%02X\r\n", $b, $c); $size += length $l; print $l; }
  while ($size < $target) {
    my ($h, $m, $s) = (int($t / 3600) % 24, int($t / 60) % 60, $t % 60);
    my $day = 1 + int($t / 86400) % 28; my $hms = sprintf("%02d%02d%02d.00", $h, $m, $s);
    my $lat = 4851.48 + ($t % 100000) * 0.0003; my $lon = 217.67 + ($t % 100000) * 0.0004;
    line(sprintf("GPGGA,%s,%09.4f,N,%010.4f,E,1,08,0.9,%.1f,M,47.0,M,,", $hms, $lat, $lon, 35 + ($t % 50)));
    line(sprintf("GPRMC,%s,A,%09.4f,N,%010.4f,E,%.1f,45.0,%02d0308,,,A", $hms, $lat, $lon, 5 + ($t % 20), $day));
    line("GPGSV,3,$_,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45") for 1 .. 3;
    $t++;
  }' > "$work/in.nmea"

# Track lines as the tracer writes them (145 bytes), durations running from 0.
perl -e '
  for my $i (0 .. 999999) {
    my $t = $i % 86400; my $hms = int($t / 3600) * 10000 + int($t / 60) % 60 * 100 + $t % 60;
    printf(" %09.6f, %010.6f, %07.1f, 31U, %09.2f, %010.2f, %06d, %010.3f, %05.1f, %05.1f, %05.1f, %05.1f, %010.1f, %07.1f, %07.1f, %05d\n",
      45 + $i * 1e-6, 6 + $i * 1e-6, 100 + $i % 500, 448251.59, 5411910.45, 140305, $hms,
      ($i % 1200) / 10, 45, 12, 45, $i * 1.5, $i % 1000, $i % 700, $i < 99999 ? $i : 99999);
  }' > "$work/in.txt"

# Runs a command under /usr/bin/time -v; prints "wall_seconds peak_kB cpu_seconds" (CPU: user +
# sys, the fair measure on a loaded machine).
measure() {
  /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null
  local wall rss cpu
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  cpu=$(awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { s += $2 } END { printf "%.2f", s }' "$work/time.txt")
  echo "$wall $rss $cpu"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "inf" }'; }

printf 'NMEA input: %d MB, track log: %d MB (1,000,000 points)\n' \
  $(( $(stat -c %s "$work/in.nmea") / 1048576 )) $(( $(stat -c %s "$work/in.txt") / 1048576 ))

read -r ours_s ours_kb ours_cpu < <(measure "$tool" --force "$work/in.nmea" "$work/ours.gpx")
read -r babel_s babel_kb babel_cpu < <(measure gpsbabel -i nmea -f "$work/in.nmea" -o gpx -F "$work/babel.gpx")
echo "NMEA -> GPX  roamtrace-convert: ${ours_s} s wall, ${ours_cpu} s CPU, ${ours_kb} kB peak"
echo "NMEA -> GPX  gpsbabel:          ${babel_s} s wall, ${babel_cpu} s CPU, ${babel_kb} kB peak"
echo "NMEA -> GPX  speed ratio (gpsbabel / ours): $(ratio "$babel_s" "$ours_s")x wall, $(ratio "$babel_cpu" "$ours_cpu")x CPU (target >= 20x)"

read -r kml_s kml_kb _ < <(measure "$tool" --force --color speed "$work/in.txt" "$work/out.kml")
read -r csv_s csv_kb _ < <(measure "$tool" --force "$work/in.txt" "$work/out.csv")
echo "log -> KML (speed): ${kml_s} s, ${kml_kb} kB peak, $(( $(stat -c %s "$work/out.kml") / 1048576 )) MB written"
echo "log -> CSV (baseline): ${csv_s} s, ${csv_kb} kB peak"
echo "KML peak memory / CSV baseline: $(ratio "$kml_kb" "$csv_kb")x (target <= 1.5x)"
