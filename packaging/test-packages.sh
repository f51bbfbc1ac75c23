#!/usr/bin/env bash
# test-packages.sh BUILD_DIR: makes the Debian package, the RPM and the tarball from a finished
# build and tries them as a user would, without changing the machine: lintian on the Debian
# package; the package unpacked into a scratch folder (dpkg-deb -x), its files and declared
# dependencies checked against the shared libraries its binaries link, the CLAP module's one export,
# and the unpacked brevik-render run; rpmlint on the RPM, the RPM unpacked (rpm2cpio | cpio), its
# files the Debian package's in its own layout, its Requires the libraries its binaries link, and
# its brevik-render run; the AppStream metainfo of both validated (appstreamcli); the tarball's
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

for tool in lintian rpmlint rpm2cpio cpio appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
source_dir=$(sed -n 's/^Brevik_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/packages/brevik_${version}_amd64.deb"
rpm="$build/packages/brevik-${version}-1.x86_64.rpm"
tgz="$build/packages/brevik-${version}-linux-x86_64.tar.gz"
rm -f "$deb" "$rpm" "$tgz"
(cd "$build" && cpack -G "DEB;RPM;TGZ" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; exit 1; }
for f in "$deb" "$rpm" "$tgz"; do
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
# What the distributions' packages add: the AppStream metainfo and the editor pictures.
metainfo=share/metainfo/org.kovproject.brevik.metainfo.xml
screenshots="editor-quellon.png editor-quellon-2009.png"
distro_files=$(
  echo $metainfo
  for f in $screenshots; do echo "share/brevik/screenshots/$f"; done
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
is_elf() { [ "$(head -c4 "$1" | od -An -c | tr -d ' ')" = '177ELF' ]; }
# The Debian packages that own the shared libraries named (sonames), one a line.
owners_of() {
  for lib in "$@"; do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ { print $NF; exit }')
    [ -n "$path" ] || { echo "unresolved:$lib"; continue; }
    # dpkg knows a library by the path its package ships, which may be the link or the file.
    { dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null || echo "unowned:$lib"; } | head -1 | cut -d: -f1
  done | sorted -u
}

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
check "package files" "$( (echo "$prefix_files"; echo "$distro_files") | sed 's|^|usr/|' | sorted)" "$(files_below "$scratch/deb")"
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
    is_elf "$f" || continue
    readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
  done | sorted -u
)
owners=$(owners_of $needed)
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

echo "== the AppStream metainfo"
# Any error or warning of appstreamcli fails; its notes (I:, P:) are shown only.
status=0
appstreamcli validate --no-net --pedantic "$scratch/deb/usr/$metainfo" >"$scratch/appstream.log" 2>&1 || status=$?
cat "$scratch/appstream.log"
if [ "$status" -ne 0 ] || grep -qE '^[EW]: ' "$scratch/appstream.log"; then
  fail "appstreamcli finds problems in the metainfo (above)"
fi
cmp -s "$scratch/deb/usr/$metainfo" "$build/packaging/$metainfo" || fail "the Debian package's metainfo is not the build's"
check "metainfo's newest release is this version" "$version" \
  "$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$scratch/deb/usr/$metainfo" | head -1)"
# What it says the package provides: the three plug-ins and the renderer, files of the lists above.
check "metainfo's provides" "$(printf '%s\n' Brevik.clap Brevik.lv2 Brevik.vst3 brevik-render)" \
  "$(sed -n 's/.*<\(library\|binary\)>\(.*\)<\/.*/\2/p' "$scratch/deb/usr/$metainfo" | sorted)"
for f in $screenshots; do
  cmp -s "$scratch/deb/usr/share/brevik/screenshots/$f" "$source_dir/docs/$f" ||
    fail "the package's $f is not the picture the README shows"
done

echo "== rpmlint $(basename "$rpm")"
# The messages left, each explained in the README: a package built here is not signed (the
# distributor signs with its key), Brevik has no web page and no licence yet, the engine is one
# file linked into the three plug-ins' folders, and rpmlint 2.4 looks for a manual page by its
# section instead of its name. Any other error or warning fails.
explained=$(printf '%s\n' \
  'E: no-signature' \
  'W: no-url-tag' \
  'W: invalid-license LicenseRef-proprietary' \
  'W: no-manual-page-for-binary brevik-render' \
  'W: cross-directory-hard-link /usr/lib64/lv2/Brevik.lv2/brevik/libnorvel-pitch.so /usr/lib64/clap/brevik/libnorvel-pitch.so' \
  'W: cross-directory-hard-link /usr/lib64/vst3/Brevik.vst3/Contents/Resources/brevik/libnorvel-pitch.so /usr/lib64/clap/brevik/libnorvel-pitch.so' \
  'W: cross-directory-hard-link /usr/lib64/vst3/Brevik.vst3/Contents/Resources/brevik/libnorvel-pitch.so /usr/lib64/lv2/Brevik.lv2/brevik/libnorvel-pitch.so')
