#!/usr/bin/env bash
# Regenerates the pictures at the top of README.md, so that they show what the code does today:
#   docs/editor-quellon.png, docs/editor-quellon-2009.png  the editor of both classes with the
#       default program, from the real editor art (brevik-editor-snapshot);
#   docs/demo-before.png, docs/demo-after.png  spectrograms (sox) of brevik-render's demo as it
#       goes in, and as it comes out of "Quellon" with the demo's voicing.
# usage: scripts/readme-pictures.sh [BUILD_DIR]   (default: build; configured and built as needed)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
command -v sox >/dev/null || { echo "readme-pictures.sh: sox is needed (scripts/install-deps.sh installs it)" >&2; exit 1; }
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j4 --target brevik-editor-snapshot brevik-render
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$build/tools/editor-snapshot/brevik-editor-snapshot" --by-name "$scratch" >/dev/null
cp "$scratch/quellon-program0.png" docs/editor-quellon.png
cp "$scratch/quellon-2009-program0.png" docs/editor-quellon-2009.png

render="$build/tools/brevik-render/brevik-render"
# Both voices out of the mix and the latency dropped: the plug-in passes the demo through exactly.
"$render" -q --compensate --set "Mix A=-100" --set "Mix B=-100" -o "$scratch/before.wav"
"$render" -q --compensate -o "$scratch/after.wav"
# Up to 2 kHz, where the two detuned, delayed voices beat against the dry notes.
spectrogram() {
  sox -V1 "$1" -n remix 1,2 rate 4k spectrogram -x 760 -y 321 -z 80 -t "$2" -c "" -o "$3"
}
spectrogram "$scratch/before.wav" "The demo as it goes in" docs/demo-before.png
spectrogram "$scratch/after.wav" "Through Quellon, Default: voices 20 cents down and up, 10 ms behind" docs/demo-after.png
ls -l docs/editor-quellon.png docs/editor-quellon-2009.png docs/demo-before.png docs/demo-after.png
