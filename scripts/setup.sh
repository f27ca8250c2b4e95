#!/usr/bin/env bash
# Installs every Debian package the project needs, when missing (fresh Debian 12, as root).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang  # the game data builder must also compile with clang (fuzzing builds use it)
  lld  # links the test builds (cmake/Compiler.cmake)
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libzip-dev libutf8proc-dev libpcre3-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev  # image codecs
  libsdl2-dev libcurl4-openssl-dev
  zenity  # the dialogs of runs on a desktop (tests use a stand-in)
  libvorbisidec-dev libogg-dev  # Ogg Vorbis decoding (integer decoder)
  libvorbis-dev  # encodes the Ogg test sounds, and the decode benchmark's reference
  libgl1-mesa-dri libgl-dev libegl-dev  # software OpenGL for the offscreen video driver
  rapidjson-dev  # reference for the JSON benchmark only
  libssl-dev  # SHA-256 for the game's account sign-in (PKCE); the WebSocket test peer's SHA-1 and base64
  liblua5.4-dev  # reference for the interpreter benchmarks only
  libfreetype-dev fonts-dejavu-core  # font files at run time; the DejaVu faces for the built-in font tool and the font tests
  libbox2d-dev  # rigid bodies for physics; the spatial tree's benchmark reference
  openssl  # certificates the HTTP tests make
  xvfb libx11-dev  # the full-screen launch test runs the game on a virtual X display and reads it
  # (libX11's headers also serve the key read of an unfocused window, which links nothing)
  libxtst-dev  # the physical-key test presses keys on the virtual display through XTest
  openbox  # the full-screen tests also switch under a window manager
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
