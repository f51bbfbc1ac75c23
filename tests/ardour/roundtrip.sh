#!/usr/bin/env bash
# The project round trip in Ardour 7 for both classes (roundtrip.lua does the work): a session on
# the Dummy backend with one stereo track through the plug-in from BUNDLE, one parameter set just
# before the export (while the plug-in rests on silence, a moment before the sound), exported,
# saved, closed, reopened and exported again; the two renders must be the same, sample for sample.
#
#   tests/ardour/roundtrip.sh vst3|lv2 BUNDLE [WORKDIR [REFERENCE]]
#
# BUNDLE is Brevik.vst3 or Brevik.lv2, as the format says. REFERENCE is the WORKDIR of another
# format's round trip: each class's first render must then equal that one's, sample for sample. Needs Debian's ardour package
# (ardour7-lua, the VST3 scanner, the Dummy backend) and sox. Ardour runs with a home of its own
# in WORKDIR (default: a new temporary folder, removed afterwards): its configuration, its plug-in
# cache and the export preset, and a plug-in path that holds only BUNDLE (Ardour's VST3 path, or
# LV2_PATH), so that nothing in ~/.vst3, ~/.lv2 or ~/.config/ardour7 is read or touched. Exit
# status 0 when both round trips give identical renders, 1 when one does not or fails, 77
# (skipped) when Ardour or sox is missing.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 4 ] || { [ "$1" != vst3 ] && [ "$1" != lv2 ]; }; then
  echo "usage: $0 vst3|lv2 BUNDLE [WORKDIR [REFERENCE]]" >&2
  exit 2
fi
format=$1
bundle=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
for tool in ardour7-lua sox; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not found (Debian packages: ardour, sox)"
    exit 77
  fi
done
if [ "$format" = vst3 ] && [ ! -x "$scanner" ]; then
  echo "SKIP: $scanner not found (Debian package ardour)"
  exit 77
fi
marker=manifest.ttl
[ "$format" = vst3 ] && marker=Contents/x86_64-linux/Brevik.so
if [ ! -f "$bundle/$marker" ]; then
  echo "no built $format bundle at $bundle" >&2
  exit 1
fi

reference=""
if [ $# -eq 4 ]; then
  reference=$(realpath "$4")
fi
if [ $# -ge 3 ]; then
  # A folder of an earlier run is emptied; any other folder must be new or empty.
  work=$(realpath -m "$3")
  if [ -e "$work/.brevik-roundtrip" ]; then
    rm -rf "$work"
  elif [ -e "$work" ] && [ -n "$(ls -A "$work")" ]; then
    echo "$work is not empty and not a round trip's folder" >&2
    exit 2
  fi
  mkdir -p "$work"
  touch "$work/.brevik-roundtrip"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

export HOME="$work/home"
config="$HOME/.config/ardour7"
plugins="$work/$format"
mkdir -p "$config/export" "$plugins"
if [ "$format" = vst3 ]; then
  ln -s "$bundle" "$plugins/Brevik.vst3"
else
  ln -s "$bundle" "$plugins/Brevik.lv2"
  export LV2_PATH="$plugins"
fi
cat >"$config/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-vst3" value="$work/vst3"/>
  </Config>
</Ardour>
EOF
# The export preset roundtrip.lua names: the package's own 32-bit float WAV format at the
# session's rate, with nothing added or normalised.
cat >"$config/export/brevik-roundtrip.preset" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6d0c0f4e-3b1a-4f7e-9a52-b7e1c0a4d921" name="Brevik round trip">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

# Ardour run headless lists only the VST3 classes its cache knows; its scanner writes the cache.
# LV2 plug-ins it finds through lilv on LV2_PATH.
if [ "$format" = vst3 ]; then
  LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q -f "$plugins/Brevik.vst3"
fi

# The stereo file, as an import into the session leaves it: one mono file per channel, 48 kHz
# 32-bit float, 4 s of a 220 Hz (left) and a 330 Hz (right) sine at -18 dB RMS.
frames=192000
sox -n -r 48000 -b 32 -e floating-point -c 1 "$work/tone-L.wav" synth 4 sine 220 gain -15
sox -n -r 48000 -b 32 -e floating-point -c 1 "$work/tone-R.wav" synth 4 sine 330 gain -15

status=0
# Ardour 7.3 itself sometimes dies with a corrupted heap around an export of its Lua session
# ("free(): invalid next size", "double free or corruption", or a segmentation fault), the more
# often the busier the machine, and as often with no plug-in on the track at all. A round trip
# that ended so (killed by a signal) runs again from the start, twice at most, and says so; any
# other failure (a Lua error, the renders differing, the time running out) fails at once, and a
# signal three times fails too.
run() {
  local class=$1 parameter=$2 value=$3
  local name
  name=$(echo "$class" | tr -c 'A-Za-z0-9\n' '-')
  local dir="$work/$name"
  local compared=()
  [ -z "$reference" ] || compared=("$reference/$name/first.wav")
  local log="$dir/ardour.log"
  local start=$SECONDS
  local rc attempt said
  for attempt in 1 2 3; do
    rm -rf "$dir"
    mkdir -p "$dir"
    rc=0
    timeout 300 ardour7-lua "$here/roundtrip.lua" "$dir" "$class" "$parameter" "$value" \
      "$work/tone-L.wav" "$work/tone-R.wav" "$frames" "$format" "$plugins" "${compared[@]}" >"$log" 2>&1 || rc=$?
    # The script's own lines: its verdict, or the Lua error that ended it.
    said=$(grep -E '^(renders identical|Error: )' "$log" || true)
    if [ "$rc" -le 128 ]; then
      break
    fi
    echo "$format $class: Ardour died (status $rc: $(tail -n 1 "$log")), attempt $attempt of 3"
  done
  if [ "$rc" -eq 0 ] && [ -n "$said" ]; then
    echo "$format $class, $parameter = $value: $said ($((SECONDS - start)) s)"
  else
    echo "$format $class, $parameter = $value: FAILED (status $rc) ${said:-see below}"
    [ -n "$said" ] || tail -n 20 "$log"
    status=1
  fi
}
run "Quellon" "Delay A" 0.25
run "Quellon (2009)" "Delay B" 0.25
exit $status
