#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine if needed, builds everything and runs every test. The stages
# of scripts/test.d run side by side, each as soon as the stages it names in a "# needs:" line
# have passed; each writes its own log to build-logs/. A stage that exits with 77 had nothing to
# test here (its log's last line says why) and counts as skipped. Any failure fails the whole run; the last
# line counts the tests that passed, failed and were skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export GPGMEBRIDGE_WERROR=ON
logs=${GPGMEBRIDGE_LOG_DIR:-$root/build-logs}
results=$logs/results
"$root/scripts/setup-deps.sh"

rm -rf "$logs"
mkdir -p "$results"
export GPGMEBRIDGE_RESULTS_DIR=$results
# The three test stages run at once: each takes a third of the processors for its tests.
export GPGMEBRIDGE_TEST_JOBS=${GPGMEBRIDGE_TEST_JOBS:-$((($(nproc) + 2) / 3))}
start=$SECONDS
elapsed() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# Every stage but the 32-bit, sanitizer and fuzz builds uses the x86-64 build: made once, first.
echo "=== building the x86-64 library and its tests (log: $logs/00-build.log)"
if ! GPGMEBRIDGE_TESTS=ON "$root/scripts/build.sh" >"$logs/00-build.log" 2>&1; then
  tail -n 40 "$logs/00-build.log" >&2
  echo "test command: FAILED: the x86-64 build (log: $logs/00-build.log)" >&2
  exit 1
fi

# A stage runs in the background once its needs have passed; its status lands in NAME.status.
run_stage() {
  local script=$1 name
  name=$(basename "$script" .sh)
  for need in $(sed -n 's/^# needs: //p' "$script"); do
    while [ ! -f "$logs/$need.status" ]; do sleep 1; done
    if [ "$(cat "$logs/$need.status")" != 0 ] && [ "$(cat "$logs/$need.status")" != 77 ]; then
      echo "not run: stage $need failed" >"$logs/$name.log"
      echo skipped >"$logs/$name.status"
      return
    fi
  done
  local began=$SECONDS status=0
  bash "$script" >"$logs/$name.log" 2>&1 || status=$?
  echo "$((SECONDS - began))" >"$logs/$name.seconds"
  echo "$status" >"$logs/$name.status"
}

stages=("$root"/scripts/test.d/*.sh)
for stage in "${stages[@]}"; do
  run_stage "$stage" &
done

# "PASSED FAILED SKIPPED" of a finished stage: its tests from the JUnit reports of its ctest
# runs; a stage without reports (the jar and Maven checks, or one that failed before its tests
# ran) counts as one test.
stage_counts() {
  local name=$1 status
  status=$(cat "$logs/$name.status")
  if compgen -G "$results/$name*.xml" >/dev/null; then
    python3 "$root/scripts/lib/test_totals.py" "$results/$name"*.xml
  elif [ "$status" = 0 ]; then echo 1 0 0
  elif [ "$status" = skipped ] || [ "$status" = 77 ]; then echo 0 0 1
  else echo 0 1 0
  fi
}

# Report each stage as it ends, in the order they end.
reported=()
failed_stages=()
passed=0 failed=0 skipped=0
while [ ${#reported[@]} -lt ${#stages[@]} ]; do
  for stage in "${stages[@]}"; do
    name=$(basename "$stage" .sh)
    [[ " ${reported[*]} " == *" $name "* ]] && continue
    [ -f "$logs/$name.status" ] || continue
    reported+=("$name")
    status=$(cat "$logs/$name.status")
    read -r p f s < <(stage_counts "$name")
    passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
    counts="$p passed, $f failed, $s skipped"
    case $status in
      0) echo "=== $name passed in $(elapsed "$(cat "$logs/$name.seconds")"): $counts (log: $logs/$name.log)" ;;
      skipped) echo "=== $name not run: a stage it needs failed"; failed_stages+=("$name") ;;
      77) echo "=== $name skipped: $(tail -n 1 "$logs/$name.log")" ;;
      *)
        echo "=== $name FAILED (exit $status) after $(elapsed "$(cat "$logs/$name.seconds")"): $counts; the end of $logs/$name.log:"
        tail -n 60 "$logs/$name.log"
        failed_stages+=("$name")
        ;;
    esac
  done
  sleep 1
done
# Every stage has written its status; this only collects the background jobs. (A job's pid may
# be gone from the shell's table of finished children by now: the status files tell the outcome.)
wait

verdict=passed
[ ${#failed_stages[@]} -eq 0 ] && [ "$failed" -eq 0 ] || verdict=FAILED
echo "test command: $verdict in $(elapsed $((SECONDS - start))): $passed passed, $failed failed, $skipped skipped" \
  "(${#stages[@]} stages${failed_stages:+; failed: ${failed_stages[*]}})"
[ $verdict = passed ]
