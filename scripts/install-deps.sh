#!/usr/bin/env bash
# Installs the Debian packages Brevik builds and tests with, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang clang-format
  libclang-rt-dev  # clang's sanitizer and libFuzzer run-times, for the fuzzers
  libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev libxcb-xtest0-dev xvfb
  zlib1g-dev libpng-dev libsndfile1-dev
  libfreetype-dev fonts-dejavu-core valgrind
  dpkg-dev lintian sox
  rpm rpm2cpio cpio rpmlint appstream  # the RPM (rpmbuild), unpacked and checked, and the AppStream metainfo
  lv2-dev liblilv-dev lilv-utils sordi  # LV2's headers; lilv for the LV2 test host, lv2_validate
  qemu-user  # runs the shipped binaries on an emulated baseline x86-64 processor
  ardour     # the project round trip in a real host: ardour7-lua, headless on the Dummy backend
  jalv jackd2 libsuil-0-0 libjack-jackd2-dev  # the LV2 editor in jalv.gtk3 on a dummy JACK server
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
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
