#!/usr/bin/env bash
# test-packages.sh BUILD_DIR: makes the Debian package and the tarball from a finished build and
# tries them as a user would, without changing the machine: lintian on the package; the package
# unpacked into a scratch folder (dpkg-deb -x), its files and declared dependencies checked against
# the shared libraries its binaries link, the CLAP module's one export, and the unpacked brevik-render run; the tarball's
# install.sh into a scratch prefix and into a scratch home, brevik-render run from there without
# --bundle, and --uninstall leaving nothing behind.
set -euo pipefail

build=$(cd "${1:?usage: test-packages.sh BUILD_DIR}" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/brevik-packages.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# check WHAT EXPECTED ACTUAL
check() {
  if [ "$2" != "$3" ]; then
    fail "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2 || true
  fi
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
deb="$build/packages/brevik_${version}_amd64.deb"
tgz="$build/packages/brevik-${version}-linux-x86_64.tar.gz"
rm -f "$deb" "$tgz"
(cd "$build" && cpack -G "DEB;TGZ" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; exit 1; }
for f in "$deb" "$tgz"; do
  [ -f "$f" ] || { echo "cpack made no $f" >&2; exit 1; }
done

# The files every install carries, below its prefix; the snapshots are the build's.
snapshots=$(cd "$build/Brevik.vst3/Contents/Resources" && ls Snapshots/*.png)
[ "$(echo "$snapshots" | wc -l)" -eq 4 ] || fail "the build has not the 4 snapshots: $snapshots"
bundle_files=$(
  echo Contents/x86_64-linux/Brevik.so
  echo Contents/Resources/brevik/libnorvel-pitch.so
  echo Contents/Resources/moduleinfo.json
  echo "$snapshots" | sed 's|^|Contents/Resources/|'
)
clap_files=$(printf '%s\n' Brevik.clap brevik/libnorvel-pitch.so)
# The LV2 bundle: its module, its UI module, the engine and the descriptions the build wrote.
lv2_descriptions=$(cd "$build/Brevik.lv2" && ls *.ttl)
[ "$(echo "$lv2_descriptions" | wc -l)" -eq 5 ] || fail "the build has not the 5 LV2 descriptions: $lv2_descriptions"
lv2_files=$(
  echo brevik.so
  echo brevik_ui.so
  echo brevik/libnorvel-pitch.so
  echo "$lv2_descriptions"
)
prefix_files=$(
  echo bin/brevik-render
  echo "$bundle_files" | sed 's|^|lib/vst3/Brevik.vst3/|'
  echo "$lv2_files" | sed 's|^|lib/lv2/Brevik.lv2/|'
  echo "$clap_files" | sed 's|^|lib/clap/|'
  printf '%s\n' share/doc/brevik/README.md share/doc/brevik/changelog.gz share/doc/brevik/copyright
  echo share/man/man1/brevik-render.1.gz
)
# The CLAP module where it lies, through our CLAP test host: it loads, makes both classes and finds
# its engine beside it (init opens the engine).
try_clap() {
  local what=$1 module=$2 tests="$build/tests/clap/clap_module_test"
  [ -x "$tests" ] || return 0
  BREVIK_CLAP="$module" "$tests" --gtest_brief=1 --gtest_filter='ClapModule.*' >"$scratch/clap.log" 2>&1 ||
    fail "$what: the CLAP module does not load and run: $(tail -5 "$scratch/clap.log")"
}
files_below() { (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort; }
sorted() { LC_ALL=C sort "$@"; }

# A render through an unpacked or installed renderer: the bundle it lists, and a short render.
try_renderer() {
  local what=$1 renderer=$2 want_bundle=$3
  shift 3
  local out
  out=$("$renderer" "$@" --list 2>&1 | head -1) || true
  check "$what: --list names the bundle used" "Bundle $want_bundle (KOV Project)" "$out"
  rm -f "$scratch/render.wav"
  if ! "$renderer" "$@" -q --set "Semi Tones A=-12" -o "$scratch/render.wav" 2>"$scratch/render.err"; then
    fail "$what: the render failed: $(cat "$scratch/render.err")"
  elif [ "$(stat -c %s "$scratch/render.wav")" -lt 2400000 ]; then
    fail "$what: the rendered demo is too short"
  fi
  check "$what: --version" "brevik-render (Brevik) $version" "$("$renderer" --version)"
}

# An installed LV2 bundle as a host finds it: both classes listed from its folder alone (lv2ls,
# when lilv-utils is there).
try_lv2() {
  local what=$1 dir=$2
  command -v lv2ls >/dev/null || return 0
  check "$what: the LV2 classes found in $dir" "$(printf '%s\n' https://kovproject.org/brevik https://kovproject.org/brevik-2009)" \
    "$(LV2_PATH="$dir" lv2ls 2>/dev/null | sorted)"
}

echo "== lintian $(basename "$deb")"
# No licence has been chosen yet, so complaints about the copyright file are expected; anything else
# that lintian calls an error fails.
lintian --display-info "$deb" >"$scratch/lintian.log" 2>&1 || true
grep -v '^running with root privileges' "$scratch/lintian.log" || true
errors=$(grep '^E: ' "$scratch/lintian.log" | grep -Eiv 'copyright|licen[cs]e' || true)
[ -z "$errors" ] || fail "lintian errors: $errors"

echo "== the Debian package, unpacked"
dpkg-deb -x "$deb" "$scratch/deb"
check "package files" "$(echo "$prefix_files" | sed 's|^|usr/|' | sorted)" "$(files_below "$scratch/deb")"
check "package name" "brevik" "$(dpkg-deb -f "$deb" Package)"
check "package version" "$version" "$(dpkg-deb -f "$deb" Version)"
check "package architecture" "amd64" "$(dpkg-deb -f "$deb" Architecture)"
check "changelog version" "brevik ($version)" "$(zcat "$scratch/deb/usr/share/doc/brevik/changelog.gz" | head -1 | cut -d' ' -f1-2)"
cmp -s "$scratch/deb/usr/lib/vst3/Brevik.vst3/Contents/Resources/moduleinfo.json" \
  "$build/Brevik.vst3/Contents/Resources/moduleinfo.json" || fail "the package's moduleinfo.json is not the build's"
for f in $lv2_descriptions; do
  cmp -s "$scratch/deb/usr/lib/lv2/Brevik.lv2/$f" "$build/Brevik.lv2/$f" || fail "the package's $f is not the build's"
done
for so in "$scratch"/deb/usr/lib/vst3/Brevik.vst3/Contents/x86_64-linux/Brevik.so \
  "$scratch"/deb/usr/lib/vst3/Brevik.vst3/Contents/Resources/brevik/libnorvel-pitch.so \
  "$scratch"/deb/usr/lib/lv2/Brevik.lv2/brevik.so "$scratch"/deb/usr/lib/lv2/Brevik.lv2/brevik_ui.so \
  "$scratch"/deb/usr/lib/lv2/Brevik.lv2/brevik/libnorvel-pitch.so "$scratch"/deb/usr/lib/clap/Brevik.clap "$scratch"/deb/usr/lib/clap/brevik/libnorvel-pitch.so; do
  check "$(basename "$so") is a shared object, not an executable file" "644" "$(stat -c %a "$so")"
done

# The LV2 UI module exports its descriptor function and nothing else.
exports=$(nm -D --defined-only "$scratch/deb/usr/lib/lv2/Brevik.lv2/brevik_ui.so" | awk '{ print $NF }')
check "brevik_ui.so exports lv2ui_descriptor only" "lv2ui_descriptor" "$exports"

# The CLAP module exports its entry record and nothing else, and carries the same engine as the bundle.
exports=$(nm -D --defined-only "$scratch/deb/usr/lib/clap/Brevik.clap" | awk '{ print $NF }')
check "Brevik.clap exports clap_entry only" "clap_entry" "$exports"
cmp -s "$scratch/deb/usr/lib/clap/brevik/libnorvel-pitch.so" \
  "$scratch/deb/usr/lib/vst3/Brevik.vst3/Contents/Resources/brevik/libnorvel-pitch.so" ||
  fail "the CLAP module's engine is not the bundle's"

# Depends names exactly the packages that own the shared libraries the binaries link, each with a
# version, and glibc among them.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
declared=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sorted)
needed=$(
  find "$scratch/deb" -type f | while read -r f; do
    [ "$(head -c4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
  done | sorted -u
)
owners=$(
  for lib in $needed; do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ { print $NF; exit }')
    [ -n "$path" ] || { echo "unresolved:$lib"; continue; }
    # dpkg knows a library by the path its package ships, which may be the link or the file.
    { dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || echo "unowned:$lib"; } | head -1 | cut -d: -f1
  done | sorted -u
)
check "declared dependencies are the owners of the linked libraries ($(echo $needed))" "$owners" "$declared"
for clause in $(echo "$depends" | tr -d ' ' | tr ',' ' '); do
  case "$clause" in *"(>="*) ;; *) fail "dependency without a version: $clause" ;; esac
done
# The glibc clause is the newest glibc version the shipped binaries need, by our own check.
if [ -x "$build/tests/compat/glibc-needs" ]; then
  glibc=$("$build/tests/compat/glibc-needs" $(find "$scratch/deb" -type f \( -name '*.so' -o -name brevik-render \)))
  check "libc6 clause from glibc-needs" "libc6 (>= $glibc)" "$(echo "$depends" | tr ',' '\n' | sed 's/^ *//' | grep '^libc6 ')"
fi

try_clap "unpacked package" "$scratch/deb/usr/lib/clap/Brevik.clap"

mkdir -p "$scratch/home"
try_renderer "unpacked package, --bundle" "$scratch/deb/usr/bin/brevik-render" \
  "$scratch/deb/usr/lib/vst3/Brevik.vst3" --bundle "$scratch/deb/usr/lib/vst3/Brevik.vst3"
HOME="$scratch/home" try_renderer "unpacked package, its own bundle" "$scratch/deb/usr/bin/brevik-render" \
  "$scratch/deb/usr/lib/vst3/Brevik.vst3"

echo "== the tarball"
top="brevik-${version}-linux-x86_64"
check "tarball files" "$( (echo install.sh; echo "$prefix_files") | sed "s|^|$top/|" | sorted)" \
  "$(tar tzf "$tgz" | grep -v '/$' | sorted)"
mkdir -p "$scratch/tar"
tar xzf "$tgz" -C "$scratch/tar"
installer="$scratch/tar/$top/install.sh"

echo "-- install.sh --prefix"
mkdir -p "$scratch/prefix"
"$installer" --prefix "$scratch/prefix"
check "installed under the prefix" "$(printf '%s\n' bin/brevik-render share/man/man1/brevik-render.1.gz \
  "$(echo "$bundle_files" | sed 's|^|lib/vst3/Brevik.vst3/|')" \
  "$(echo "$lv2_files" | sed 's|^|lib/lv2/Brevik.lv2/|')" \
  "$(echo "$clap_files" | sed 's|^|lib/clap/|')" | sorted)" "$(files_below "$scratch/prefix")"
try_lv2 "prefix install" "$scratch/prefix/lib/lv2"
HOME="$scratch/home" try_renderer "prefix install" "$scratch/prefix/bin/brevik-render" \
  "$scratch/prefix/lib/vst3/Brevik.vst3"
"$installer" --prefix "$scratch/prefix" --uninstall
check "nothing left under the prefix after --uninstall" "" "$(cd "$scratch/prefix" && find . -mindepth 1)"

echo "-- install.sh for one user"
HOME="$scratch/home" "$installer"
check "installed for the user" "$(printf '%s\n' .local/bin/brevik-render .local/share/man/man1/brevik-render.1.gz \
  "$(echo "$bundle_files" | sed 's|^|.vst3/Brevik.vst3/|')" \
  "$(echo "$lv2_files" | sed 's|^|.lv2/Brevik.lv2/|')" \
  "$(echo "$clap_files" | sed 's|^|.clap/|')" | sorted)" "$(files_below "$scratch/home")"
try_lv2 "per-user install" "$scratch/home/.lv2"
try_clap "per-user install" "$scratch/home/.clap/Brevik.clap"
HOME="$scratch/home" try_renderer "per-user install" "$scratch/home/.local/bin/brevik-render" \
  "$scratch/home/.vst3/Brevik.vst3"
HOME="$scratch/home" "$installer" --uninstall
check "nothing left in the home after --uninstall" "" "$(cd "$scratch/home" && find . -mindepth 1)"

echo "== sizes"
ls -l "$deb" "$tgz" | awk '{ print $5, $NF }'
if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "packages: all checks passed"
