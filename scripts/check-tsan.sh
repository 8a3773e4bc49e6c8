#!/usr/bin/env bash
# Runs the suites that work on more than one thread under ThreadSanitizer (no
# recovery: the first data race or lock-order inversion fails its test). Only
# the libraries and the test files that define those suites are built
# (TROVIX_TEST_SUITES), in unity batches, in a folder of their own that shares
# the compiler cache with the other builds. `.ci/run` calls it after
# scripts/check-sanitizers.sh, before the test command.
#   JOBS            parallel compile and test jobs (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
JOBS=${JOBS:-$(nproc)}
TSAN_DIR=${TSAN_BUILD_DIR:-build-tsan}
# ccache is keyed on paths relative to the checkout, so fresh clones share it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# The test executables use precompiled headers; ccache caches those compiles
# only when told that the header's macros and time stamps may be ignored.
export CCACHE_SLOPPINESS=pch_defines,time_macros

# The threaded suites, by the ctest name of their tests (suite.test).
SUITES=(
  # the real scheduler's queues and timers, and named tasks posted to them
  RealSchedulerTest NamedTaskTest NamedTaskTable
  # the gateway SDK's event queue and terminal
  CoreControllerTest CoreControllerThreads GatewayTerminalTest GatewayTerminalLoopbackTest GatewayTerminalSettingsTest
  GDRLTerminalConfiguration
  # the HTTPS client against the loopback servers
  HttpClient CurlHttpClient CurlHttpClientCapTest CurlHttpClientReuseTest
  # the ALSA unit's render thread over a scripted card
  AlsaScriptedDriver
  # the gateway connector against the loopback gateway
  RestConnectorHttpsTest RestConnectorHttpsFullTest RestConnectorBaseLoopbackTest
  # the platform client against the loopback platform
  MobrelTransportTest SimulatedPlatformBound MobrelUnsentAndUnansweredTest MobrelResourceTest
  MobrelResourceListingTest MobrelTxnListingTest MobrelRDRTransMgrTest MobrelMasterSessionTest
  MobrelMasterTransactionTest MobrelRefundEligibilityTest
  # the end-to-end sale and the bridge road
  GandrelSaleEndToEndTest Paths/GandrelSaleOutcomeTest Steps/GandrelSaleCancelTest BridgeRoadTest
  # BlueZ over its mock on a private bus, and the reader link on it
  BlueZTest BlueZGattTest CH3_BT4_BlueZLink
)

echo "== Threaded suites under ThreadSanitizer ($TSAN_DIR)"
SANITIZE="-fsanitize=thread"
cmake -S . -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Check -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
  -DTROVIX_UNITY_BUILD=ON -DTROVIX_TEST_SUITES="$(IFS=';'; echo "${SUITES[*]}")" \
  -DCMAKE_C_FLAGS="$SANITIZE" -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="$SANITIZE" -DCMAKE_SHARED_LINKER_FLAGS="$SANITIZE" \
  -DTROVIX_BUILD_BENCH=OFF -DTROVIX_BUILD_EXAMPLES=OFF
cmake --build "$TSAN_DIR" -j "$JOBS"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# sdbus-c++ keeps one process-wide connection for the messages it makes
# itself (sdbus::createPlainMessage) and destroys it among the static objects
# at exit. A BlueZ bus thread that used it may have been joined on a thread
# that is never joined in turn (a central dropped last on its queue's
# thread); nothing then orders the bus thread's end before the exit, and now
# and then a report names that destructor after every test has passed.
# The loopback servers of the tests run on cpp-httplib, which is not built
# with ThreadSanitizer: now and then it reports two of the library's own
# worker threads (both stacks wholly inside it, none of our frames) when
# several connections are served at once. A report with a frame in that
# library is left out; every other report still stops the run.
# libsystemd, not built with ThreadSanitizer either, keeps one static hash
# key for the tables of every sd-bus connection and refills it from
# getrandom() without a lock when a table is rehashed; two BlueZ buses, each
# on its own thread, now and then do so at once. Only reports in which one
# side is that getrandom() write are left out.
cat > "$scratch/tsan.supp" <<'EOF'
race:sdbus::internal::Connection::~Connection
race:libcpp-httplib.so
race:getrandom
EOF

cd "$TSAN_DIR"
# A suite that is renamed or gone must not leave the stage quietly.
for suite in "${SUITES[@]}"; do
  found=$(ctest -N -R "^${suite}\\." | sed -n 's/^Total Tests: //p')
  if [ "${found:-0}" -eq 0 ]; then
    echo "check-tsan: no test of suite $suite" >&2
    exit 1
  fi
done
pattern="^($(IFS='|'; echo "${SUITES[*]}"))\\."
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$scratch/tsan.supp"
ctest --output-on-failure --no-tests=error -j "$JOBS" -R "$pattern"
