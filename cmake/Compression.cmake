# The decompression libraries behind the compressed containers: zlib,
# liblzma, libzstd, libFLAC and liblz4. Found as installed libraries on
# the build's own system; a cross build finds the static ones scripts/setup
# builds under the build folder. TORVA_COMPRESSION tells whether all five
# were found; without them the compressed containers are left out.
#
# Elsewhere the libraries' static archives are taken where the system has
# them (TORVA_STATIC_DECODERS): a listing of a plain image then maps no page
# of them and pays nothing for loading them, where five shared libraries
# cost every process that loads the plug-in half a megabyte of memory. The
# archives go into a shared library, so they must hold position-independent
# code, as Debian's do.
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
option(TORVA_STATIC_DECODERS "Link the decompression libraries' static archives where there are some" ON)
set(_torva_archives OFF)
if(NOT WIN32 AND TORVA_STATIC_DECODERS)
  set(_torva_archives ON)
  # libFLAC's archive calls libogg, whose archive must come with it.
  find_library(TORVA_ARCHIVE_ogg NAMES libogg.a)
  set(_torva_with_FLAC_stream_decoder_h TORVA_ARCHIVE_ogg)
endif()
foreach(entry ${_torva_libs})
  string(REPLACE "|" ";" parts "${entry}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 header)
  list(SUBLIST parts 1 -1 names)
  string(MAKE_C_IDENTIFIER "${header}" key)
  find_path(TORVA_INCLUDE_${key} ${header})
  find_library(TORVA_LIBRARY_${key} NAMES ${names})
  set(library ${TORVA_LIBRARY_${key}})
  if(_torva_archives)
    list(TRANSFORM names REPLACE "(.+)" "lib\\1.a" OUTPUT_VARIABLE archive_names)
    find_library(TORVA_ARCHIVE_${key} NAMES ${archive_names})
    # All the archives a library needs, or none of them.
    set(archive_files)
    foreach(archive TORVA_ARCHIVE_${key} ${_torva_with_${key}})
      if(NOT ${archive})
        set(archive_files)
        break()
      endif()
      list(APPEND archive_files ${${archive}})
    endforeach()
    if(archive_files)
      set(library ${archive_files})
    endif()
  endif()
  if(TORVA_INCLUDE_${key} AND library)
    list(APPEND TORVA_COMPRESSION_LIBRARIES ${library})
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
