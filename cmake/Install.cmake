# cmake --install on POSIX systems: the library with its soname and links,
# its header, pkg-config and CMake package files, the torva command with its
# manual page, and the licence; CPack makes the Debian package of the same.
include(CMakePackageConfigHelpers)

install(TARGETS torva EXPORT torvaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/torva.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS torva_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/torva.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Debian's place and name for a package's licence.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Written when installing, for the prefix given then (cmake --install --prefix).
install(CODE "
  set(PROJECT_VERSION ${PROJECT_VERSION})
  set(CMAKE_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/torva.pc.in ${CMAKE_BINARY_DIR}/torva.pc @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/torva.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/torva)
install(EXPORT torvaTargets NAMESPACE torva:: DESTINATION ${cmake_dir})
configure_package_config_file(cmake/torvaConfig.cmake.in ${CMAKE_BINARY_DIR}/torvaConfig.cmake
  INSTALL_DESTINATION ${cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/torvaConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/torvaConfig.cmake ${CMAKE_BINARY_DIR}/torvaConfigVersion.cmake
  DESTINATION ${cmake_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME torva)
set(CPACK_PACKAGE_VENDOR "${TORVA_AUTHORS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browse and extract CD, DVD and Blu-ray image files")
set(CPACK_PACKAGE_DESCRIPTION
  "A plug-in library that host archive managers load to browse and extract ISO 9660, Joliet, Rock Ridge and UDF volumes of plain, raw-sector and headered images, cue, CloneCD, Alcohol and Nero sheets and CHD, CSO, ZSO and ECM compressed images, with its C header and the torva command.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TORVA_AUTHORS}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
