#!/usr/bin/env bash
# Fails when a C or C++ file of the tree is not as clang-format (.clang-format) would write it.
# With --fix it rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' '*.inc')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2> format.log; then
  grep -m 20 'error:' format.log >&2 || true
  rm -f format.log
  echo "check-format: files differ from clang-format's layout; run scripts/check-format.sh --fix" >&2
  exit 1
fi
rm -f format.log
echo "check-format: ${#files[@]} files as clang-format writes them"
