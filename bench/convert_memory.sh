#!/usr/bin/env bash
# Peak memory and time of roamtrace-convert on a generated 10,000,000-line track log (1.45 GB)
# to GPX, CSV and KML, measured with /usr/bin/time -v. GPX and CSV stream point by point and
# KML reads its input twice, so the peak must stay within 64 MB whatever the input's size.
# Given a second converter (an earlier build), it runs the same conversions with it, for the
# times to compare.
# Usage: bench/convert_memory.sh [roamtrace-convert [earlier-roamtrace-convert [lines]]]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/tools/roamtrace-convert/roamtrace-convert}
earlier=${2:-}
lines=${3:-10000000}
limit_kb=$((64 * 1024))
[ -x "$tool" ] || { echo "no roamtrace-convert at $tool (give its path)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Track lines as the tracer writes them (145 bytes); a new recording every 100,000 lines.
perl -e '
  my $n = shift;
  for my $i (0 .. $n - 1) {
    my $r = $i % 100000; my $t = $i % 86400; my $hms = int($t / 3600) * 10000 + int($t / 60) % 60 * 100 + $t % 60;
    printf(" %09.6f, %010.6f, %07.1f, 31U, %09.2f, %010.2f, %06d, %010.3f, %05.1f, %05.1f, %05.1f, %05.1f, %010.1f, %07.1f, %07.1f, %05d\n",
      45 + $r * 1e-6, 6 + $r * 1e-6, 100 + $i % 500, 448251.59, 5411910.45, 140305, $hms,
      ($i % 1200) / 10, 45, 12, 45, $r * 1.5, $r % 1000, $r % 700, $r < 99999 ? $r : 99999);
  }' "$lines" > "$work/in.txt"

# "wall_seconds peak_kB cpu_seconds" of a command (CPU: user + sys, fair on a loaded machine).
measure() {
  /usr/bin/time -v "$@" 2>"$work/time.txt" >/dev/null || { cat "$work/time.txt" >&2; return 1; }
  local wall rss cpu
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  cpu=$(awk -F': ' '/User time \(seconds\)|System time \(seconds\)/ { s += $2 } END { printf "%.2f", s }' "$work/time.txt")
  echo "$wall $rss $cpu"
}

printf 'input: %d lines, %d MB\n' "$lines" $(( $(stat -c %s "$work/in.txt") / 1048576 ))
failed=0
for format in gpx csv kml; do
  read -r s kb cpu < <(measure "$tool" --force "$work/in.txt" "$work/out.$format")
  size=$(( $(stat -c %s "$work/out.$format") / 1048576 ))
  rm -f "$work/out.$format"
  verdict=ok
  [ "$kb" -le "$limit_kb" ] || { verdict="OVER ${limit_kb} kB"; failed=1; }
  printf '%-4s roamtrace-convert: %7.2f s wall, %7.2f s CPU, %8d kB peak, %5d MB written  %s\n' \
    "$format" "$s" "$cpu" "$kb" "$size" "$verdict"
  if [ -n "$earlier" ]; then
    read -r s kb cpu < <(measure "$earlier" --force "$work/in.txt" "$work/out.$format")
    rm -f "$work/out.$format"
    printf '%-4s earlier build:     %7.2f s wall, %7.2f s CPU, %8d kB peak\n' "$format" "$s" "$cpu" "$kb"
  fi
done
exit "$failed"
