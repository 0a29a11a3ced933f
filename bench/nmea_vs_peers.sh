#!/usr/bin/env bash
# Decoding speed against peer tools on one 50 MB NMEA log (GGA, RMC, three GSV at 1 Hz):
# the decoder alone, roamtrace-logger end to end, gpsdecode and gpsbabel, with the ratios.
# Usage: bench/nmea_vs_peers.sh [BUILD_DIR]   (a full build: it needs roamtrace-logger)
set -eu
BUILD=${1:-build}
LOGGER=$BUILD/tools/roamtrace-logger/roamtrace-logger
BENCH=$BUILD/bench/bench_nmea
for tool in "$LOGGER" "$BENCH"; do
  [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 1; }
done
for tool in gpsdecode gpsbabel python3; do
  command -v $tool >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FILE=$WORK/bench.nmea

python3 - "$FILE" <<'PY'
import sys
def s(body):
    x = 0
    for c in body.encode():
        x ^= c
    return "$%s*%02X\r\n" % (body, x)
gsv = s("GPGSV,3,1,10,16,74,173,27,23,42,310,21,31,40,066,23,32,39,218,22") + \
      s("GPGSV,3,2,10,20,38,248,21,13,16,310,,06,15,156,,29,15,048,16") + \
      s("GPGSV,3,3,10,03,08,171,,14,06,129,")
size, chunks, sec = 0, [], 0
while size < 50 * 1000 * 1000:
    t = sec % 86400
    day = 1 + (sec // 86400) % 28
    hms = "%02d%02d%02d.00" % (t // 3600, t // 60 % 60, t % 60)
    lat = "%09.4f" % (4807.038 + (sec % 20000) * 0.0005)
    rec = s("GPGGA,%s,%s,N,01131.000,E,1,08,0.9,%.1f,M,46.9,M,," % (hms, lat, 500 + sec % 100)) + \
          s("GPRMC,%s,A,%s,N,01131.000,E,022.4,084.4,%02d0305,003.1,W" % (hms, lat, day)) + gsv
    chunks.append(rec)
    size += len(rec)
    sec += 1
open(sys.argv[1], "w").write("".join(chunks))
PY
MB=$(python3 -c "import os,sys; print(os.path.getsize(sys.argv[1]) / 1e6)" "$FILE")

DECODER=$("$BENCH" --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(round(b["bytes_per_second"]/1e6, 1))')

# Wall and CPU (user + sys) seconds of a command: "wall cpu". CPU time is the fair measure on a
# loaded machine; the logger's wall time also gains from its two threads.
measure() {
  /usr/bin/time -f '%e %U %S' -o "$WORK/time.txt" "$@"
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$WORK/time.txt"
}

read -r W_LOGGER C_LOGGER < <(measure env ROAMTRACE_HOME="$WORK" "$LOGGER" --replay "$FILE" --fast --min-distance 0 --log "$WORK/out.txt" 2>/dev/null)
read -r W_GPSDECODE C_GPSDECODE < <(measure sh -c 'gpsdecode < "$1" > "$2"' sh "$FILE" "$WORK/gpsdecode.json")
read -r W_GPSBABEL C_GPSBABEL < <(measure gpsbabel -i nmea -f "$FILE" -o unicsv -F "$WORK/out2.csv")

python3 - "$MB" "$DECODER" "$W_LOGGER" "$C_LOGGER" "$W_GPSDECODE" "$C_GPSDECODE" "$W_GPSBABEL" "$C_GPSBABEL" \
  "$(wc -l < "$WORK/out.txt")" <<'PY'
import sys
mb, dec = float(sys.argv[1]), float(sys.argv[2])
wl, cl, wd, cd, wb, cb = (max(float(x), 0.001) for x in sys.argv[3:9])
lines = int(sys.argv[9])
print("file                 %.1f MB" % mb)
print("decoder alone        %.1f MB/s        (target >= 200)" % dec)
print("                     wall      cpu")
print("roamtrace-logger     %.3f s   %.3f s   %d points logged" % (wl, cl, lines))
print("gpsdecode            %.3f s   %.3f s" % (wd, cd))
print("gpsbabel             %.3f s   %.3f s" % (wb, cb))
print("logger vs gpsdecode  %.1fx wall, %.1fx cpu faster   (target >= 5)" % (wd / wl, cd / cl))
print("logger vs gpsbabel   %.1fx wall, %.1fx cpu faster   (target >= 20)" % (wb / wl, cb / cl))
PY
