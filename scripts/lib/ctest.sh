# Sourced by the test stages: ctest with the job count the test command gives each stage, and a
# JUnit report in the run's results folder (GPGMEBRIDGE_RESULTS_DIR) for its final count.
# run_ctest BUILD_DIR REPORT_NAME [ctest options...]
run_ctest() {
  local build=$1 name=$2
  shift 2
  local report=()
  # The report keeps the end of each test's output, where the JUnit launcher writes its counts.
  [ -z "${GPGMEBRIDGE_RESULTS_DIR:-}" ] || report=(--output-junit "$GPGMEBRIDGE_RESULTS_DIR/$name.xml"
    --test-output-size-passed 65536 --test-output-truncation head)
  ctest --test-dir "$build" --output-on-failure -j"${GPGMEBRIDGE_TEST_JOBS:-$(nproc)}" "${report[@]}" "$@"
}
