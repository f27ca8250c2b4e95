#!/usr/bin/env bash
# Builds the runner, the manifest generator and the data builder (release), writes the sample
# manifest with the game table's lines, builds the sample game data file and runs the game on
# it; headless when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Clones and work trees in other folders share cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tarnwick tarnwick-build tarnwick-manifest
mkdir -p build/release/game
build/release/game/module/tarnwick-manifest game/sample/manifest.txt build/release/game/sample.manifest
build/release/tools/builder/tarnwick-build build/release/game/sample.manifest build/release/game/sample.win
args=(-game build/release/game/sample.win "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  args+=(-headless)
fi
exec build/release/src/runner/tarnwick "${args[@]}"
