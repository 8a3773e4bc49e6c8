#!/usr/bin/env bash
# `cpack -G DEB` makes the runtime and development packages of the kit, the
# runtime one with the Debian dependencies of its libraries declared, the
# development one holding the simulated peers (TrovixKit::Simulators) with the
# dependencies of their archive.
# Usage: package_test.sh <build dir> <work dir>
set -euo pipefail
BUILD_DIR=$1 WORK_DIR=$2
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK_DIR" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
runtime=$(ls "$WORK_DIR"/libtrovixkit0_*.deb) || fail "no runtime package"
dev=$(ls "$WORK_DIR"/libtrovixkit-dev_*.deb) || fail "no development package"

depends=$(dpkg-deb -f "$runtime" Depends)
echo "$(basename "$runtime"): Depends: $depends"
for dep in libc6 libstdc++6 libssl3 libsqlite3-0 libicu; do
  grep -q "$dep" <<<"$depends" || fail "runtime package does not depend on $dep"
done
dpkg-deb -I "$runtime" shlibs | grep -q '^libTrovix 0 libtrovixkit0' || fail "runtime package has no shlibs entry for libTrovix"
runtime_files=$(dpkg-deb -c "$runtime")
for f in ./usr/lib/libPlatform.so.0 ./usr/lib/libTrovix.so.0 ./usr/lib/libMobrel.so.0 ./usr/lib/libKindra.so.0 \
         ./usr/share/Trovix/Bundle/Info.plist ./usr/share/Trovix/Bundle/common_error_messages.strings; do
  grep -q " $f\( ->.*\)\?$" <<<"$runtime_files" || fail "runtime package lacks $f"
done
grep -qi 'simulat\|/Fake/\|/include/' <<<"$runtime_files" && fail "runtime package holds development files or the simulated peers"

dev_depends=$(dpkg-deb -f "$dev" Depends)
echo "$(basename "$dev"): Depends: $dev_depends"
grep -q "libtrovixkit0 (= $(dpkg-deb -f "$runtime" Version))" <<<"$dev_depends" || fail "development package does not depend on its runtime package"
# The simulated peers' archive links libssl and cpp-httplib.
for dep in libssl-dev libcpp-httplib-dev; do
  grep -q "$dep" <<<"$dev_depends" || fail "development package does not depend on $dep"
done
dev_files=$(dpkg-deb -c "$dev")
for f in ./usr/lib/cmake/TrovixKit/TrovixKitConfig.cmake ./usr/lib/pkgconfig/trovix.pc ./usr/lib/libTrovix.so \
         ./usr/include/Trovix/Trovix.h ./usr/include/Platform/Resources/Bundle.h \
         ./usr/lib/libTrovixSimulators.a ./usr/lib/cmake/TrovixKit/TrovixKitSimulatorsTargets.cmake \
         ./usr/lib/pkgconfig/trovix-simulators.pc ./usr/include/Simulators/SimulatedGateway.h \
         ./usr/include/Simulators/SimulatedPayloadReader.h ./usr/include/Platform/Bluetooth/Fake/FakeBluetoothEnvironment.h; do
  grep -q " $f\( ->.*\)\?$" <<<"$dev_files" || fail "development package lacks $f"
done
# Of the test doubles, only the fakes the simulated readers plug into.
other_fakes=$(grep '/Fake/' <<<"$dev_files" | grep -v '/Platform/\(Bluetooth\|Accessory\|Audio\)/Fake/' || true)
[ -z "$other_fakes" ] || fail "development package holds test doubles: $other_fakes"
grep -q "^prefix=/usr$" < <(dpkg-deb --fsys-tarfile "$dev" | tar -xO ./usr/lib/pkgconfig/trovix.pc) \
  || fail "trovix.pc of the package does not name /usr"
grep -qF 'add_library(TrovixKit::Simulators STATIC IMPORTED)' \
  < <(dpkg-deb --fsys-tarfile "$dev" | tar -xO ./usr/lib/cmake/TrovixKit/TrovixKitSimulatorsTargets.cmake) \
  || fail "the CMake package has no TrovixKit::Simulators"
echo "packages: $(basename "$runtime") $(basename "$dev")"
