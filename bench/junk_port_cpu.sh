#!/usr/bin/env bash
# CPU time of roamtrace-logger reading a port that sends only junk as fast as it is read
# (/dev/zero, /dev/urandom) for a number of seconds, ended by SIGINT as Ctrl-C ends it. A
# receiver's reading thread must not spin on junk: the CPU time must stay a small fraction of
# the wall time (the limit: 5 %). Given a second logger (an earlier build), it measures that
# one too, for the figures to compare.
# Usage: bench/junk_port_cpu.sh [roamtrace-logger [earlier-roamtrace-logger [seconds]]]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/tools/roamtrace-logger/roamtrace-logger}
earlier=${2:-}
seconds=${3:-10}
limit_percent=5
[ -x "$tool" ] || { echo "no roamtrace-logger at $tool (give its path)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "cpu_seconds" (user + sys) of one run of logger on port for the given seconds.
measure() {
  local logger=$1 port=$2
  ROAMTRACE_HOME="$work/home" /usr/bin/time -f '%U %S' -o "$work/time.txt" \
    timeout -s INT "$seconds" "$logger" --port "$port" --log "$work/log.txt" >/dev/null 2>"$work/err.txt" || true
  tail -n 1 "$work/time.txt" | awk '{ printf "%.2f", $1 + $2 }' # after "Command exited with ..."
}

failed=0
for port in /dev/zero /dev/urandom; do
  cpu=$(measure "$tool" "$port")
  percent=$(awk -v c="$cpu" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * c / s }')
  verdict=ok
  awk -v p="$percent" -v l="$limit_percent" 'BEGIN { exit !(p <= l) }' || { verdict="OVER ${limit_percent} %"; failed=1; }
  printf '%-12s roamtrace-logger: %6.2f s CPU in %d s (%5.1f %%)  %s\n' "$port" "$cpu" "$seconds" "$percent" "$verdict"
  if [ -n "$earlier" ]; then
    cpu=$(measure "$earlier" "$port")
    percent=$(awk -v c="$cpu" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * c / s }')
    printf '%-12s earlier:          %6.2f s CPU in %d s (%5.1f %%)\n' "$port" "$cpu" "$seconds" "$percent"
  fi
done
exit $failed
