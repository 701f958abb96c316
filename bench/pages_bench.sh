#!/usr/bin/env bash
# Texture pages in the desktop window (Xvfb, software GL) on two cores (taskset -c 0,1), for
# the 1x set (576x768) and the 2x set (1080x1440) in one run.
#
# Part 1, the round: two rounds of every screen (home, menu, each activity and back), RUNS
# times (default 5). For each screen and set: GL draw calls of the settled frame, the most in
# any frame of the visit once settled and while its fade ran; the most page texture memory
# alive in any frame; the longest frame from the tap to the settled screen on its first visit
# and on a warm one (medians over the runs); resident memory after one round and after two.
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

visit() { printf 'tap @%s\nwait 1.6\ndump\n' "$1"; }
{
  printf 'wait 1.5\ndump\n'
  for round in 1 2; do
    visit Play_Button; visit Spa_Button; visit Menu_Button; visit Makeup_Button
    visit Menu_Button; visit Dressup_Button; visit Menu_Button; visit Home_Button
  done
  printf 'quit\n'
} > "$work/round"

play() {  # SIZE SCRIPT OUT
  taskset -c 0,1 env SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1600x1600x24" \
    "$salon" --size "$1" --pictures "$pictures" --script "$2" > "$3" 2> "$3.err" ||
    { cat "$3.err" >&2; exit 1; }
}

for set in 1x 2x; do
  size=576x768
  [ "$set" = 2x ] && size=1080x1440
  for ((r = 1; r <= runs; ++r)); do play "$size" "$work/round" "$work/round-$set-$r"; done
  for demo in menus spa makeup dressup; do play "$size" "demos/$demo.txt" "$work/demo-$set-$demo"; done
done

python3 - "$work" "$runs" <<'PY'
import json, statistics, sys, glob, os
work, runs = sys.argv[1], int(sys.argv[2])
short = lambda s: s.replace("_Screen", "").replace("_View", "")
mb = lambda b: b / 1048576
def dumps(path):
    return [json.loads(l) for l in open(path) if l.startswith("{")]
print("%-3s %-9s %7s %7s %7s %7s %9s %9s %9s" % ("set", "screen", "settled", "most", "fading", "busiest",
      "peak MB", "first ms", "warm ms"))
for s in ("1x", "2x"):
    rows, rss = {}, []
    for r in range(1, runs + 1):
        ds = dumps(os.path.join(work, "round-%s-%d" % (s, r)))
        seen = set()
        for i, d in enumerate(ds):
            sc = short(d["screen"])
            row = rows.setdefault(sc, {"settled": 0, "most": 0, "fading": 0, "peak": 0, "first": [], "warm": []})
            row["settled"] = max(row["settled"], d["gl_draw_calls"])
            row["most"] = max(row["most"], d["most_gl_draw_calls"])
            row["fading"] = max(row["fading"], d["most_gl_draw_calls_fading"])
            row["peak"] = max(row["peak"], d["peak_texture_bytes"])
            if i > 0:  # the first dump is the start-up, not a change
                row["first" if sc not in seen else "warm"].append(d["longest_frame_ms"])
            seen.add(sc)
        rss.append((ds[8]["rss_bytes"], ds[16]["rss_bytes"]))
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
        med = lambda v: "%.1f" % statistics.median(v) if v else "-"
        print("%-3s %-9s %7d %7d %7d %7d %9.1f %9s %9s" % (s, sc, row["settled"], row["most"],
              max(row["fading"], b[1]), b[0], mb(row["peak"]), med(row["first"]), med(row["warm"])))
    one = statistics.median(a for a, _ in rss)
    two = statistics.median(b for _, b in rss)
    print("%s rss after one round %.1f MB, after two %.1f MB (%+.1f %%)" % (s, mb(one), mb(two), 100 * (two - one) / one))
PY
