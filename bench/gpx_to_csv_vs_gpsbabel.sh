#!/usr/bin/env bash
# GPX 1.1 to CSV: roamtrace-convert against gpsbabel's unicsv, in one run, on a generated 15 MB
# file of 150,000 track points (elevation and time each). Targets: ours at least 10 times
# faster in CPU time, and under 20 MB peak memory. Build it in Release for the figure.
# Usage: bench/gpx_to_csv_vs_gpsbabel.sh [path/to/roamtrace-convert]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build-rel/tools/roamtrace-convert/roamtrace-convert}
[ -x "$tool" ] || { echo "no roamtrace-convert at $tool (give its path)" >&2; exit 2; }
command -v gpsbabel >/dev/null || { echo "gpsbabel is missing (scripts/setup)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

perl -e '
  print qq{<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="bench" xmlns="http://www.topografix.com/GPX/1/1">\n<trk><name>Long walk</name>\n<trkseg>\n};
  for my $i (0 .. 149999) {
    my $t = $i; my $d = 1 + int($t / 86400); $t %= 86400;
    printf(qq{<trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele><time>2023-07-%02dT%02d:%02d:%02dZ</time></trkpt>\n},
      45 + ($i % 100000) * 1e-5, 7 + ($i % 100000) * 1e-5, 1000 + 300 * sin($i / 5000), $d, $t / 3600, ($t / 60) % 60, $t % 60);
  }
  print "</trkseg>\n</trk>\n</gpx>\n";' > "$work/in.gpx"

# Runs a command under /usr/bin/time -v; prints "wall_seconds peak_kB cpu_seconds" (CPU: user +
# sys, the fair measure on a loaded machine).
measure() {
  /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null || { cat "$work/time.txt" >&2; return 1; }
  local wall rss cpu
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  cpu=$(awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { s += $2 } END { printf "%.2f", s }' "$work/time.txt")
  echo "$wall $rss $cpu"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "inf" }'; }

printf 'GPX input: %.1f MB, %d points\n' "$(awk -v b="$(stat -c %s "$work/in.gpx")" 'BEGIN { print b / 1048576 }')" \
  "$(grep -c '<trkpt' "$work/in.gpx")"

# The best of three runs each, so that a moment of load on the machine does not decide.
best() {
  local best_line="" line
  for _ in 1 2 3; do
    line=$(measure "$@")
    if [ -z "$best_line" ] || awk -v a="${line##* }" -v b="${best_line##* }" 'BEGIN { exit !(a < b) }'; then
      best_line=$line
    fi
  done
  echo "$best_line"
}
read -r ours_s ours_kb ours_cpu < <(best "$tool" --force "$work/in.gpx" "$work/ours.csv")
# -t: gpsbabel passes tracks on only when asked.
read -r babel_s babel_kb babel_cpu < <(best gpsbabel -t -i gpx -f "$work/in.gpx" -o unicsv -F "$work/babel.csv")
[ "$(wc -l <"$work/babel.csv")" -gt 150000 ] || { echo "gpsbabel wrote no track points" >&2; exit 1; }
echo "GPX -> CSV  roamtrace-convert: ${ours_s} s wall, ${ours_cpu} s CPU, ${ours_kb} kB peak"
echo "GPX -> CSV  gpsbabel:          ${babel_s} s wall, ${babel_cpu} s CPU, ${babel_kb} kB peak"
echo "GPX -> CSV  speed ratio (gpsbabel / ours): $(ratio "$babel_cpu" "$ours_cpu")x CPU (target >= 10x)," \
     "$(ratio "$babel_s" "$ours_s")x wall"
echo "GPX -> CSV  peak memory: $((ours_kb / 1024)) MB (target < 20 MB)"
