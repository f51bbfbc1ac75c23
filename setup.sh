#!/usr/bin/env bash
# Installs what is missing, builds Brevik, installs the bundle to ~/.vst3 (or to
# <prefix>/lib/vst3 with --prefix <prefix>) and renders the demo through the installed bundle.
set -euo pipefail
cd "$(dirname "$0")"

prefix=""
if [ "${1:-}" = "--prefix" ]; then
  prefix="${2:?--prefix needs a folder}"
fi

scripts/install-deps.sh
jobs=$(nproc)
args=(-S . -B build -DCMAKE_BUILD_TYPE=Release -DBREVIK_BUILD_TESTS=OFF -DBREVIK_BUILD_BENCH=OFF)
if [ -n "$prefix" ]; then
  args+=("-DBREVIK_USER_INSTALL=OFF" "-DCMAKE_INSTALL_PREFIX=$prefix")
else
  args+=("-DBREVIK_USER_INSTALL=ON")
fi
cmake "${args[@]}"
cmake --build build -j"$jobs"
cmake --install build
if [ -n "$prefix" ]; then
  installed="$prefix/lib/vst3/Brevik.vst3"
else
  installed="$HOME/.vst3/Brevik.vst3"
fi
echo "Installed Brevik.vst3 to $(dirname "$installed")"
build/tools/brevik-render/brevik-render --bundle "$installed"
