#!/usr/bin/env bash
# Paints the README's pictures of the game from the demos with salon-preview: the home screen,
# the spa mid-course, the makeup studio and the wardrobe with the girl dressed. Run it again
# whenever the art changes (tests/readme_pictures_test.cpp says when).
#
#   scripts/readme-pictures.sh [--build DIR] [--assets DIR] [--out DIR]
#                              (defaults: build, its assets, docs/pictures)
#
# Each picture is the demo played up to a point and a `shot`, painted at 3/8 of 768x1024 and
# cut down to 64 colours with pngquant, so that each file stays a few tens of KB.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
assets=""
out="$root/docs/pictures"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "${2:?--build needs a folder}" && pwd)"; shift 2 ;;
    --assets) assets="${2:?--assets needs a folder}"; shift 2 ;;
    --out) out="${2:?--out needs a folder}"; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "readme-pictures.sh: unexpected argument \"$1\" (--help tells the usage)" >&2; exit 2 ;;
  esac
done
preview="$build/tools/assetgen/salon-preview"
assets="${assets:-$build/assets}"
[ -x "$preview" ] || { echo "readme-pictures.sh: no $preview (build first: ./run or ./test)" >&2; exit 1; }
command -v pngquant >/dev/null || { echo "readme-pictures.sh: needs pngquant (apt-get install pngquant)" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d "${TMPDIR:-/tmp}/salon-pictures.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# upto DEMO PATTERN [AFTER]: the demo's lines before the first line matching PATTERN (when AFTER
# is given, the first such line after one matching AFTER).
upto() {
  awk -v stop="$2" -v after="${3:-}" '
    after == "" || $0 ~ after { armed = 1 }
    armed && $0 ~ stop && !(after != "" && $0 ~ after) { exit }
    { print }' "$root/demos/$1.txt"
}

paint() {
  local name="$1" script="$2"
  printf '%s\nshot %s\n' "$script" "$work/$name.png" |
    "$preview" --assets "$assets" --scale 0.375 - >/dev/null
  pngquant --force --strip --speed 1 --output "$out/$name.png" 64 -- "$work/$name.png"
}

paint home "wait 1.5"
paint spa "$(upto spa '^down @Shower_Icon' '^# Yellow mask')
wait 0.5"
paint studio "$(upto makeup '^dump')
wait 0.5"
paint wardrobe "$(upto dressup '^dump')"
ls -l "$out"/*.png | awk '{ printf "%s  %d KB\n", $NF, ($5 + 1023) / 1024 }'
