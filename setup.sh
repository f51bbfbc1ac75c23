#!/usr/bin/env bash
# Installs what is missing, builds Brevik and installs it: the bundles to ~/.vst3 and ~/.lv2,
# Brevik.clap to ~/.clap and brevik-render to ~/.local/bin (or, with --prefix <prefix>, to
# <prefix>/lib/vst3, <prefix>/lib/lv2, <prefix>/lib/clap and <prefix>/bin), then renders the demo
# with the installed brevik-render through the installed VST3 bundle.
set -euo pipefail
cd "$(dirname "$0")"

prefix=""
if [ "${1:-}" = "--prefix" ]; then
  prefix=$(realpath -m "${2:?--prefix needs a folder}")
fi

scripts/install-deps.sh
jobs=$(nproc)
args=(-S . -B build -DCMAKE_BUILD_TYPE=Release -DBREVIK_BUILD_TESTS=OFF -DBREVIK_BUILD_BENCH=OFF)
if [ -n "$prefix" ]; then
  args+=("-DBREVIK_USER_INSTALL=OFF" "-DCMAKE_INSTALL_PREFIX=$prefix")
  vst3="$prefix/lib/vst3"
  clap="$prefix/lib/clap"
  lv2="$prefix/lib/lv2"
  bin="$prefix/bin"
else
  args+=("-DBREVIK_USER_INSTALL=ON")
  vst3="$HOME/.vst3"
  clap="$HOME/.clap"
  lv2="$HOME/.lv2"
  bin="$HOME/.local/bin"
fi
cmake "${args[@]}"
cmake --build build -j"$jobs"
cmake --install build
echo "Installed Brevik.vst3 to $vst3, Brevik.lv2 to $lv2, Brevik.clap to $clap and brevik-render to $bin"
case ":$PATH:" in
  *":$bin:"*) ;;
  *) echo "Note: $bin is not on your PATH; add it to run brevik-render by name." ;;
esac
"$bin/brevik-render"
