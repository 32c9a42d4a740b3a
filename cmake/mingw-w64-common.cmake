# What both mingw-w64 toolchains share; the file that includes this one sets
# CMAKE_SYSTEM_PROCESSOR and TORVA_MINGW_PREFIX first.
set(CMAKE_SYSTEM_NAME Windows)

# The POSIX thread model gives the C++ runtime its complete thread support;
# the static link keeps its thread library out of the DLL's imports.
find_program(CMAKE_C_COMPILER NAMES ${TORVA_MINGW_PREFIX}-gcc-posix ${TORVA_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TORVA_MINGW_PREFIX}-g++-posix ${TORVA_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TORVA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TORVA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
