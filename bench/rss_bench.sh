#!/usr/bin/env bash
# Resident memory of the release headless runner over many screen visits.
# One round goes home -> menu -> spa -> studio -> wardrobe -> menu -> home (six visits) through
# the real buttons.
#   bench/rss_bench.sh [RUNNER]             a dump at the end of every round, as a program
#                                           driving the runner through a pipe would; one line
#                                           after 100, 1,000 and 10,000 visits
#   bench/rss_bench.sh --no-dumps [RUNNER]  no dump at all until the end (a long script on
#                                           standard input): 1,000 visits of warm-up, then one
#                                           line every 1,000 visits up to 10,000 more, and the
#                                           growth after the warm-up
# Each line: visits, VmRSS and VmHWM in kB.
set -euo pipefail
dumps=1
if [[ ${1:-} == --no-dumps ]]; then dumps=0; shift; fi
runner=${1:-"$(dirname "$0")/../build/platform/headless/salon-headless"}
round=$'tap @Play_Button\nwait 2.2\ntap @Spa_Button\nwait 1.2\ntap @Next_Button\nwait 1.2\ntap @Next_Button\nwait 1.2\ntap @Menu_Button\nwait 2.2\ntap @Home_Button\nwait 1.2'

status_kb() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }

printf '%8s %12s %12s\n' visits rss_kB peak_kB
if (( dumps )); then
  coproc RUNNER { exec "$runner" -; }
  pid=$RUNNER_PID
  visits=0
  for target in 100 1000 10000; do
    while (( visits < target )); do
      printf '%s\ndump\n' "$round" >&"${RUNNER[1]}"
      # head, not read: bash's read takes a pipe one byte at a time, slower than the game itself.
      dump=$(head -n 1 <&"${RUNNER[0]}")
      [[ $dump == *'"screen": "Home_Screen"'* ]] || { echo "round did not end at home: ${dump:0:200}" >&2; exit 1; }
      visits=$(( visits + 6 ))
    done
    printf '%8d %12d %12d\n' "$visits" "$(status_kb "$pid" VmRSS)" "$(status_kb "$pid" VmHWM)"
  done
  echo quit >&"${RUNNER[1]}"
  wait "$pid"
  exit 0
fi

# Without dumps nothing comes back to wait for: after each batch of rounds the bench waits
# until the runner sits blocked reading its empty pipe (/proc/PID/wchan), that is at home at
# the end of the last round, and measures then.
coproc RUNNER { exec "$runner" -; }
pid=$RUNNER_PID
idle() {
  for (( i = 0; i < 36000; ++i )); do
    [[ $(cat "/proc/$pid/wchan" 2>/dev/null) == *pipe_read* ]] && return 0
    sleep 0.05
  done
  echo "the runner never went idle" >&2
  exit 1
}
visits=0 base=0 last=0
for target in 1000 $(seq 2000 1000 11000); do
  batch=""
  while (( visits < target )); do batch+="$round"$'\n'; visits=$(( visits + 6 )); done
  printf '%s' "$batch" >&"${RUNNER[1]}"
  idle
  rss=$(status_kb "$pid" VmRSS)
  printf '%8d %12d %12d\n' "$visits" "$rss" "$(status_kb "$pid" VmHWM)"
  (( base == 0 )) && base=$rss
  last=$rss
done
echo dump >&"${RUNNER[1]}"
dump=$(head -n 1 <&"${RUNNER[0]}")
[[ $dump == *'"screen": "Home_Screen"'* ]] || { echo "the run did not end at home: ${dump:0:200}" >&2; exit 1; }
echo quit >&"${RUNNER[1]}"
wait "$pid"
echo "after the warm-up (1,000 visits): $(( last - base )) kB"
