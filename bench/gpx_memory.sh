#!/usr/bin/env bash
# Peak memory and time of roamtrace-convert on a generated GPX 1.1 file of about 100 MB (about
# 700,000 track points with elevation, time and a Garmin extension each), to CSV, GPX and KML,
# and of --stats on it, measured with /usr/bin/time -v. The GPX reader streams, so the peak must
# stay within 64 MB whatever the input's size.
# Usage: bench/gpx_memory.sh [roamtrace-convert [megabytes]]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/tools/roamtrace-convert/roamtrace-convert}
megabytes=${2:-100}
limit_kb=$((64 * 1024))
[ -x "$tool" ] || { echo "no roamtrace-convert at $tool (give its path)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

perl -e '
  my $bytes = shift() * 1048576;
  print qq{<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="bench" xmlns="http://www.topografix.com/GPX/1/1" xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v1">\n<trk><name>Long walk</name>\n<trkseg>\n};
  my ($i, $written) = (0, 300);
  while ($written < $bytes) {
    if ($i > 0 && $i % 100000 == 0) { print "</trkseg>\n<trkseg>\n"; }
    my $t = $i; my $d = 1 + int($t / 86400); $t %= 86400;
    my $s = sprintf(qq{<trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele><time>2023-07-%02dT%02d:%02d:%02dZ</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:hr>%d</gpxtpx:hr></gpxtpx:TrackPointExtension></extensions></trkpt>\n},
      45 + ($i % 100000) * 1e-5, 7 + ($i % 100000) * 1e-5, 1000 + 300 * sin($i / 5000), $d, $t / 3600, ($t / 60) % 60, $t % 60, 100 + $i % 60);
    print $s; $written += length($s); $i++;
  }
  print "</trkseg>\n</trk>\n</gpx>\n";' "$megabytes" > "$work/in.gpx"

measure() {
  /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null || { cat "$work/time.txt" >&2; return 1; }
  local wall rss cpu
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  cpu=$(awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { s += $2 } END { printf "%.2f", s }' "$work/time.txt")
  echo "$wall $rss $cpu"
}

printf 'input: %d MB, %d points\n' $(( $(stat -c %s "$work/in.gpx") / 1048576 )) "$(grep -c '<trkpt' "$work/in.gpx")"
failed=0
for run in "out.csv" "out.gpx" "out.kml" "--stats"; do
  if [ "$run" = "--stats" ]; then
    set -- "$tool" --stats "$work/in.gpx"
  else
    set -- "$tool" --force "$work/in.gpx" "$work/$run"
  fi
  read -r wall rss cpu < <(measure "$@")
  verdict=ok
  [ "$rss" -le "$limit_kb" ] || { verdict="OVER ${limit_kb} kB"; failed=1; }
  printf '%-8s %6.2f s wall %6.2f s cpu %7d kB peak  %s\n' "$run" "$wall" "$cpu" "$rss" "$verdict"
  rm -f "$work"/out.*
done
exit $failed
