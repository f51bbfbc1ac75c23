#!/usr/bin/env bash
# CPU time of brevik-render against sox's own pitch effect on the same 60 s of 48 kHz stereo,
# measured in the same run, the two taking turns three times: the medians. Usage: bench/render_vs_sox.sh [brevik-render] [bundle]
# (defaults: the build-test tree's brevik-render and its bundle). Needs sox (Debian: sox).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
render="${1:-$here/build-test/tools/brevik-render/brevik-render}"
bundle="${2:-$(dirname "$render")/../../Brevik.vst3}"
command -v sox >/dev/null || { echo "render_vs_sox: sox is not installed (Debian: sox)" >&2; exit 1; }
[[ -x "$render" ]] || { echo "render_vs_sox: no brevik-render at $render" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A minute of music-like material: a plucked chord per channel, re-struck every two seconds.
sox -q -n -r 48000 -b 16 -c 2 "$work/note.wav" synth 2 pluck C3 pluck G3 fade 0 2 0.5 gain -3
sox -q "$work/note.wav" "$work/in.wav" repeat 29
# (Read whole first: grep -q would stop reading early, and under pipefail sox's broken pipe fails.)
stat="$(sox -q "$work/in.wav" -n stat 2>&1)"
grep -q "Length (seconds): *60" <<<"$stat" || { echo "render_vs_sox: input is not 60 s" >&2; exit 1; }

# User plus system CPU seconds of one command, to the millisecond (the shell's own timer; GNU
# time's counts only hundredths, a quarter of brevik-render's whole run); its output is discarded.
cpu() {
  local TIMEFORMAT='%3U %3S'
  { time "$@" >/dev/null 2>&1; } 2>"$work/time"
  awk '{printf "%.3f", $1 + $2}' "$work/time"
}

median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

renders=() soxes=()
for ((i = 0; i < 3; ++i)); do
  renders+=("$(cpu "$render" --bundle "$bundle" --quiet -o "$work/brevik.wav" "$work/in.wav")")
  soxes+=("$(cpu sox "$work/in.wav" "$work/sox.wav" pitch -20)")
done
awk -v r="$(median3 "${renders[@]}")" -v s="$(median3 "${soxes[@]}")" 'BEGIN{
  printf "brevik-render: %.3f s CPU for 60 s of 48 kHz stereo (%.5f s per second of audio)\n", r, r / 60
  printf "sox pitch -20: %.3f s CPU (%.5f s per second of audio)\n", s, s / 60
  printf "ratio brevik-render / sox: %.3f (1/%.1f; target at most 1/10)\n", r / s, s / r
}'
