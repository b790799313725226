#!/usr/bin/env bash
# The real window against mpv. The real `varrow` under its own Xvfb display
# and PulseAudio null sink plays generated KVR recordings at x1: 4 x D1 in the
# 4-window layout and 12 x 720p in the 12-window layout, each once with the
# recording list shown and once with the map shown. In the same run, mpv
# (--vo=x11) shows the same elementary streams stacked into one grid
# (--lavfi-complex xstack) in a window of the layout's size, on a display of
# its own. For each run, over MEASURE_SECONDS (default 60):
#   cpu_cores      whole process, all threads (utime + stime of /proc/PID/stat)
#   helper_cores   the browser's helper processes (children of varrow)
#   x_cores        the X server
#   shown / due    per window, distinct pictures shown per second (the
#                  window's VARROW_STATS_FILE counts) against the recording's
#                  frame rate; for mpv its dropped-frame counters
#   pace           recording seconds the slowest window moved through per
#                  wall second, and shown_of_passed: pictures shown of those
#                  the windows moved through (drops without a slow clock)
#   presented_per_picture, painted_per_picture
#                  the most, over the windows, of images handed to a window
#                  and of its paints per distinct picture shown
#   peak_mib       VmHWM of the process (helpers: the sum of theirs)
# Ratios: player cpu_cores / mpv cpu_cores for the same streams; also with
# the browser's helpers added, with each side's X server added, and per
# picture shown (for a run where one side falls behind and shows fewer).
# MPV_SCALE=cells (default): mpv's graph scales each stream to its cell and
# the output shows the grid unscaled, so both programs convert each picture
# once for its window; MPV_SCALE=output: the streams are stacked at their own
# size and mpv's output scales the whole grid (at 12 x 720p a 5120 x 2160
# picture each time, which mpv does not keep up with on this kind of machine).
# PASSES="idle loaded" (default both): "loaded" runs everything again beside
# `stress-ng --cpu LOAD_WORKERS` (default: the number of cores).
# Usage: bench/window.sh [data folder]  (default build/bench-data/window)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VARROW_BUILD_DIR:-build}"
DATA="${1:-$BUILD_DIR/bench-data/window}"
MEASURE="${MEASURE_SECONDS:-60}"
PASSES="${PASSES:-idle loaded}"
MPV_SCALE="${MPV_SCALE:-cells}"
LOAD_WORKERS="${LOAD_WORKERS:-$(nproc)}"
SECONDS_RECORDED=$((MEASURE + 20))  # start-up and settling before the span measured
cmake --build "$BUILD_DIR" --target varrow varrow-bench-playback varrow-bench-window \
  -- -j"${VARROW_JOBS:-3}" >/dev/null
for tool in mpv xdotool Xvfb pulseaudio stress-ng; do
  command -v "$tool" >/dev/null || { echo "window.sh: $tool is missing" >&2; exit 1; }
done

