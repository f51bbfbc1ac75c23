#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build (BREVIK_FUZZ=ON) for a bounded time, side by side on
# the machine's cores, from the committed seeds, the regression inputs and what earlier runs in the
# same build folder kept. Fails when any target finds a fault; its input and log stay under
# <build>/fuzz-runs/<target>/.
#
#   tests/fuzz/run.sh <build folder> [target...]
#
# BREVIK_FUZZ_SECONDS (default 20) is the time per target, BREVIK_FUZZ_JOBS (default: the number
# of cores) how many run at once.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
seconds=${BREVIK_FUZZ_SECONDS:-20}
jobs=${BREVIK_FUZZ_JOBS:-$(nproc)}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(process controller_state component_state clap_state lv2_state instance_state captions custom_state program_bank param_string dial_png)
fi
# Inputs as large as the seeds they grow from (the unpacked caption fonts, the dial strip).
declare -A maxlen=([captions]=524288 [dial_png]=65536)
runs="$build/fuzz-runs"

run_one() {
  local t=$1 dir="$runs/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=3072 -keep_seed=1
              -print_final_stats=1 -artifact_prefix="$dir/artifacts/")
  if [ -n "${maxlen[$t]:-}" ]; then args+=(-max_len="${maxlen[$t]}"); fi
  local inputs=("$dir/corpus" "$here/corpus/$t")
  if [ -d "$here/regressions/$t" ]; then inputs+=("$here/regressions/$t"); fi
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/tests/fuzz/fuzz_$t" "${args[@]}" "${inputs[@]}" >"$dir/log" 2>&1
  echo $? >"$dir/status"
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  rm -f "$runs/$t/status"
  run_one "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
  status=$(cat "$runs/$t/status" 2>/dev/null || echo 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$runs/$t/log" | tail -1)
  if [ "$status" = 0 ]; then
    echo "fuzz $t: clean for ${seconds} s, ${rate:-?} runs/s"
  else
    failed=1
    echo "fuzz $t: FAULT (log $runs/$t/log, inputs in $runs/$t/artifacts/)"
    grep -E 'invariant broken|ERROR: |SUMMARY: |runtime error' "$runs/$t/log" | head -5
  fi
done
exit $failed
