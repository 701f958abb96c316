#!/usr/bin/env bash
# Texture pages in the desktop window (Xvfb, software GL) on two cores (taskset -c 0,1), for
# the 1x set (576x768) and the 2x set (1080x1440) in one run.
#
# Part 1, the round: two rounds of every screen (home, menu, each activity and back), RUNS
# times (default 5). For each screen and set: GL draw calls of the settled frame, the most in
# any frame of the visit once settled and while its fade ran; the most page texture memory
# alive in any frame; the steady frame (the median frame of a second on the settled screen,
# untouched, and that second's longest); the longest frame from the tap to the settled screen on its first visit and on a
# warm one (medians over the runs), against the goals (1x: warm <= 16 ms, first <= 50 ms; 2x:
# warm <= twice the steady frame, first <= 100 ms); resident memory after one round and after
# two; and, from the window's frame log, where the longest frame of a warm change went (the
# input before it, where the tap builds the next screen; actions; the renderer, page uploads
# included; the swap, where a software GL draws). "held": the most frames a fade of that screen
# stood at its darkest waiting for its pages. Every frame is drawn (--every-frame), also those
# of a still screen, so the steady frame is what a frame of the screen costs
# (bench/redraw_bench.sh has what a still screen costs).
# Part 2, the busiest moments: each demo played in the window, the most GL draw calls in any
# frame on each screen (settled and fading).
#
#   bench/pages_bench.sh [BUILD_DIR]        (default: build; RUNS=5, PICTURES=pages)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
salon="$build/platform/desktop/salon"
[ -x "$salon" ] || { echo "no $salon: build the desktop front end first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
runs="${RUNS:-5}"
pictures="${PICTURES:-pages}"

# A visit: the tap, the change and the settled screen (dumped), then a second of it untouched
# (dumped again: its frames are the screen's steady frame).
visit() { printf 'tap @%s\nwait 1.6\ndump\nwait 1.0\ndump\n' "$1"; }
{
  printf 'wait 1.5\ndump\n'
  for round in 1 2; do
    visit Play_Button; visit Spa_Button; visit Menu_Button; visit Makeup_Button
    visit Menu_Button; visit Dressup_Button; visit Menu_Button; visit Home_Button
  done
  printf 'quit\n'
} > "$work/round"

play() {  # SIZE SCRIPT OUT [MORE OPTIONS]
  local size="$1" script="$2" out="$3"
  shift 3
  taskset -c 0,1 env SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1600x1600x24" \
    "$salon" --size "$size" --pictures "$pictures" --every-frame --script "$script" "$@" > "$out" 2> "$out.err" ||
    { cat "$out.err" >&2; exit 1; }
}

for set in 1x 2x; do
  size=576x768
  [ "$set" = 2x ] && size=1080x1440
  for ((r = 1; r <= runs; ++r)); do
    play "$size" "$work/round" "$work/round-$set-$r" --frame-log "$work/frames-$set-$r"
  done
  for demo in menus spa makeup dressup; do play "$size" "demos/$demo.txt" "$work/demo-$set-$demo"; done
done

python3 - "$work" "$runs" <<'PY'
import json, statistics, sys, glob, os
work, runs = sys.argv[1], int(sys.argv[2])
short = lambda s: s.replace("_Screen", "").replace("_View", "")
mb = lambda b: b / 1048576
med = lambda v: statistics.median(v) if v else float("nan")
def dumps(path):
    return [json.loads(l) for l in open(path) if l.startswith("{")]
def frames(path):
    # t input update draw swap frame draw_calls uploaded fading screen
    out = []
    for l in open(path):
        if l.startswith("#"): continue
        f = l.split()
        out.append([float(x) for x in f[:6]] + [int(f[6]), int(f[7]), f[8] == "1", short(f[9])])
    return out
def changes(fs):
    # Each change: the frames from the first of its fade to the third after it ended.
    out, k = [], 1
    while k < len(fs):
        if fs[k][8] and not fs[k - 1][8]:
            end = k
            while end < len(fs) and fs[end][8]: end += 1
            out.append((fs[k][9], fs[k:end + 3]))
            k = end
        k += 1
    return out
print("%-3s %-9s %7s %7s %7s %7s %8s %9s %9s %9s %9s %5s  %s" % ("set", "screen", "settled", "most", "fading", "busiest",
      "peak MB", "steady ms", "(longest)", "first ms", "warm ms", "held", "goals (warm, first)"))
phases = []
for s in ("1x", "2x"):
    rows, rss = {}, []
    where = {}  # screen -> phases of the longest frame of each warm change
    for r in range(1, runs + 1):
        ds = dumps(os.path.join(work, "round-%s-%d" % (s, r)))
        seen = set()
        for i, d in enumerate(ds):
            sc = short(d["screen"])
            row = rows.setdefault(sc, {"settled": 0, "most": 0, "fading": 0, "peak": 0, "first": [], "warm": [], "steady": [], "steadymax": [], "held": []})
            row["settled"] = max(row["settled"], d["gl_draw_calls"])
            row["most"] = max(row["most"], d["most_gl_draw_calls"])
            row["fading"] = max(row["fading"], d["most_gl_draw_calls_fading"])
            row["peak"] = max(row["peak"], d["peak_texture_bytes"])
            if i == 0: continue  # the start-up, not a change
            if i % 2 == 0:  # the untouched second after a change
                row["steady"].append(d["median_frame_ms"])
                row["steadymax"].append(d["longest_frame_ms"])
                continue
            row["first" if sc not in seen else "warm"].append(d["longest_frame_ms"])
            row["held"].append(d.get("fade_held_frames", 0))
            seen.add(sc)
        rss.append((ds[16]["rss_bytes"], ds[32]["rss_bytes"]))
        seen = set()
        for sc, fs in changes(frames(os.path.join(work, "frames-%s-%d" % (s, r)))):
            if sc in seen:
                worst = max(fs, key=lambda f: f[5])
                # which frame of the change: the tap's, in the fade's first or second half, or after it
                at, n = fs.index(worst), sum(1 for f in fs if f[8])
                part = "tap" if at == 0 else "1st half" if at < n // 2 else "2nd half" if at < n else "after"
                where.setdefault(sc, []).append(worst[1:5] + [worst[7], part])
            seen.add(sc)
    busiest = {}
    for f in glob.glob(os.path.join(work, "demo-%s-*" % s)):
        if f.endswith(".err"): continue
        for d in dumps(f):
            sc = short(d["screen"])
            b = busiest.setdefault(sc, [0, 0])
            b[0] = max(b[0], d["most_gl_draw_calls"])
            b[1] = max(b[1], d["most_gl_draw_calls_fading"])
    for sc, row in rows.items():
        b = busiest.get(sc, [0, 0])
        steady, first, warm = med(row["steady"]), med(row["first"]), med(row["warm"])
        warmGoal = 16 if s == "1x" else 2 * steady
        firstGoal = 50 if s == "1x" else 100
        goals = "%s %s" % ("ok" if warm <= warmGoal else "MISSED(>%.0f)" % warmGoal,
                           "ok" if first <= firstGoal else "MISSED(>%.0f)" % firstGoal)
        print("%-3s %-9s %7d %7d %7d %7d %8.1f %9.1f %9.1f %9.1f %9.1f %5d  %s" % (s, sc, row["settled"], row["most"],
              max(row["fading"], b[1]), b[0], mb(row["peak"]), steady, med(row["steadymax"]), first, warm,
              max(row["held"]), goals))
        if sc in where:
            w = where[sc]
            parts = {}
            for x in w: parts[x[5]] = parts.get(x[5], 0) + 1
            phases.append("%-3s %-9s %8.1f %8.1f %8.1f %8.1f %9.1f  %s" % (s, sc,
                *[med([x[j] for x in w]) for j in range(4)], mb(med([x[4] for x in w])),
                ", ".join("%s %d" % kv for kv in sorted(parts.items(), key=lambda kv: -kv[1]))))
    one = statistics.median(a for a, _ in rss)
    two = statistics.median(b for _, b in rss)
    print("%s rss after one round %.1f MB, after two %.1f MB (%+.1f %%)" % (s, mb(one), mb(two), 100 * (two - one) / one))
print()
print("The longest frame of a warm change, medians: where its time went (ms), what it uploaded, which frame it was")
print("%-3s %-9s %8s %8s %8s %8s %9s  %s" % ("set", "screen", "input", "update", "draw", "swap", "upload MB", "frame (changes)"))
for p in phases: print(p)
PY
