# Testing the cross build: GoogleTest built from its sources with the same
# toolchain, and the suites that can run under Wine run there.

set(TORVA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
# scripts/test-win32 makes and starts this prefix before the tests.
set(TORVA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)

# The suites that run under Wine. Those that make images with xorriso or
# genisoimage, or run other shell commands, stay on the native side; the
# end-to-end test of this folder makes its image there instead.
set(TORVA_WINE_SUITES
  compressed_tests
  exports_tests
  image_tests
  platform_tests
  win32_platform_tests
  win32_place_tests
)
# Cases of those suites that need what Wine lacks, left out by name.
set(TORVA_WINE_SKIP_exports_tests
  # These count the image file's descriptors in /proc.
  Lifecycle.RefusedContainerStaysOpenUntilTheNextOpen
  Lifecycle.SecondOpenReplacesTheFirstImage
  Lifecycle.VolumeRefusalsKeepWhatWasBuilt
)

set(TORVA_WINE_SKIP_compressed_tests
  # chdman is a program of the build's own system.
  ChdTools.*
  CompressedImages.Chdman*
)

# GoogleTest is not ours: none of our warning flags.
get_directory_property(torva_saved_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TORVA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${torva_saved_options}")
foreach(lib gtest gtest_main gmock gmock_main)
  if(TARGET ${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY)
set(TORVA_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)

# The areas are left out of the cross build's default target, since not
# every suite builds for Windows; a suite that runs under Wine is put back.
# One CTest test per suite: each start of a program under Wine costs time.
function(torva_add_wine_test name)
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL FALSE)
  set(filter)
  if(TORVA_WINE_SKIP_${name})
    list(JOIN TORVA_WINE_SKIP_${name} ":" skipped)
    set(filter --gtest_filter=-${skipped})
  endif()
  add_test(NAME ${name} COMMAND ${TORVA_WINE_RUN} $<TARGET_FILE:${name}> --gtest_color=no ${filter})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
endfunction()
