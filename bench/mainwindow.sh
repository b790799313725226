#!/usr/bin/env bash
# The real program under Xvfb: twelve 720p channels at x1 in the 12-window
# layout for 60 s. Reports distinct pictures shown per second in each window, CPU
# (from /proc/<pid>/stat) and peak memory (VmHWM), and, in the same run,
# `ffmpeg -re` decoding the same twelve streams to null at real time.
# The program runs from a copy in a private folder (its own setting.ini with
# ScreenNum=12) and writes its windows' counts through VARROW_STATS_FILE.
# Usage: bench/mainwindow.sh [data folder]  (default build/bench-data/playback)
#        MEASURE_SECONDS (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VARROW_BUILD_DIR:-build}"
DATA="${1:-$BUILD_DIR/bench-data/playback}"
MEASURE="${MEASURE_SECONDS:-60}"
cmake --build "$BUILD_DIR" --target varrow varrow-bench-playback -- -j8 >/dev/null

dir="$DATA/12x720p-62s"
if [ ! -f "$dir/made.json" ]; then
  rm -rf "$dir" && mkdir -p "$dir"
  "$BUILD_DIR/varrow-bench-playback" make "$dir" 12 720p 62 > "$dir/made.json"
fi
kvr=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["kvr"])' "$dir/made.json")

RUN=$(mktemp -d /tmp/varrow-bench-main.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$RUN"
}
trap cleanup EXIT

# Program folder: the binary with the resources beside it, 12 windows.
mkdir -p "$RUN/app"
cp "$BUILD_DIR/varrow" "$RUN/app/"
for d in Language images Map map Doc; do
  [ -d "$BUILD_DIR/$d" ] && cp -r "$BUILD_DIR/$d" "$RUN/app/"
done
printf '[ScreenConfig]\nScreenNum=12\n' > "$RUN/app/setting.ini"

# Sound server with a null sink, and a display.
mkdir -p "$RUN/pulse"
XDG_RUNTIME_DIR="$RUN" HOME="$RUN" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --disallow-exit --use-pid-file=no --no-cpu-limit --log-target=file:"$RUN/pulse.log" \
  -L "module-native-protocol-unix socket=$RUN/pulse/native auth-anonymous=1" \
  -L "module-null-sink sink_name=varrow_null rate=48000" -L "module-always-sink" >/dev/null 2>&1 &
pids+=($!)
display=120
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

DISPLAY=":$display" QT_QPA_PLATFORM=xcb PULSE_SERVER="unix:$RUN/pulse/native" \
  HOME="$RUN" XDG_RUNTIME_DIR="$RUN" VARROW_STATS_FILE="$RUN/stats.json" \
  "$RUN/app/varrow" "$kvr" >"$RUN/varrow.log" 2>&1 &
pid=$!
pids+=($pid)

python3 - "$pid" "$RUN/stats.json" "$MEASURE" <<'PY'
import json, os, sys, time
pid, stats, measure = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
tick = os.sysconf("SC_CLK_TCK")

def read_stats():
    try:
        with open(stats) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None

def cpu_s():
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick  # utime + stime

def hwm_kb():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0

deadline = time.time() + 120
while True:  # every window shows pictures
    s = read_stats()
    if s and min(s["shown"]) > 0:
        break
    if time.time() > deadline or not os.path.exists(f"/proc/{pid}"):
        sys.exit("varrow did not show pictures in all twelve windows")
    time.sleep(0.2)
while read_stats()["ms"] == s["ms"]:  # start right after a fresh write
    time.sleep(0.02)
first, cpu0 = read_stats(), cpu_s()
time.sleep(measure)
last, cpu1 = read_stats(), cpu_s()
span = (last["ms"] - first["ms"]) / 1000
rates = [(b - a) / span for a, b in zip(first["shown"], last["shown"])]
print(json.dumps({"seconds": round(span, 1),
                  "pictures_per_second": [round(r, 2) for r in rates],
                  "min_pps": round(min(rates), 2),
                  "cpu_cores": round((cpu1 - cpu0) / measure, 2),
                  "peak_mib": round(hwm_kb() / 1024)}))
PY

# FFmpeg decoding the same streams at real time, for the CPU ratio.
args=()
maps=()
for i in $(seq 1 12); do args+=(-re -i "$dir/ch$i.h264"); maps+=(-map "$((i - 1)):v"); done
python3 - "$MEASURE" ffmpeg -nostdin -v error "${args[@]}" "${maps[@]}" -t "$MEASURE" -f null - <<'PY'
import json, resource, subprocess, sys, time
start = time.time()
subprocess.run(sys.argv[2:], check=True)
wall = time.time() - start
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print(json.dumps({"ffmpeg_re_seconds": round(wall, 1),
                  "ffmpeg_cpu_cores": round((u.ru_utime + u.ru_stime) / wall, 2),
                  "ffmpeg_peak_mib": round(u.ru_maxrss / 1024)}))
PY
