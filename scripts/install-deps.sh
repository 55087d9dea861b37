#!/usr/bin/env bash
# Installs the Debian packages Mirevale builds and tests with. Idempotent:
# packages already present are skipped, and apt is only touched when
# something is missing. Must run as root (or through sudo) on Debian 12.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache clang lld
  # clang's sanitizer and libFuzzer runtime (only recommended by clang): the
  # reader's fuzz target links against it
  libclang-rt-14-dev
  # libraries
  libsdl2-dev libfreetype-dev
  libopenvdb-dev libtbb-dev libboost-iostreams-dev
  libopenexr-dev libimath-dev
  libcurl4-openssl-dev libstb-dev librtmidi-dev libepoxy-dev
  libassimp-dev zlib1g-dev nlohmann-json3-dev
  # the desktop under the splash screen
  libx11-dev
  # tests and benchmarks (xdotool: the viewport window bench's keys and clicks)
  libgtest-dev libgmock-dev libbenchmark-dev xdotool
  # headless OpenGL (Mesa llvmpipe) and a virtual display
  libgl1-mesa-dri libegl-mesa0 libegl-dev libgl-dev xvfb xauth
  # desktop file dialogs
  zenity
  # reading exported EXR and VDB files back in tests
  openexr python3-openvdb
  # the UI fonts and the icon font, built into the program
  fonts-roboto-unhinted fonts-dejavu-core fonts-material-design-icons-iconfont
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
