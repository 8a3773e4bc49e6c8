#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need
# (clang and its sanitizer and fuzzer runtimes for the fuzz targets).
# Idempotent: when everything is already there it does nothing. Run as root
# (or through sudo) on Debian 12.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev libsqlite3-dev libcurl4-openssl-dev nlohmann-json3-dev
  libpugixml-dev libexpat1-dev libicu-dev libspdlog-dev libfmt-dev
  libcairo2-dev uuid-dev libcpp-httplib-dev
  libbluetooth-dev
  # the audio layer's ALSA backend
  libasound2-dev
  # Bluetooth LE on BlueZ, and the mocked BlueZ its tests run against
  libsdbus-c++-dev dbus python3-dbusmock
  # the page scripts of the scripted web view in tests
  duktape-dev
  # the Debian packages (cpack -G DEB): dpkg-shlibdeps, file
  dpkg-dev file
  clang libclang-rt-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
