#!/usr/bin/env bash
# The sound-quality report: builds the bundle and the measuring tools, measures both plug-in
# classes through the bundle (with the aliases and images of their anti-alias filters, and of
# none), the current class's window settings against its automatic ones,
# and the pitch engine alone, and explains the pitch errors splice by splice. Everything lands in <build>/quality/; with --docs the report and two of its pictures are
# also copied into docs/, which the README links.
#
#   scripts/quality-report.sh [--docs] [BUILD_DIR]     (default build folder: build-test)
set -euo pipefail
cd "$(dirname "$0")/.."

docs=0
if [ "${1:-}" = "--docs" ]; then
  docs=1
  shift
fi
build=${1:-build-test}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"$(nproc)" --target brevik-quality brevik-splice-model

out="$build/quality"
mkdir -p "$out"
engine="$build/Brevik.vst3/Contents/Resources/brevik/libnorvel-pitch.so"
"$build/tools/quality/brevik-quality" --out "$out" > /dev/null
"$build/tools/quality/brevik-quality" --windows --out "$out/windows" > /dev/null
"$build/tools/quality/brevik-quality" --engine "$engine" --out "$out/engine" > /dev/null
model_status=0
"$build/tools/quality/brevik-splice-model" --engine "$engine" --out "$out/splices.md" > /dev/null ||
  model_status=$?

# One page: the plug-in's tables, its window settings, then the engine alone, then the splices.
{
  cat "$out/quality.md"
  echo
  sed -e 's/^## /### /' -e 's/^# Window settings$/## Window settings/' "$out/windows/windows.md"
  echo
  sed -e 's/^## /### /' -e 's/^# Sound quality$/## The pitch engine alone/' "$out/engine/quality.md"
  echo
  echo "## Splice by splice"
  echo
  echo "Made by \`brevik-splice-model\`: the engine's mono arithmetic read plainly, in one piece,"
  echo "beside the engine library in 512-frame blocks (12 s of each signal). A splice is off the"
  echo "tone when the new sequence starts more than one frame away from a start that continues the"
  echo "previous one by whole periods; each such frame turns the tone back or on, which over a"
  echo "sequence is a change of pitch (the prediction)."
  echo
  cat "$out/splices.md"
} > "$out/sound-quality.md"
echo "report: $out/sound-quality.md"

if [ "$docs" = 1 ]; then
  cp "$out/sound-quality.md" docs/sound-quality.md
  cp "$out/quality-current-phase.png" docs/sound-quality-phase.png
  cp "$out/quality-current-spectrogram.png" docs/sound-quality-spectrogram.png
  echo "copied into docs/"
fi
if [ "$model_status" != 0 ]; then
  echo "the engine no longer matches its plain reading: see $out/splices.md" >&2
  exit 1
fi
