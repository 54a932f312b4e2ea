# Cross build for 32-bit Windows with Debian's mingw-w64.
#   cmake -S . -B build/windows-x86 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(COLOUR_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Float maths in SSE registers, as on x86_64: x87's wider intermediates round
# differently, and a curve value of 0.8 times 255 would truncate to 203
# instead of 204.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
