#!/usr/bin/env bash
# Fails when a file of the plug-in outside the VST3 adapter (src/formats/vst3) and our VST3
# declarations (include/vst3) names a VST3 type, constant or header, or links the declarations:
# the instance, the framework, the harmonizer, the editor, the native window, the engine and the
# vector graphics speak their own vocabulary, so that every format's adapter can sit on them.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files src pitchengine rastra | grep -v '^src/formats/vst3/')
found=$(grep -nE 'vst3::|#include "vst3/|vst3_abi' "${files[@]}" || true)
if [ -n "$found" ]; then
  echo "$found" | head -20 >&2
  echo "check-vst3-boundary: VST3 named outside src/formats/vst3 and include/vst3" >&2
  exit 1
fi
echo "check-vst3-boundary: ${#files[@]} files outside the VST3 adapter name nothing of VST3"
