#!/usr/bin/env bash
# The desktop program's cost per screen, in a virtual X display (Xvfb, software GL):
# frames per second and CPU milliseconds per frame (all threads of the process, the GL
# driver's included), at the usual pace (60 a second) and as fast as it goes (--uncapped),
# with texture pages (the default), loose pictures trimmed one by one, and whole ones; draw
# calls, quads and the texture memory the screen's frame draws from, and all texture memory
# alive. bench/pages_bench.sh has the visit-by-visit figures of pages against loose pictures.
# Every frame is drawn (--every-frame), also those of a still screen: the figures are what a
# frame costs; bench/redraw_bench.sh has what a still screen costs now that it draws nothing.
#
#   bench/desktop_bench.sh [BUILD_DIR]        (default: build)
# Each figure is measured over SECONDS (default 4) of play after the screen has settled.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
salon="$build/platform/desktop/salon"
seconds="${SECONDS_PER_SCREEN:-4}"
[ -x "$salon" ] || { echo "no $salon: build the desktop front end first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

declare -A path=(
  [home]=""
  [menu]="tap @Play_Button\nwait 1.5\n"
  [spa]="tap @Play_Button\nwait 1.5\ntap @Spa_Button\nwait 1.5\n"
  [makeup]="tap @Play_Button\nwait 1.5\ntap @Makeup_Button\nwait 1.5\n"
  [dressup]="tap @Play_Button\nwait 1.5\ntap @Dressup_Button\nwait 1.5\n"
)

printf '%-8s %-9s %-9s %8s %10s %6s %6s %11s %11s\n' screen pictures pace fps "cpu ms/fr" calls quads "frame tex" "all tex"
for screen in home menu spa makeup dressup; do
  for pictures in pages single whole; do
    for pace in 60/s uncapped; do
      args=()
      args+=(--pictures "$pictures" --every-frame)
      [ "$pace" = uncapped ] && args+=(--uncapped)
      printf "wait 1\n${path[$screen]}wait 1\ndump\nwait $seconds\ndump\nquit\n" > "$work/script"
      SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1280x24" \
        "$salon" --script "$work/script" "${args[@]}" > "$work/out" 2> "$work/err" ||
        { cat "$work/err" >&2; exit 1; }
      tail -n 1 "$work/out" | python3 -c '
import json, sys
d = json.load(sys.stdin)
mb = lambda b: "%.1f MB" % (b / 1048576)
print("%-8s %-9s %-9s %8.1f %10.2f %6d %6d %11s %11s" % (sys.argv[1], sys.argv[2], sys.argv[3],
      d["fps"], d["cpu_ms_per_frame"], d["gl_draw_calls"], d["quads"],
      mb(d["frame_texture_bytes"]), mb(d["texture_bytes"])))
' "$screen" "$pictures" "$pace"
    done
  done
done
