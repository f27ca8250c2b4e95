#!/usr/bin/env bash
# The runner's sprite frame (sprites_frame) beside LÖVE 11.4 drawing the same scene
# (bench/love_sprites), both on SDL's offscreen driver over Mesa's llvmpipe at 640 x 360, no
# pacing: 0, 1,000 and 10,000 movers, and 10,000 movers whose Step asks place_meeting (the
# engine alone). Runs interleaved, REPS rounds (default 5), and prints per case the median and
# the spread (lowest..highest) of each time, and the ratio of the medians engine / LÖVE.
#
#   bench/sprites_frame/compare.sh [path/to/sprites_frame]
#   env: REPS (5), FRAMES (300), WARM (30), CPUS (a taskset list such as 2-5: both pinned there)
#
# LÖVE is a benchmark reference only (Debian package love; scripts/bench.sh installs it).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
engine="${1:-$here/../../build/bench/bench/sprites_frame}"
love_dir="$here/../love_sprites"
reps=${REPS:-5}
export FRAMES=${FRAMES:-300} WARM=${WARM:-30}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
command -v love >/dev/null || { echo "love is not installed (apt-get install love)" >&2; exit 1; }
[ -x "$engine" ] || { echo "no sprites_frame at $engine (build the bench build first)" >&2; exit 1; }
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cases=("0" "1000" "10000" "10000 meeting")
for ((r = 0; r < reps; ++r)); do
  for c in "${cases[@]}"; do
    set -- $c
    n=$1 form=${2:-plain}
    # Alternate which one runs first, so neither always meets the machine's same moment.
    runs=(engine love)
    ((r % 2)) && runs=(love engine)
    for who in "${runs[@]}"; do
      if [ "$who" = love ]; then
        [ "$form" = meeting ] && continue
        SPRITES=$n "${pin[@]}" love "$love_dir" 2>/dev/null | grep '^love ' >>"$out/love-$n-$form"
      else
        "${pin[@]}" "$engine" "$n" "$form" 2>/dev/null | grep '^engine ' >>"$out/engine-$n-$form"
      fi
    done
  done
done

# "median lowest highest" of field NAME over the lines of a file.
stats() {
  sed -n "s/.* $2=\\([0-9.]*\\).*/\\1/p" "$1" | sort -g |
    awk '{v[NR] = $1} END {if (NR == 0) {print "- - -"; exit}
         m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
         printf "%.3f %.3f %.3f\n", m, v[1], v[NR]}'
}
cell() {  # median [low..high]
  set -- $1
  if [ "$1" = - ]; then printf '%22s' "-"; else printf '%22s' "$1 [$2..$3]"; fi
}

printf '\nSprite frame, %d rounds of %d frames; milliseconds per frame: median [lowest..highest]\n' \
  "$reps" "$FRAMES"
printf '%-16s %22s %22s %7s\n' case "LÖVE frame" "engine frame" ratio
for c in "${cases[@]}"; do
  set -- $c
  n=$1 form=${2:-plain}
  e=$(stats "$out/engine-$n-$form" frame_ms)
  if [ -s "$out/love-$n-$form" ] 2>/dev/null; then l=$(stats "$out/love-$n-$form" frame_ms); else l="- - -"; fi
  ratio=$(awk -v e="${e%% *}" -v l="${l%% *}" 'BEGIN {print (l == "-" || l == 0) ? "-" : sprintf("%.2f", e / l)}')
  printf '%-16s %s %s %7s\n' "$n $form" "$(cell "$l")" "$(cell "$e")" "$ratio"
done

printf '\nWhere the engine frame goes (ms, median [lowest..highest])\n'
printf '%-16s %22s %22s %22s %22s %22s %22s\n' case begin step "step events" draw present rest
for c in "${cases[@]}"; do
  set -- $c
  n=$1 form=${2:-plain}
  f="$out/engine-$n-$form"
  printf '%-16s %s %s %s %s %s %s\n' "$n $form" "$(cell "$(stats "$f" begin_ms)")" \
    "$(cell "$(stats "$f" step_ms)")" \
    "$(cell "$(stats "$f" step_events_ms)")" "$(cell "$(stats "$f" draw_ms)")" \
    "$(cell "$(stats "$f" present_ms)")" "$(cell "$(stats "$f" rest_ms)")"
done

printf '\nWhere the LÖVE frame goes (ms, median [lowest..highest])\n'
printf '%-16s %22s %22s %22s\n' case update draw rest
for c in "${cases[@]}"; do
  set -- $c
  n=$1 form=${2:-plain}
  f="$out/love-$n-$form"
  [ -s "$f" ] || continue
  printf '%-16s %s %s %s\n' "$n $form" "$(cell "$(stats "$f" update_ms)")" \
    "$(cell "$(stats "$f" draw_ms)")" "$(cell "$(stats "$f" rest_ms)")"
done
