#!/usr/bin/env bash
# Builds the benchmarks (release, no sanitizer) and runs them; pass a filter regex. Then times the
# script workloads (bench/script) beside Lua 5.4 and LuaJIT running the same algorithms
# (bench/script/work.lua): interleaved, REPS repetitions (default 5), medians and ratios.
# JOBS limits build parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Clones and work trees in other folders share cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
jobs=${JOBS:-$(nproc)}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF -DENGINE_BENCH=ON >/dev/null
cmake --build build/bench -j "$jobs"
filter="${1:-.}"
for b in build/bench/bench/bench_*; do
  [ -x "$b" ] && "$b" --benchmark_filter="$filter"
done

# The script workloads need the Lua interpreters as references (benchmark only, not the tests).
if [ "$filter" = "." ] || echo "script" | grep -Eq -- "$filter"; then
  if ! command -v lua5.4 >/dev/null || ! command -v luajit >/dev/null; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends lua5.4 luajit
  fi
  work=build/bench/bench/script_work
  lua=bench/script/work.lua
  reps=${REPS:-5}
  declare -A times
  # Seconds from a line "... NAME T s (result R)".
  seconds() { sed -n 's/.* \([0-9.]*\) s (result .*/\1/p'; }
  # Each compiled workload and the Lua workload it is timed against: the variants run the same
  # algorithm another way (built-in member names, the map accessor's update, a struct as a map).
  pairs="arrays:arrays structs:structs structs_builtin:structs strings:strings maps:maps
         maps_update:maps struct_map:maps"
  for ((r = 0; r < reps; ++r)); do
    for w in arrays structs strings maps; do
      times[lua54 $w]+="$(lua5.4 "$lua" "$w" | seconds) "
      times[luajit $w]+="$(luajit "$lua" "$w" | seconds) "
    done
    for p in $pairs; do
      w=${p%%:*}
      times[written $w]+="$("$work" "$w" | seconds) "
      times[presized $w]+="$("$work" "$w" presized | seconds) "
    done
  done
  median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
  printf '\nScript workloads, median of %d runs (seconds; ratio = compiled / Lua)\n' "$reps"
  printf '%-16s %8s %8s %9s %9s %12s %12s %13s %13s\n' workload lua5.4 luajit written presized \
    "written/5.4" "written/jit" "presized/5.4" "presized/jit"
  for p in $pairs; do
    w=${p%%:*} ref=${p##*:}
    l=$(echo "${times[lua54 $ref]}" | median)
    j=$(echo "${times[luajit $ref]}" | median)
    a=$(echo "${times[written $w]}" | median)
    q=$(echo "${times[presized $w]}" | median)
    awk -v w="$w" -v l="$l" -v j="$j" -v a="$a" -v p="$q" 'BEGIN {
      printf "%-16s %8.3f %8.3f %9.3f %9.3f %12.2f %12.2f %13.2f %13.2f\n", w, l, j, a, p,
             a / l, (j > 0 ? a / j : 0), p / l, (j > 0 ? p / j : 0) }'
  done
fi

# LÖVE 11.4 and Xvfb, the references of the drawing benchmarks (benchmark only, not the tests).
need_love() {
  local need=() p
  for p in love xvfb xauth; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
  done
  if [ ${#need[@]} -gt 0 ]; then
    local sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${need[@]}"
  fi
}

# The reference for the batch benchmark: LÖVE 11.4 drawing the same 100,000 quads of one image
# per frame through a SpriteBatch, on the same software renderer under Xvfb; the batch
# benchmark runs there too, so both go through X.
if [ "$filter" = "." ] || echo "BM_QuadsIntoGl" | grep -Eq -- "$filter"; then
  need_love
  export LIBGL_ALWAYS_SOFTWARE=1
  xvfb-run -a -s "-screen 0 640x360x24" love bench/love
  SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 640x360x24" \
    build/bench/bench/bench_render --benchmark_filter=Quads
fi

# The particle frame against LÖVE's ParticleSystem with the same scene, both under Xvfb.
if [ "$filter" = "." ] || echo "BM_ParticleFrameIntoGl" | grep -Eq -- "$filter"; then
  need_love
  export LIBGL_ALWAYS_SOFTWARE=1
  xvfb-run -a -s "-screen 0 640x360x24" love bench/love_particles
  SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 640x360x24" \
    build/bench/bench/bench_particles --benchmark_filter=ParticleFrameIntoGl
fi

# The reference for the frame drawing: LÖVE drawing the frame of bench/frame (the visible tiles
# and 1,000 sprites on three layers, SpriteBatches refilled every frame) at 320 x 240; the GL
# frame benchmark runs alone in its own process (it picks its device once) under the same X.
if [ "$filter" = "." ] || echo "BM_DrawFrameIntoGl" | grep -Eq -- "$filter"; then
  need_love
  export LIBGL_ALWAYS_SOFTWARE=1
  xvfb-run -a -s "-screen 0 320x240x24" love bench/love_frame
  SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 320x240x24" \
    build/bench/bench/bench_frame --benchmark_filter=IntoGl
fi

# The runner's frame of N moving sprites beside LÖVE drawing the same scene, both on SDL's
# offscreen driver over llvmpipe, interleaved (REPS rounds; CPUS pins both): medians, spreads
# and ratios (bench/sprites_frame/compare.sh).
if [ "$filter" = "." ] || echo "sprites_frame" | grep -Eq -- "$filter"; then
  need_love
  bench/sprites_frame/compare.sh build/bench/bench/sprites_frame
fi