recording() {  # channels size -> folder
  local dir="$DATA/$1x$2-${SECONDS_RECORDED}s"
  if [ ! -f "$dir/made.json" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    "$BUILD_DIR/varrow-bench-playback" make "$dir" "$1" "$2" "$SECONDS_RECORDED" >"$dir/made.json"
  fi
  echo "$dir"
}
D1=$(recording 4 d1)
HD=$(recording 12 720p)

RUN=$(mktemp -d /tmp/varrow-bench-window.XXXXXX)
stress_pid=""
cleanup() {
  [ -n "$stress_pid" ] && kill "$stress_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$RUN"
}
trap cleanup EXIT

# Program folder: the binary with its resources beside it.
mkdir -p "$RUN/app"
cp "$BUILD_DIR/varrow" "$RUN/app/"
for d in Language images Map map Doc; do
  [ -d "$BUILD_DIR/$d" ] && cp -r "$BUILD_DIR/$d" "$RUN/app/"
done

run_pass() {  # pass name
  python3 - "$1" "$RUN" "$BUILD_DIR" "$MEASURE" "$D1" "$HD" "$MPV_SCALE" <<'PY'
import json, os, signal, socket, subprocess, sys, time

pass_name, run, build, measure, d1, hd, mpv_scale = sys.argv[1:8]
measure = float(measure)
tick = os.sysconf("SC_CLK_TCK")
app = os.path.join(run, "app")

def cpu_s(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / tick
    except OSError:
        return 0.0

def hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0

def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for c in children.get(todo.pop(), []):
            out.append(c)
            todo.append(c)
    return out

# mpv's X11 output uses shared memory only on displays numbered below 10
# (it takes higher numbers for remote ones), so both programs get a display
# below 10 when one is free.
def free_display():
    taken = lambda n: os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock")
    for n in list(range(1, 10)) + list(range(140, 200)):
        if not taken(n):
            if n >= 10:
                print(f"window.sh: no display below 10 is free; mpv draws without shared memory",
                      file=sys.stderr)
            return n
    sys.exit("window.sh: no free display")

class Display:
    def __enter__(self):
        self.n = free_display()
        self.proc = subprocess.Popen(["Xvfb", f":{self.n}", "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{self.n}"):
                break
            time.sleep(0.05)
        self.env = dict(os.environ, DISPLAY=f":{self.n}")
        return self
    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()

def pulse():
    root = os.path.join(run, "pulse-" + pass_name)
    os.makedirs(root, exist_ok=True)
    sock = os.path.join(root, "native")
    proc = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "--use-pid-file=no", "--no-cpu-limit", "--log-target=file:" + root + "/log",
         "-L", f"module-native-protocol-unix socket={sock} auth-anonymous=1",
         "-L", "module-null-sink sink_name=varrow_null rate=48000", "-L", "module-always-sink"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env=dict(os.environ, HOME=root, XDG_RUNTIME_DIR=root))
    for _ in range(100):
        if os.path.exists(sock):
            break
        time.sleep(0.05)
    return proc, "unix:" + sock

def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout

def window_rect(env, title):
    wid = xdotool(env, "search", "--sync", "--onlyvisible", "--name", f"^{title}$").split()
    if not wid:
        return None
    geo = dict(l.split("=") for l in xdotool(env, "getwindowgeometry", "--shell", wid[0]).split())
    return [int(geo["X"]), int(geo["Y"]), int(geo["WIDTH"]), int(geo["HEIGHT"])]

def fps_of(folder):
    made = json.load(open(os.path.join(folder, "made.json")))
    return made, 25.0  # the recordings are made at 25 pictures a second

def sample(pid, xpid, with_helpers):
    helpers = descendants(pid) if with_helpers else []
    return (time.time(), cpu_s(pid), cpu_s(xpid), sum(cpu_s(h) for h in helpers))

def player(folder, windows, panel, pulse_server):
    made, fps = fps_of(folder)
    home = os.path.join(run, f"home-{pass_name}-{windows}-{panel}")
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(app, "setting.ini"), "w") as f:
        f.write(f"[ScreenConfig]\nScreenNum={windows}\n")
    for stale in ("temp.ini",):
        try:
            os.remove(os.path.join(app, stale))
        except OSError:
            pass
    stats = os.path.join(home, "stats.json")
    with Display() as d:
        env = dict(d.env, QT_QPA_PLATFORM="xcb", PULSE_SERVER=pulse_server, HOME=home,
                   XDG_RUNTIME_DIR=home, VARROW_STATS_FILE=stats)
        log = open(os.path.join(home, "varrow.log"), "w")
        proc = subprocess.Popen([os.path.join(app, "varrow"), made["kvr"]], env=env,
                                stdout=log, stderr=log)
        try:
            rect = window_rect(env, "Monitor Client")
            if rect is None:
                return {"error": "no main window"}
            g = json.loads(subprocess.run([os.path.join(build, "varrow-bench-window"), "geometry",
                                           str(rect[2]), str(rect[3])], capture_output=True,
                                          text=True).stdout)
            if panel == "map":
                x, y = g["map_button"]
                xdotool(env, "mousemove", str(rect[0] + x), str(rect[1] + y), "click", "1")
            def read():
                try:
                    with open(stats) as f:
                        return json.load(f)
                except (OSError, ValueError):
                    return None
            deadline = time.time() + 120
            while True:
                s = read()
                if s and min(s["shown"][:windows]) > 0:
                    break
                if time.time() > deadline or proc.poll() is not None:
                    return {"error": "pictures did not reach every window"}
                time.sleep(0.2)
            time.sleep(5)  # settle: the map page loads, the decoders fill
            s0 = read()
            while (s1 := read()) and s1["ms"] == s0["ms"]:
                time.sleep(0.02)
            a = sample(proc.pid, d.proc.pid, True)
            time.sleep(measure)
            s2 = read()
            while (s3 := read()) and s3["ms"] == s2["ms"]:
                time.sleep(0.02)
            b = sample(proc.pid, d.proc.pid, True)
            helpers = descendants(proc.pid)
            span_stats = (s3["ms"] - s1["ms"]) / 1000
            rates = [(y - x) / span_stats for x, y in zip(s1["shown"][:windows], s3["shown"][:windows])]
            # The recording time the windows moved through, per wall second.
            pace = [(y - x) / 1000 / span_stats
                    for x, y in zip(s1["latest"][:windows], s3["latest"][:windows])]
            wall = b[0] - a[0]
            # Images handed to each window and its paints, per distinct
            # picture shown: 1 when each picture is converted and painted once.
            def per_picture(key):
                if key not in s1:
                    return None
                return max(round((y - x) / max(1, z - w), 3) for x, y, w, z in
                           zip(s1[key][:windows], s3[key][:windows], s1["shown"][:windows],
                               s3["shown"][:windows]))
            shot = os.path.join(run, f"shot-{pass_name}-{windows}-{panel}.png")
            subprocess.run(["import", "-window", "root", shot], env=env, capture_output=True)
            return {"cpu_cores": round((b[1] - a[1]) / wall, 3),
                    "helper_cores": round((b[3] - a[3]) / wall, 3),
                    "x_cores": round((b[2] - a[2]) / wall, 3),
                    "shown_per_s": [round(r, 2) for r in rates],
                    "due_per_s": fps,
                    "min_shown_of_due": round(min(rates) / fps, 4),
                    "pace": round(min(pace), 4),
                    "min_shown_of_passed": round(min(r / (p * fps) for r, p in zip(rates, pace)
                                                     if p > 0), 4) if min(pace) > 0 else 0,
                    "presented_per_picture": per_picture("presented"),
                    "painted_per_picture": per_picture("painted"),
                    "peak_mib": round(hwm_kib(proc.pid) / 1024),
                    "helper_peak_mib": round(sum(hwm_kib(h) for h in helpers) / 1024),
                    "layout": g["layout"]}
        finally:
            proc.terminate()
            try:
                proc.wait(20)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

def mpv(folder, columns, rows, size):
    made, fps = fps_of(folder)
    streams = made["streams"]
    n = len(streams)
    if mpv_scale == "cells":
        # Each stream scaled (bicubic, aspect kept, black bars) to its cell
        # and the cells stacked into a picture of the window's size, which the
        # output then shows unscaled: every picture converted once for its
        # window, as the player does.
        cw, ch = size[0] // columns // 2 * 2, size[1] // rows // 2 * 2
        size = [cw * columns, ch * rows]
        cells = "".join(
            f"[vid{i + 1}]scale={cw}:{ch}:flags=bicubic:force_original_aspect_ratio=decrease,"
            f"pad={cw}:{ch}:(ow-iw)/2:(oh-ih)/2[c{i}];" for i in range(n))
        inputs = "".join(f"[c{i}]" for i in range(n))
        layout = "|".join(f"{(k % columns) * cw}_{(k // columns) * ch}" for k in range(n))
    else:
        # The streams stacked at their own size; the output scales the grid.
        cells = ""
        inputs = "".join(f"[vid{i + 1}]" for i in range(n))
        layout = "|".join(
            "_".join(["+".join(["w0"] * (k % columns)) or "0",
                      "+".join(["h0"] * (k // columns)) or "0"])
            for k in range(n))
    graph = cells + inputs + f"xstack=inputs={n}:layout={layout}[vo]"
    ipc = os.path.join(run, f"mpv-{pass_name}-{n}.sock")
    with Display() as d:
        args = ["mpv", "--no-config", "--vo=x11", "--ao=null", "--no-audio", "--hwdec=no",
                "--really-quiet", "--no-border", "--no-osc", "--osd-level=0",
                f"--geometry={size[0]}x{size[1]}+0+0", "--no-keepaspect-window",
                f"--input-ipc-server={ipc}",
                f"--lavfi-complex={graph}", streams[0]]
        args += [f"--external-file={s}" for s in streams[1:]]
        proc = subprocess.Popen(args, env=d.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        def prop(name):
            try:
                c = socket.socket(socket.AF_UNIX)
                c.settimeout(2)
                c.connect(ipc)
                c.sendall(json.dumps({"command": ["get_property", name]}).encode() + b"\n")
                reply = b""
                while not reply.endswith(b"\n"):
                    reply += c.recv(4096)
                c.close()
                for line in reply.decode().splitlines():
                    msg = json.loads(line)
                    if "error" in msg:
                        return msg.get("data")
            except (OSError, ValueError):
                return None
        try:
            deadline = time.time() + 60
            while (prop("time-pos") or 0) <= 0:
                if time.time() > deadline or proc.poll() is not None:
                    return {"error": "mpv did not start"}
                time.sleep(0.2)
            time.sleep(5)
            # Raw streams carry no frame count: the position times the rate.
            f0, d0, v0 = prop("time-pos"), prop("frame-drop-count"), prop("vo-drop-frame-count")
            a = sample(proc.pid, d.proc.pid, False)
            time.sleep(measure)
            b = sample(proc.pid, d.proc.pid, False)
            f1, d1_, v1 = prop("time-pos"), prop("frame-drop-count"), prop("vo-drop-frame-count")
            wall = b[0] - a[0]
            frames = ((f1 or 0) - (f0 or 0)) * fps
            drops = ((d1_ or 0) - (d0 or 0)) + ((v1 or 0) - (v0 or 0))
            shot = os.path.join(run, f"shot-{pass_name}-mpv-{n}.png")
            subprocess.run(["import", "-window", "root", shot], env=d.env, capture_output=True)
            return {"cpu_cores": round((b[1] - a[1]) / wall, 3),
                    "x_cores": round((b[2] - a[2]) / wall, 3),
                    "grid_pictures_per_s": round(frames / wall, 2), "due_per_s": fps, "scale": mpv_scale,
                    "dropped": drops,
                    "shown_of_due": round((frames - drops) / wall / fps, 4),
                    "peak_mib": round(hwm_kib(proc.pid) / 1024), "size": size}
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

with open("/proc/loadavg") as f:
    load_before = " ".join(f.read().split()[:3])
pa, server = pulse()
results = {"pass": pass_name, "load_before": load_before, "nproc": os.cpu_count()}
try:
    for name, folder, windows, grid in (("4xD1", d1, 4, (2, 2)), ("12x720p", hd, 12, (4, 3))):
        case = {}
        for panel in ("list", "map"):
            case[panel] = player(folder, windows, panel, server)
            print(json.dumps({"pass": pass_name, "case": name, "run": panel, **case[panel]}),
                  flush=True)
        size = (case["list"].get("layout") or [0, 0, 1346, 572])[2:4]
        case["mpv"] = mpv(folder, grid[0], grid[1], size)
        print(json.dumps({"pass": pass_name, "case": name, "run": "mpv --vo=x11", **case["mpv"]}),
              flush=True)
        ratios = {p: round(case[p]["cpu_cores"] / case["mpv"]["cpu_cores"], 3)
                  for p in ("list", "map")
                  if "cpu_cores" in case[p] and case["mpv"].get("cpu_cores")}
        with_x = {p: round((case[p]["cpu_cores"] + case[p]["x_cores"]) /
                           (case["mpv"]["cpu_cores"] + case["mpv"]["x_cores"]), 3)
                  for p in ratios}
        # The browser's helper processes are part of what the player costs.
        with_helpers = {p: round((case[p]["cpu_cores"] + case[p]["helper_cores"]) /
                                 case["mpv"]["cpu_cores"], 3) for p in ratios}
        # Where one of them falls behind it does less work: CPU per picture
        # that reached the screen compares what each costs for the same.
        mpv_shown = case["mpv"].get("shown_of_due", 0) * fps_of(folder)[1] * windows
        per_shown = {p: round(case[p]["cpu_cores"] / sum(case[p]["shown_per_s"]) /
                              (case["mpv"]["cpu_cores"] / mpv_shown), 3)
                     for p in ratios if mpv_shown > 0 and sum(case[p]["shown_per_s"]) > 0}
        print(json.dumps({"pass": pass_name, "case": name,
                          "ratio_cpu_player_over_mpv": ratios,
                          "ratio_cpu_per_picture_shown": per_shown,
                          "ratio_cpu_with_helpers": with_helpers,
                          "ratio_cpu_with_x_server": with_x}), flush=True)
finally:
    pa.terminate()
    pa.wait()
with open("/proc/loadavg") as f:
    print(json.dumps({"pass": pass_name, "load_before": load_before,
                      "load_after": " ".join(f.read().split()[:3])}), flush=True)
PY
}

for pass in $PASSES; do
  if [ "$pass" = loaded ]; then
    stress-ng --cpu "$LOAD_WORKERS" --quiet &
    stress_pid=$!
    sleep 2
  fi
  run_pass "$pass"
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=""
  fi
done
[ -n "${KEEP_SHOTS:-}" ] && cp "$RUN"/shot-*.png "$KEEP_SHOTS"/ 2>/dev/null || true
