#!/usr/bin/env bash
# The installed kit as a host app sees it. Installs the build into a fresh
# prefix, then against that prefix only:
#   1. compiles every installed header on its own (HeaderCheck/);
#   2. builds examples/Consumer with find_package(TrovixKit), runs it and
#      checks that the SDK used the prefix's bundle, not the build tree's
#      (also with the libraries reached through a link to the prefix), and
#      that its chip sale through the installed simulated peers
#      (TrovixKit::Simulators) was approved;
#   3. builds the same consumer with
#      `pkg-config --cflags --libs trovix trovix-simulators` and runs it the
#      same way;
#   4. builds examples/HostApp on its own with find_package(TrovixKit) (its
#      run is the example command's, not this test's).
# Usage: install_test.sh <build dir> <source dir> <work dir> <generator> <c++ compiler> <libdir>
# ccache (through CCACHE_BASEDIR, as scripts/test.sh sets it) keeps reruns quick.
set -euo pipefail
BUILD_DIR=$1 SOURCE_DIR=$2 WORK_DIR=$3 GENERATOR=$4 CXX_COMPILER=$5 LIBDIR=$6
JOBS=${INSTALL_TEST_JOBS:-$(nproc)}

PREFIX=$WORK_DIR/prefix
rm -rf "$PREFIX" "$WORK_DIR/consumer" "$WORK_DIR/consumer-pkgconfig" "$WORK_DIR/consumer-data" "$WORK_DIR/host-app"
mkdir -p "$PREFIX"
PREFIX=$(realpath "$PREFIX")
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }

# The kit's public headers, the simulated peers' and those of the fakes
# their readers plug into; no other test double.
others=$(find "$PREFIX/include" -path '*/Fake/*' -not -path '*/Platform/Bluetooth/Fake/*' \
  -not -path '*/Platform/Accessory/Fake/*' -not -path '*/Platform/Audio/Fake/*')
[ -z "$others" ] || fail "test doubles installed: $others"
for f in include/Simulators/SimulatedGateway.h include/Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h \
         "$LIBDIR/libTrovixSimulators.a" "$LIBDIR/pkgconfig/trovix-simulators.pc"; do
  [ -f "$PREFIX/$f" ] || fail "the simulated peers' $f is not installed"
done
for lib in Platform Trovix Mobrel Kindra; do
  soname=$(readelf -d "$PREFIX/$LIBDIR/lib$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.0" ] || fail "lib$lib.so has SONAME '$soname'"
done

launcher=()
if command -v ccache >/dev/null; then launcher=(ccache); fi
# Nothing but the prefix: no package registries, no path to the build tree.
cmake_args=(-G "$GENERATOR" -DCMAKE_BUILD_TYPE=Check -DCMAKE_CXX_FLAGS_CHECK=-O1
  -DCMAKE_CXX_COMPILER="$CXX_COMPILER" -DCMAKE_PREFIX_PATH="$PREFIX"
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
if [ ${#launcher[@]} -gt 0 ]; then cmake_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# The consumer's output must show the prefix's bundle, the texts read from
# it and the approved sale; it keeps its store in a fresh directory each run.
check_run() {
  local what=$1 program=$2 library_path=${3:-} out
  rm -rf "$WORK_DIR/consumer-data"
  out=$(env -u LD_LIBRARY_PATH ${library_path:+LD_LIBRARY_PATH=$library_path} LANGUAGE= LC_ALL=C \
    timeout 120 "$program" "$WORK_DIR/consumer-data" 2>&1) || fail "$what: consumer failed"$'\n'"$out"
  echo "$what:"; echo "$out" | sed 's/^/  /'
  grep -qxF "sdk bundle: $PREFIX/share/Trovix/Bundle" <<<"$out" || fail "$what: the SDK did not use the prefix's bundle"
  grep -qxF "sdk version: 0.1.0" <<<"$out" || fail "$what: no version from the bundle's information list"
  grep -qxF "error text: No card reader found" <<<"$out" || fail "$what: no text from the bundle's string table"
  grep -qxF "amount: 22.33" <<<"$out" || fail "$what: wrong amount"
  grep -qxF "reader connected: Orrin ZR2" <<<"$out" || fail "$what: the simulated reader did not connect"
  grep -qxF "sale: APPROVED GW-CONSUMER-0001" <<<"$out" || fail "$what: no approved sale through the simulated peers"
}

# 1. Every installed header on its own.
cmake -S "$SOURCE_DIR/tests/Install/HeaderCheck" -B "$WORK_DIR/header-check" "${cmake_args[@]}" >/dev/null
cmake --build "$WORK_DIR/header-check" -j "$JOBS" >/dev/null || {
  cmake --build "$WORK_DIR/header-check" -j 1 -- -k 0 2>&1 | grep -E 'error|FAILED' | head -40
  fail "an installed header does not compile on its own"
}
echo "every installed header compiles on its own: $(find "$PREFIX/include" -name '*.h' | wc -l) headers"

# 2. find_package(TrovixKit CONFIG REQUIRED).
cmake -S "$SOURCE_DIR/examples/Consumer" -B "$WORK_DIR/consumer" "${cmake_args[@]}" >/dev/null
found=$(sed -n 's/^TrovixKit_DIR:PATH=//p' "$WORK_DIR/consumer/CMakeCache.txt")
[ "$found" = "$PREFIX/$LIBDIR/cmake/TrovixKit" ] || fail "find_package found TrovixKit in '$found'"
cmake --build "$WORK_DIR/consumer" >/dev/null
check_run "CMake consumer" "$WORK_DIR/consumer/trovix_consumer"
# Libraries reached through a link to the prefix (as /lib is a link to
# /usr/lib) still find the bundle of the prefix their files are in.
rm -f "$WORK_DIR/prefix-link"
ln -s "$PREFIX" "$WORK_DIR/prefix-link"
check_run "CMake consumer, libraries through a link" "$WORK_DIR/consumer/trovix_consumer" "$WORK_DIR/prefix-link/$LIBDIR"

# 3. pkg-config --cflags --libs trovix trovix-simulators.
mkdir -p "$WORK_DIR/consumer-pkgconfig"
flags=$(PKG_CONFIG_PATH="$PREFIX/$LIBDIR/pkgconfig" pkg-config --cflags --libs trovix trovix-simulators)
case " $flags " in *" -I$PREFIX/include "*) ;; *) fail "pkg-config gives no include directory of the prefix: $flags" ;; esac
# shellcheck disable=SC2086 # the flags are words
"${launcher[@]}" "$CXX_COMPILER" -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror \
  -o "$WORK_DIR/consumer-pkgconfig/trovix_consumer" "$SOURCE_DIR/examples/Consumer/main.cpp" \
  $flags -Wl,-rpath,"$PREFIX/$LIBDIR"
check_run "pkg-config consumer" "$WORK_DIR/consumer-pkgconfig/trovix_consumer"

# 4. The example host app, on its own against the prefix.
cmake -S "$SOURCE_DIR/examples/HostApp" -B "$WORK_DIR/host-app" "${cmake_args[@]}" >/dev/null
cmake --build "$WORK_DIR/host-app" -j "$JOBS" >"$WORK_DIR/host-app/build.log" 2>&1 || {
  grep -E 'error|FAILED' "$WORK_DIR/host-app/build.log" | head -40
  fail "examples/HostApp does not build against the prefix"
}
echo "examples/HostApp builds against the prefix alone"
