#!/usr/bin/env bash
# Texture pages against loose pictures, in the desktop window (Xvfb, software GL), in one run:
# a round of every screen and then a second one, on all cores and on two (taskset -c 0,1).
# For each visit: GL draw calls and blended pixels / visible pixels of the settled frame, the
# longest frame from the tap to the settled screen (its build step and first frames included;
# "first" on the first round, "warm" on the second), texture bytes uploaded during the visit
# and kept after it, decoded picture bytes the cache keeps, and the process's resident memory.
#
#   bench/pages_bench.sh [BUILD_DIR]        (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
salon="$build/platform/desktop/salon"
[ -x "$salon" ] || { echo "no $salon: build the desktop front end first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

visit() { printf 'tap @%s\nwait 1.6\ndump\n' "$1"; }
{
  printf 'wait 1.5\ndump\n'
  for round in 1 2; do
    visit Play_Button; visit Spa_Button; visit Menu_Button; visit Makeup_Button
    visit Menu_Button; visit Dressup_Button; visit Menu_Button; visit Home_Button
  done
  printf 'quit\n'
} > "$work/script"

cat > "$work/table.py" <<'PY'
import json, sys
pictures, cores = sys.argv[1], sys.argv[2]
dumps = [json.loads(l) for l in sys.stdin if l.startswith("{")]
mb = lambda b: "%.1f MB" % (b / 1048576)
seen, uploaded = set(), 0
for i, d in enumerate(dumps):
    screen = d["screen"]
    rnd = "first" if screen not in seen else "warm"
    seen.add(screen)
    w, h = d["visible"]
    print("%-6s %-7s %-5s %-10s %5d %8.2f %6.1f ms %11s %10s %10s %8s" % (
        pictures, cores, rnd, screen.replace("_Screen", "").replace("_View", ""), d["gl_draw_calls"],
        d["blended_pixels"] / (w * h), d["longest_frame_ms"], mb(d["uploaded_bytes"] - uploaded),
        mb(d["texture_bytes"]), mb(d["cache_bytes"]), mb(d["rss_bytes"])))
    uploaded = d["uploaded_bytes"]
PY

printf '%-6s %-7s %-5s %-10s %5s %8s %9s %11s %10s %10s %8s\n' pics cores round screen calls blended "longest" "uploaded" "kept" "decoded" rss
for pictures in ${PICTURES:-single pages}; do
  for cores in ${CORES:-all 2}; do
    run=(env SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1280x24")
    [ "$cores" = 2 ] && run=(taskset -c 0,1 "${run[@]}")
    "${run[@]}" "$salon" --pictures "$pictures" --script "$work/script" > "$work/out" 2> "$work/err" ||
      { cat "$work/err" >&2; exit 1; }
    python3 "$work/table.py" "$pictures" "$cores" < "$work/out"
  done
done
