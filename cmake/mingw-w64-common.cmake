# What both mingw-w64 toolchain files share; COLOUR_MINGW_TRIPLE names the
# target. The "-posix" compilers are the ones whose C++ library has std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${COLOUR_MINGW_TRIPLE})

set(CMAKE_C_COMPILER ${COLOUR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${COLOUR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${COLOUR_MINGW_TRIPLE}-windres)

# Only the cross toolchain's own folder, so that nothing built for Linux is
# picked up by accident; plain headers are added by the project, one by one.
set(CMAKE_FIND_ROOT_PATH /usr/${COLOUR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
