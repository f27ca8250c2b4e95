#!/usr/bin/env bash
# Builds the runner and the game's data file (release) and runs the game: in a window with a
# display; without one, plays the shipped demo on SDL's offscreen driver to its "Quit Game".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Clones and work trees in other folders share cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tarnwick game_data
args=(-game build/release/game/data/game.win "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
  args+=(-playback build/release/game/data/demo.rec)
fi
exec build/release/src/runner/tarnwick "${args[@]}"
