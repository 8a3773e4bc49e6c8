# Debian packages of the kit: `cpack -G DEB` in a configured and built build
# folder makes
#   libtrovixkit0      the Runtime component (libraries, SDK bundle); its
#                      Depends come from dpkg-shlibdeps on the libraries;
#   libtrovixkit-dev   the Development component (headers, CMake package,
#                      pkg-config files, the simulated peers' archive),
#                      depending on the runtime package of the same version
#                      and on the -dev packages of the libraries the headers
#                      include and the archive links.
# Both install under /usr. dpkg-shlibdeps and file come from dpkg-dev and file
# (scripts/install-deps.sh).
set(CPACK_PACKAGE_NAME trovixkit)
set(CPACK_PACKAGE_VENDOR "Trovix")
set(CPACK_PACKAGE_CONTACT "Trovix kit maintainers <kit@trovix.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Card-payment kit for point-of-sale apps")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libtrovixkit${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so that packages built on the kit get their dependency on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Descriptions: CPack puts the summary above them and indents each line by
# one space; an empty line starts a paragraph.
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Trovix card-payment kit: shared libraries\nThe payment SDK (Trovix), the payment-platform client (Mobrel), the reader\nbridge (Kindra) and the platform layers they share, with the SDK's bundle.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtrovixkit-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libtrovixkit${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), libssl-dev (>= 3), libicu-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Trovix card-payment kit: development files\nHeaders, the CMake package TrovixKit and the pkg-config files trovix,\nmobrel, kindra and trovix-platform.")
if(TARGET Simulators)
  # The simulated peers' archive was compiled against this cpp-httplib's
  # header, whose library changes its interface with each minor version.
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" httplib_minor "${CPP_HTTPLIB_VERSION}")
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1" httplib_major "${httplib_minor}")
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" httplib_next "${httplib_minor}")
  math(EXPR httplib_next "${httplib_next} + 1")
  string(APPEND CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    ", libcpp-httplib-dev (>= ${CPP_HTTPLIB_VERSION}), libcpp-httplib-dev (<< ${httplib_major}.${httplib_next})")
  string(APPEND CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "\n\nIt also holds the simulated peers for trying a host app without a reader\nor a gateway: TrovixKit::Simulators (trovix-simulators), a card reader\nbehind the fake Bluetooth central and loopback gateway and platform\nservers with their test CA.")
endif()

include(CPack)
