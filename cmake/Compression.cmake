# The decompression libraries behind the compressed containers: zlib,
# liblzma, libzstd, libFLAC and liblz4. Found as installed libraries on
# the build's own system; a cross build finds the static ones scripts/setup
# builds under the build folder. TORVA_COMPRESSION tells whether all five
# were found; without them the compressed containers are left out.
set(TORVA_COMPRESSION_LIBRARIES)
set(TORVA_COMPRESSION ON)
set(_torva_libs
  "zlib.h|z,zlib"
  "lzma.h|lzma"
  "zstd.h|zstd"
  "FLAC/stream_decoder.h|FLAC"
  "lz4.h|lz4")
set(TORVA_DEPS_PREFIX ${CMAKE_BINARY_DIR}/deps/prefix CACHE PATH
    "Where a cross build finds the static decompression libraries")
if(WIN32)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TORVA_DEPS_PREFIX})
  set(_torva_suffixes ${CMAKE_FIND_LIBRARY_SUFFIXES})
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
foreach(entry ${_torva_libs})
  string(REPLACE "|" ";" parts "${entry}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 header)
  list(SUBLIST parts 1 -1 names)
  string(MAKE_C_IDENTIFIER "${header}" key)
  find_path(TORVA_INCLUDE_${key} ${header})
  find_library(TORVA_LIBRARY_${key} NAMES ${names})
  if(TORVA_INCLUDE_${key} AND TORVA_LIBRARY_${key})
    list(APPEND TORVA_COMPRESSION_LIBRARIES ${TORVA_LIBRARY_${key}})
    list(APPEND TORVA_COMPRESSION_INCLUDES ${TORVA_INCLUDE_${key}})
  else()
    set(TORVA_COMPRESSION OFF)
  endif()
endforeach()
if(WIN32)
  set(CMAKE_FIND_LIBRARY_SUFFIXES ${_torva_suffixes})
endif()
if(NOT TORVA_COMPRESSION)
  message(STATUS "Compressed containers left out: not every decompression library was found")
endif()
