# Sourced by the test stages: ctest with the job count the test command gives each stage, and a
# JUnit report in the run's results folder (GPGMEBRIDGE_RESULTS_DIR) for its final count.
# run_ctest BUILD_DIR REPORT_NAME [ctest options...]
run_ctest() {
  local build=$1 name=$2
  shift 2
  local report=()
  [ -z "${GPGMEBRIDGE_RESULTS_DIR:-}" ] || report=(--output-junit "$GPGMEBRIDGE_RESULTS_DIR/$name.xml")
  ctest --test-dir "$build" --output-on-failure -j"${GPGMEBRIDGE_TEST_JOBS:-$(nproc)}" "${report[@]}" "$@"
}
