#!/usr/bin/env bash
# What the window costs at rest: for each screen, 3 s after arriving (settled) and then SECONDS
# (default 3) with nothing touched, the frames run, the share of them drawn and swapped, and
# the CPU per second of the whole process (the GL driver's threads included); and through a fade.
# Each row as the game runs ("changes": only frames that change what is on show are drawn) and
# with --every-frame (every frame drawn, as before). On two cores, in a virtual X display.
#
#   bench/redraw_bench.sh [BUILD_DIR]        (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
salon="$build/platform/desktop/salon"
seconds="${SECONDS_PER_SCREEN:-3}"
[ -x "$salon" ] || { echo "no $salon: build the desktop front end first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

declare -A path=(
  [home]=""
  [menu]="tap @Play_Button\nsettle\n"
  [spa]="tap @Play_Button\nsettle\ntap @Spa_Button\nsettle\n"
  [studio]="tap @Play_Button\nsettle\ntap @Makeup_Button\nsettle\n"
  [wardrobe]="tap @Play_Button\nsettle\ntap @Dressup_Button\nsettle\n"
  [fade]="tap @Play_Button\nsettle\nwait 3\ndump\ntap @Spa_Button\nwait 0.9\n"
)

printf '%-10s %-12s %7s %7s %7s %12s\n' screen mode frames drawn share "cpu ms/s"
for screen in home menu spa studio wardrobe fade; do
  for mode in changes every-frame; do
    args=()
    [ "$mode" = every-frame ] && args+=(--every-frame)
    if [ "$screen" = fade ]; then
      printf "wait 1\n${path[$screen]}dump\nquit\n" > "$work/script"
    else
      printf "wait 1\n${path[$screen]}wait 3\ndump\nwait $seconds\ndump\nquit\n" > "$work/script"
    fi
    SDL_AUDIODRIVER=dummy taskset -c 0,1 xvfb-run -a -s "-screen 0 1280x1280x24" \
      "$salon" --script "$work/script" "${args[@]}" > "$work/out" 2> "$work/err" ||
      { cat "$work/err" >&2; exit 1; }
    tail -n 1 "$work/out" | python3 -c '
import json, sys
d = json.load(sys.stdin)
f, n = d["frames"], d["drawn_frames"]
print("%-10s %-12s %7d %7d %6.1f %% %12.0f" % (sys.argv[1], sys.argv[2], f, n, 100.0 * n / max(f, 1),
      d["cpu_ms_per_frame"] * d["fps"]))
' "$screen" "$mode"
  done
done
