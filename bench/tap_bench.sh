#!/usr/bin/env bash
# A tap during a screen change, in the window (Xvfb, software GL, pinned to two cores): the
# menu, the wardrobe's button, and, 0.3 s into that fade, one more tap. For each size (1x and
# 2x pictures) the run is played with and without that last tap, RUNS times each, and the
# medians are printed: the longest input time of a frame after the wardrobe's tap (a tap
# that waits for pictures shows there), and the longest frame of that stretch.
#
#   bench/tap_bench.sh [BUILD_DIR]        (default: build; RUNS=3, CORES=0,1)
# Goal: input of the tapped frames <= 16 ms, and the tapped run's longest frame at most
# 1.5 x the untouched run's + 10 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
salon="$build/platform/desktop/salon"
runs="${RUNS:-3}"
cores="${CORES:-0,1}"
[ -x "$salon" ] || { echo "no $salon: build the desktop front end first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '%-10s %-8s %14s %16s\n' size tap "input ms (med)" "longest ms (med)"
for size in 576x768 1080x1440; do
  declare -A longest=()
  for tap in no yes; do
    extra=""
    [ "$tap" = yes ] && extra="tap 300 400\n"
    # A mark in the log: the frames after the wardrobe's tap are the ones looked at.
    printf "wait 1\ntap @Play_Button\nwait 1.5\ntap @Dressup_Button\nwait 0.3\n${extra}wait 2\nquit\n" > "$work/script"
    inputs=() longs=()
    for ((r = 0; r < runs; ++r)); do
      rm -f "$work/frames"
      SDL_AUDIODRIVER=dummy taskset -c "$cores" xvfb-run -a -s "-screen 0 1280x1280x24" \
        "$salon" --size "$size" --script "$work/script" --frame-log "$work/frames" > "$work/out" 2> "$work/err" ||
        { cat "$work/err" >&2; exit 1; }
      # The wardrobe's tap is the first frame whose scene is the wardrobe; 0.3 s later comes ours.
      read -r input long < <(python3 - "$work/frames" <<'EOF'
import sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
# time input update draw swap total calls uploaded fading scene
start = next(i for i, r in enumerate(rows) if r[9] == "DressUp_View")
after = rows[start:]
print("%.2f %.2f" % (max(float(r[1]) for r in after), max(float(r[5]) for r in after)))
EOF
)
      inputs+=("$input")
      longs+=("$long")
    done
    med() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
    mi="$(med "${inputs[@]}")"
    ml="$(med "${longs[@]}")"
    longest[$tap]="$ml"
    printf '%-10s %-8s %14s %16s   (runs: input %s; longest %s)\n' "$size" "$tap" "$mi" "$ml" \
      "${inputs[*]}" "${longs[*]}"
  done
  python3 -c 'import sys; n, y = float(sys.argv[1]), float(sys.argv[2]); print("%-10s longest with the tap %.1f ms, bound 1.5 x %.1f + 10 = %.1f ms: %s" % (sys.argv[3], y, n, 1.5 * n + 10, "kept" if y <= 1.5 * n + 10 else "MISSED"))' \
    "${longest[no]}" "${longest[yes]}" "$size"
  unset longest
done
