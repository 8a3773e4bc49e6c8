# Every library the kit builds on; installed by scripts/install-deps.sh.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(pugixml REQUIRED)
find_package(EXPAT REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(spdlog REQUIRED)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
# BlueZ's D-Bus interface; only Platform's own sources include its headers.
find_package(sdbus-c++ 1.2 REQUIRED)

set(TROVIX_PLATFORM_DEPS
  Threads::Threads OpenSSL::Crypto OpenSSL::SSL SQLite::SQLite3 CURL::libcurl
  nlohmann_json::nlohmann_json pugixml::pugixml EXPAT::EXPAT
  ICU::uc ICU::i18n ICU::data spdlog::spdlog PkgConfig::CAIRO PkgConfig::UUID
  SDBusCpp::sdbus-c++)

# The libraries our installed headers include (<openssl/evp.h>, <unicode/...>,
# <thread>): a host app of the installed kit needs them too. The
# package's config file finds the same ones (cmake/TrovixKitConfig.cmake.in),
# and platform.pc requires them.
set(TROVIX_PLATFORM_PUBLIC_DEPS Threads::Threads OpenSSL::Crypto ICU::uc ICU::i18n)

# Bluetooth classic (RFCOMM) for the accessory layer's Linux backend. Only
# Platform's own sources include its headers, so it stays Platform's own.
pkg_check_modules(BLUETOOTH REQUIRED IMPORTED_TARGET bluez)
# ALSA for the audio layer's backend; only Platform's own sources include it.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
# duktape runs the page scripts of the scripted web view (the web-view layer's
# fake); only that fake's source includes it.
pkg_check_modules(DUKTAPE REQUIRED IMPORTED_TARGET duktape)
set(TROVIX_PLATFORM_PRIVATE_DEPS PkgConfig::BLUETOOTH PkgConfig::ALSA PkgConfig::DUKTAPE)
