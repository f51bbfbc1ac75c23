#!/usr/bin/env bash
# validate.sh BUNDLE: every Turtle file of the built LV2 bundle against the LV2 schemas, all at once
# (the presets refer to the classes the other files describe). Skipped (77) without lv2_validate.
set -euo pipefail
bundle=${1:?usage: validate.sh BUNDLE}
if ! command -v lv2_validate >/dev/null; then
  echo "skipped: lv2_validate is not installed (Debian's lilv-utils and sordi)"
  exit 77
fi
shopt -s nullglob
files=("$bundle"/*.ttl)
[ ${#files[@]} -ge 3 ] || { echo "no descriptions in $bundle" >&2; exit 1; }
out=$(lv2_validate "${files[@]}" 2>&1) || { echo "$out" | cut -c1-300 >&2; exit 1; }
echo "$out" | grep -v '^Skipping file' || true
# sord_validate reports errors and warnings in its output as well as in its status.
if echo "$out" | grep -qE '^(error|warning):'; then
  echo "$out" | cut -c1-300 >&2
  exit 1
fi
