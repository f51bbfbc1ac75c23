#!/bin/sh
# Installs Brevik from the folder this script is in, without building anything:
#   the plug-in bundles Brevik.vst3 to ~/.vst3 and Brevik.lv2 to ~/.lv2, where every Linux VST3 and
#   LV2 host looks, the CLAP plug-in Brevik.clap with its brevik/ folder to ~/.clap, where CLAP
#   hosts look, and brevik-render to ~/.local/bin with its manual page in ~/.local/share/man/man1;
#   or, with --prefix DIR, to DIR/lib/vst3, DIR/lib/lv2, DIR/lib/clap, DIR/bin and
#   DIR/share/man/man1.
# --uninstall removes what the same install put there, and the folders below ~ (or below the prefix)
# that this leaves empty.
set -eu

usage() {
  echo "usage: install.sh [--prefix DIR] [--uninstall]"
  echo "Installs Brevik.vst3 to ~/.vst3, Brevik.lv2 to ~/.lv2, Brevik.clap to ~/.clap and brevik-render"
  echo "to ~/.local/bin, or to DIR/lib/vst3, DIR/lib/lv2, DIR/lib/clap and DIR/bin; --uninstall removes"
  echo "them again."
}
fail() {
  echo "install.sh: $*" >&2
  exit 2
}

here=$(cd "$(dirname "$0")" && pwd)
prefix=""
uninstall=false
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) [ $# -ge 2 ] && [ -n "$2" ] || fail "--prefix needs a folder"; prefix=$2; shift 2 ;;
    --prefix=*) prefix=${1#--prefix=}; [ -n "$prefix" ] || fail "--prefix needs a folder"; shift ;;
    --uninstall) uninstall=true; shift ;;
    -h|--help) usage; exit 0 ;;
    *) fail "unknown argument $1 (see --help)" ;;
  esac
done

if [ -n "$prefix" ]; then
  if [ ! -d "$prefix" ]; then
    $uninstall && { echo "Nothing to remove: there is no $prefix"; exit 0; }
    mkdir -p "$prefix"
  fi
  top=$(cd "$prefix" && pwd)
  vst3=$top/lib/vst3
  clap=$top/lib/clap
  lv2=$top/lib/lv2
  bin=$top/bin
  man=$top/share/man/man1
else
  [ -n "${HOME:-}" ] || fail "HOME is not set; give --prefix"
  top=$HOME
  vst3=$HOME/.vst3
  clap=$HOME/.clap
  lv2=$HOME/.lv2
  bin=$HOME/.local/bin
  man=$HOME/.local/share/man/man1
fi

# Removes DIR and its parents while they are empty, up to (not including) $top.
prune() {
  d=$1
  while [ "$d" != "$top" ] && [ "${d#"$top"/}" != "$d" ] && [ -d "$d" ]; do
    rmdir "$d" 2>/dev/null || return 0
    d=$(dirname "$d")
  done
}

if $uninstall; then
  rm -rf "$vst3/Brevik.vst3" "$lv2/Brevik.lv2"
  rm -f "$clap/Brevik.clap" "$clap/brevik/libnorvel-pitch.so"
  prune "$clap/brevik"
  rm -f "$bin/brevik-render" "$man/brevik-render.1.gz"
  prune "$vst3"
  prune "$lv2"
  prune "$clap"
  prune "$bin"
  prune "$man"
  echo "Removed Brevik from $vst3, $lv2 and $clap and brevik-render from $bin"
  exit 0
fi

for f in lib/vst3/Brevik.vst3/Contents/x86_64-linux/Brevik.so lib/lv2/Brevik.lv2/brevik.so \
  lib/lv2/Brevik.lv2/brevik_ui.so lib/lv2/Brevik.lv2/manifest.ttl \
  lib/clap/Brevik.clap lib/clap/brevik/libnorvel-pitch.so \
  bin/brevik-render share/man/man1/brevik-render.1.gz; do
  [ -e "$here/$f" ] || fail "$here/$f is missing; unpack the whole archive and run install.sh from it"
done

mkdir -p "$vst3" "$lv2" "$clap/brevik" "$bin" "$man"
# Each piece is copied next to its place and then moved there, so a host or a shell never sees half
# of it, and nothing of an earlier version is left inside a bundle.
rm -rf "$vst3/Brevik.vst3.new"
cp -R "$here/lib/vst3/Brevik.vst3" "$vst3/Brevik.vst3.new"
rm -rf "$vst3/Brevik.vst3"
mv "$vst3/Brevik.vst3.new" "$vst3/Brevik.vst3"
# The engine first, so that a host scanning meanwhile finds the module's resources beside it.
cp "$here/lib/clap/brevik/libnorvel-pitch.so" "$clap/brevik/libnorvel-pitch.so.new"
mv "$clap/brevik/libnorvel-pitch.so.new" "$clap/brevik/libnorvel-pitch.so"
cp "$here/lib/clap/Brevik.clap" "$clap/Brevik.clap.new"
mv "$clap/Brevik.clap.new" "$clap/Brevik.clap"
# Not named *.lv2 while it is copied, so that a host scanning meanwhile does not take it.
rm -rf "$lv2/.Brevik.lv2.new"
cp -R "$here/lib/lv2/Brevik.lv2" "$lv2/.Brevik.lv2.new"
rm -rf "$lv2/Brevik.lv2"
mv "$lv2/.Brevik.lv2.new" "$lv2/Brevik.lv2"
cp "$here/bin/brevik-render" "$bin/brevik-render.new"
mv "$bin/brevik-render.new" "$bin/brevik-render"
cp "$here/share/man/man1/brevik-render.1.gz" "$man/brevik-render.1.gz.new"
mv "$man/brevik-render.1.gz.new" "$man/brevik-render.1.gz"

echo "Installed Brevik.vst3 to $vst3, Brevik.lv2 to $lv2, Brevik.clap to $clap and brevik-render to $bin"
case ":${PATH:-}:" in
  *":$bin:"*) ;;
  *) echo "Note: $bin is not on your PATH; add it to run brevik-render by name." ;;
esac