rpmlint -c "$source_dir/packaging/rpmlint.toml" "$rpm" >"$scratch/rpmlint.log" 2>&1 || true
grep -q ' packages and .* checked' "$scratch/rpmlint.log" || fail "rpmlint did not run: $(cat "$scratch/rpmlint.log")"
messages=$(sed -n 's/^brevik\.x86_64: //p' "$scratch/rpmlint.log")
echo "$messages"
unexplained=$(echo "$messages" | grep -E '^[EW]: ' | grep -vxF "$explained" || true)
[ -z "$unexplained" ] || fail "rpmlint: $unexplained"

echo "== the RPM, unpacked"
check "RPM name, version, release, architecture" "brevik $version 1 x86_64" \
  "$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{ARCH}' "$rpm" 2>/dev/null)"
mkdir -p "$scratch/rpm"
rpm2cpio "$rpm" | (cd "$scratch/rpm" && cpio -idm --quiet)
# The Debian package's files, byte for byte, with the plug-ins in lib64 and the two links that
# VST3 and CLAP hosts follow from lib.
rpm_files=$( (echo "$prefix_files"; echo "$distro_files") | sed 's|^lib/|lib64/|; s|^|usr/|'
  printf '%s\n' usr/lib/vst3/Brevik.vst3 usr/lib/clap/Brevik.clap)
check "RPM files" "$(echo "$rpm_files" | sorted)" "$(files_below "$scratch/rpm")"
for f in $(cd "$scratch/deb" && find . -type f | sed 's|^\./||'); do
  cmp -s "$scratch/deb/$f" "$scratch/rpm/$(echo "$f" | sed 's|^usr/lib/|usr/lib64/|')" ||
    fail "the RPM's $f is not the Debian package's"
done
check "RPM link to the VST3 bundle" "../../lib64/vst3/Brevik.vst3" "$(readlink "$scratch/rpm/usr/lib/vst3/Brevik.vst3")"
check "RPM link to the CLAP plug-in" "../../lib64/clap/Brevik.clap" "$(readlink "$scratch/rpm/usr/lib/clap/Brevik.clap")"
check "the RPM's three engines are one file" "1" \
  "$(stat -c %i "$scratch"/rpm/usr/lib64/{vst3/Brevik.vst3/Contents/Resources,lv2/Brevik.lv2,clap}/brevik/libnorvel-pitch.so |
    sort -u | wc -l)"

# Requires names exactly the sonames the shipped binaries link (and the loader they ask for), which
# are the libraries of the Debian package's Depends; nothing else from the build machine.
requires=$(rpm -qpR "$rpm" 2>/dev/null)
echo "Requires: $(echo $requires)"
sonames=$(echo "$requires" | grep -v -e '^rpmlib(' -e '^rtld(GNU_HASH)$' | sed 's/(.*//' | sorted -u)
linked=$(
  find "$scratch/rpm" -type f | while read -r f; do
    is_elf "$f" || continue
    readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
    readelf -l "$f" | sed -n 's|.*Requesting program interpreter: .*/\(.*\)\]|\1|p'
  done | sorted -u
)
check "RPM requires the sonames its binaries link" "$linked" "$sonames"
check "RPM requires the libraries of the Debian package" "$declared" "$(owners_of $sonames)"
if [ -x "$build/tests/compat/glibc-needs" ]; then
  check "RPM's newest glibc is glibc-needs's" "$glibc" \
    "$(echo "$requires" | sed -n 's/.*(GLIBC_\([0-9.]*\))(64bit)$/\1/p' | sort -V | tail -1)"
fi
check "RPM provides no library from the plug-ins" \
  "$(printf '%s\n' "brevik = $version-1" "brevik(x86-64) = $version-1" 'metainfo()' 'metainfo(org.kovproject.brevik.metainfo.xml)' | sorted)" \
  "$(rpm -qp --provides "$rpm" 2>/dev/null | sorted)"

try_clap "unpacked RPM, through its link" "$scratch/rpm/usr/lib/clap/Brevik.clap"
try_lv2 "unpacked RPM" "$scratch/rpm/usr/lib64/lv2"
try_renderer "unpacked RPM, --bundle" "$scratch/rpm/usr/bin/brevik-render" \
  "$scratch/rpm/usr/lib64/vst3/Brevik.vst3" --bundle "$scratch/rpm/usr/lib64/vst3/Brevik.vst3"
for format in vst3 lv2 clap; do
  # The renderer finds each plug-in installed with it: in lib64, or through its link in lib.
  want="$scratch/rpm/usr/lib64/lv2/Brevik.lv2"
  [ "$format" = lv2 ] || want="$scratch/rpm/usr/lib/$format/Brevik.$format"
  HOME="$scratch/home" try_renderer "unpacked RPM, its own $format plug-in" "$scratch/rpm/usr/bin/brevik-render" \
    "$want" --format "$format"
done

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
ls -l "$deb" "$rpm" "$tgz" | awk '{ print $5, $NF }'
if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "packages: all checks passed"
