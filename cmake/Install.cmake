# What `cmake --install` puts in the prefix, in two components:
#   Runtime      the four shared libraries (libTrovix.so.0 ...) and the SDK
#                bundle under share/Trovix/Bundle;
#   Development  the public headers under include/ (keeping their source
#                paths), the CMake package TrovixKit, the pkg-config files
#                and the libX.so links.
# The simulated peers (Simulators/) go with the Development component only:
# the static library libTrovixSimulators.a as TrovixKit::Simulators (a CMake
# export of its own, which the package's config loads when its libraries are
# there), trovix-simulators.pc, its headers under include/Simulators and the
# headers of the fakes the simulated readers plug into. Every other test
# double (`Fake/` folder), tests, examples and benchmarks are never installed.
include(CMakePackageConfigHelpers)

set(TROVIX_LIBRARIES Platform Trovix Mobrel Kindra)
target_compile_features(Platform PUBLIC cxx_std_20)
# $ORIGIN: each library finds the others in its own directory, wherever the
# prefix is.
set_target_properties(${TROVIX_LIBRARIES} PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  INSTALL_RPATH "$ORIGIN")

install(TARGETS ${TROVIX_LIBRARIES} EXPORT TrovixKitTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/Trovix/Resources/ DESTINATION ${TROVIX_INSTALL_BUNDLE_DIR}
  COMPONENT Runtime PATTERN ".keep" EXCLUDE)

# Public headers: every header of the libraries' source folders except the
# fakes, at include/<its source path>. A new header is installed without an
# edit here; a header that must stay out of the kit belongs in a `Fake/`
# folder or outside these folders.
set(TROVIX_PUBLIC_HEADER_FOLDERS Platform Trovix DRLibrary DRLibrary_ZAZezovaOTA Nebrik Mobrel Kindra)
foreach(folder IN LISTS TROVIX_PUBLIC_HEADER_FOLDERS)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  list(FILTER headers EXCLUDE REGEX "(^|/)Fake/")
  set(subdirs)
  foreach(header IN LISTS headers)
    get_filename_component(subdir ${header} DIRECTORY)
    list(APPEND subdirs ${subdir})
    list(APPEND headers_in_${subdir} ${PROJECT_SOURCE_DIR}/${header})
  endforeach()
  list(REMOVE_DUPLICATES subdirs)
  foreach(subdir IN LISTS subdirs)
    install(FILES ${headers_in_${subdir}} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${subdir}
      COMPONENT Development)
  endforeach()
endforeach()

# The CMake package: find_package(TrovixKit CONFIG REQUIRED) gives
# TrovixKit::Platform, ::Trovix, ::Mobrel, ::Kindra and ::Simulators (below).
set(TROVIX_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TrovixKit)
install(EXPORT TrovixKitTargets NAMESPACE TrovixKit:: DESTINATION ${TROVIX_CMAKE_PACKAGE_DIR}
  COMPONENT Development)

# The simulated peers for host developers, so that a host app can be tried
# with no reader and no gateway. Their archive is named after the kit, as it
# lands in /usr/lib. The fakes they plug into are built into libPlatform (the
# kit's own tests use them through it); only their headers are added here.
set(pc_files trovix-platform trovix mobrel kindra)
if(TARGET Simulators)
  set_target_properties(Simulators PROPERTIES OUTPUT_NAME TrovixSimulators)
  # cpp-httplib has no CMake package: the config makes this target from the
  # library it finds (cmake/TrovixKitConfig.cmake.in).
  target_link_libraries(Simulators INTERFACE $<INSTALL_INTERFACE:$<LINK_ONLY:TrovixKit::cpp-httplib>>)
  install(TARGETS Simulators EXPORT TrovixKitSimulatorsTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT TrovixKitSimulatorsTargets NAMESPACE TrovixKit:: DESTINATION ${TROVIX_CMAKE_PACKAGE_DIR}
    COMPONENT Development)
  file(GLOB simulator_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Simulators/*.h)
  install(FILES ${simulator_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/Simulators COMPONENT Development)
  # The fake Bluetooth central, accessory and audio line, at their source
  # paths, as the simulators' headers include them.
  foreach(fakes IN ITEMS Platform/Bluetooth/Fake Platform/Accessory/Fake Platform/Audio/Fake)
    file(GLOB fake_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${fakes}/*.h)
    install(FILES ${fake_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${fakes} COMPONENT Development)
  endforeach()
  list(APPEND pc_files trovix-simulators)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TrovixKitConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TrovixKitConfig.cmake INSTALL_DESTINATION ${TROVIX_CMAKE_PACKAGE_DIR})
# The kit is at 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TrovixKitConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TrovixKitConfig.cmake
  ${PROJECT_BINARY_DIR}/package/TrovixKitConfigVersion.cmake
  DESTINATION ${TROVIX_CMAKE_PACKAGE_DIR} COMPONENT Development)

# pkg-config files, written at install time so that they name the prefix
# actually installed to (`cmake --install --prefix`, the packages' /usr).
# They are written straight into the destination, so that installs of one
# build into several prefixes at once do not share a file.
set(pc_code "set(TROVIX_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
set(TROVIX_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
set(TROVIX_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
set(TROVIX_PC_VERSION \"${PROJECT_VERSION}\")
set(pc_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
")
foreach(pc IN LISTS pc_files)
  string(APPEND pc_code "message(STATUS \"Installing: \${pc_dir}/${pc}.pc\")
configure_file(\"${PROJECT_SOURCE_DIR}/cmake/pkgconfig/${pc}.pc.in\" \"\${pc_dir}/${pc}.pc\" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_dir}/${pc}.pc\")
")
endforeach()
install(CODE "${pc_code}" COMPONENT Development)
