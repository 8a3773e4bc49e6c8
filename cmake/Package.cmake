# Debian packages of the kit: `cpack -G DEB` in a configured and built build
# folder makes
#   libtrovixkit0      the Runtime component (libraries, SDK bundle); its
#                      Depends come from dpkg-shlibdeps on the libraries;
#   libtrovixkit-dev   the Development component (headers, CMake package,
#                      pkg-config files), depending on the runtime package of
#                      the same version and on the -dev packages of the
#                      libraries the headers include.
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
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "Trovix card-payment kit: shared libraries\n The payment SDK (Trovix), the payment-platform client (Mobrel), the reader\n bridge (Kindra) and the platform layers they share, with the SDK's bundle.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtrovixkit-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libtrovixkit${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), libssl-dev (>= 3), libicu-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Trovix card-payment kit: development files\n Headers, the CMake package TrovixKit and the pkg-config files trovix,\n mobrel, kindra and trovix-platform.")

include(CPack)
