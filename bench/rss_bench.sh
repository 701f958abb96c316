#!/usr/bin/env bash
# Resident memory of the release headless runner after 100, 1,000 and 10,000 screen visits.
# One round goes home -> menu -> spa -> studio -> wardrobe -> menu -> home (six visits) through
# the real buttons, with a dump at its end, as a program driving the runner through a pipe
# would. Prints one line per checkpoint: visits, VmRSS and VmHWM in kB.
#   bench/rss_bench.sh [build/platform/headless/salon-headless]
set -euo pipefail
runner=${1:-"$(dirname "$0")/../build/platform/headless/salon-headless"}
round=$'tap @Play_Button\nwait 2.2\ntap @Spa_Button\nwait 1.2\ntap @Next_Button\nwait 1.2\ntap @Next_Button\nwait 1.2\ntap @Menu_Button\nwait 2.2\ntap @Home_Button\nwait 1.2\ndump'

coproc RUNNER { exec "$runner" -; }
pid=$RUNNER_PID
visits=0
printf '%8s %12s %12s\n' visits rss_kB peak_kB
for target in 100 1000 10000; do
  while (( visits < target )); do
    printf '%s\n' "$round" >&"${RUNNER[1]}"
    # head, not read: bash's read takes a pipe one byte at a time, slower than the game itself.
    dump=$(head -n 1 <&"${RUNNER[0]}")
    [[ $dump == *'"screen": "Home_Screen"'* ]] || { echo "round did not end at home: ${dump:0:200}" >&2; exit 1; }
    visits=$(( visits + 6 ))
  done
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  printf '%8d %12d %12d\n' "$visits" "$rss" "$peak"
done
echo quit >&"${RUNNER[1]}"
wait "$pid"
