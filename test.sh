#!/usr/bin/env bash
# Builds and runs every test: a warnings-as-errors build with g++, the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, a build with clang, the threading tests under
# ThreadSanitizer, and every fuzz target for a bounded time (BREVIK_FUZZ_SECONDS each, default 20);
# the packages are made from the first build and tried; first of all, the layout of the sources.
# --quick runs only the g++ suite and the package test.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
# The tree is laid out as clang-format writes it, and only the VST3 adapter knows VST3.
scripts/check-format.sh
scripts/check-vst3-boundary.sh
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DBREVIK_WERROR=ON "$@"
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 900)
}

run_suite build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The Debian package and the tarball, made from that build and tried as a user would.
packaging/test-packages.sh build-test
if [ "${1:-}" = "--quick" ]; then
  exit 0
fi
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DBREVIK_SANITIZE=address -DBREVIK_BUILD_BENCH=OFF
CC=clang CXX=clang++ run_suite build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVIK_BUILD_BENCH=OFF
# The tests that share state between the audio thread and the others, under ThreadSanitizer.
cmake -S . -B build-tsan -DBREVIK_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVIK_SANITIZE=thread -DBREVIK_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs"
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j"$jobs" -L tsan --no-tests=ignore)
# Our own fuzzers (libFuzzer, with both sanitizers), every target side by side for a bounded time.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBREVIK_WERROR=ON -DBREVIK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j"$jobs"
tests/fuzz/run.sh build-fuzz
