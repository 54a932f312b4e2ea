# What the Windows cross build needs in place of the Linux packages it cannot
# link: plain headers taken one folder at a time from the build machine, Dear
# ImGui compiled from its source package, the resource compiler, a statically
# linked runtime, and Wine to run what was built.
#
#   COLOUR_IMGUI_SOURCE_DIR  unpacked Dear ImGui sources (scripts/windows.sh
#                            fetches Debian's); without them only the add-ons
#                            build, as they need ImGui's headers alone.

enable_language(RC)

# The files must run on a bare Windows: no libstdc++, libgcc or winpthread
# DLLs beside them.
add_link_options(-static)

# 32-bit float maths in SSE registers, as on x86_64: x87's wider intermediates
# round differently, and a curve value of 0.8 times 255 would truncate to 203
# instead of 204.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-msse2 -mfpmath=sse)
endif()

set(COLOUR_IMGUI_INCLUDE_DIR /usr/include/imgui CACHE PATH "Folder holding imgui.h")
set(COLOUR_EIGEN_INCLUDE_DIR /usr/include/eigen3 CACHE PATH "Folder holding Eigen/")
set(COLOUR_IMGUI_SOURCE_DIR "" CACHE PATH "Unpacked Dear ImGui sources for the stand-in host")

add_library(Eigen3::Eigen INTERFACE IMPORTED)
target_include_directories(Eigen3::Eigen SYSTEM INTERFACE ${COLOUR_EIGEN_INCLUDE_DIR})

if(COLOUR_IMGUI_SOURCE_DIR AND EXISTS ${COLOUR_IMGUI_SOURCE_DIR}/imgui.cpp)
  add_library(imgui_windows STATIC
    ${COLOUR_IMGUI_SOURCE_DIR}/imgui.cpp
    ${COLOUR_IMGUI_SOURCE_DIR}/imgui_draw.cpp
    ${COLOUR_IMGUI_SOURCE_DIR}/imgui_tables.cpp
    ${COLOUR_IMGUI_SOURCE_DIR}/imgui_widgets.cpp
    ${PROJECT_SOURCE_DIR}/standin_host/core/stb_fonts_windows.cpp)
  # Built as Debian builds it for Linux: stb_truetype and stb_rect_pack from
  # the stb package, not ImGui's private copies. Headless: no clipboard or
  # input-method calls, which would import user32 and imm32.
  target_compile_definitions(imgui_windows PRIVATE
    IMGUI_STB_TRUETYPE_FILENAME=<stb_truetype.h>
    IMGUI_STB_RECT_PACK_FILENAME=<stb_rect_pack.h>
    IMGUI_DISABLE_STB_TRUETYPE_IMPLEMENTATION
    IMGUI_DISABLE_STB_RECT_PACK_IMPLEMENTATION
    IMGUI_DISABLE_WIN32_FUNCTIONS)
  target_include_directories(imgui_windows SYSTEM PRIVATE ${COLOUR_STB_INCLUDE_DIR})
  # Debian's sources as they are: their warnings are not ours to fix.
  target_compile_options(imgui_windows PRIVATE -w)
  target_include_directories(imgui_windows SYSTEM PUBLIC ${COLOUR_IMGUI_SOURCE_DIR})
  # The stand-in host's CMake files name the Linux package's target.
  add_library(PkgConfig::IMGUI ALIAS imgui_windows)
else()
  message(STATUS "No Dear ImGui sources in COLOUR_IMGUI_SOURCE_DIR: building the add-ons only")
endif()

# Tests run under Wine, in a prefix of the build folder's own, with no display,
# and in the locale C.UTF-8, for which Wine's narrow code page is 1252 (the
# tests of file names check it). 32-bit files need Debian's wine32:i386,
# whose loader runs them in a 32-bit prefix.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(COLOUR_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(COLOUR_WINE_ARCH win64)
else()
  find_program(COLOUR_WINE wine PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  set(COLOUR_WINE_ARCH win32)
endif()
if(COLOUR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY LC_ALL=C.UTF-8
    WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEARCH=${COLOUR_WINE_ARCH} WINEDEBUG=-all
    WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d
    ${COLOUR_WINE})
endif()

# Where a test sees the build machine's files: through Wine's drive Z:, so
# that a test that changes its current drive still finds them.
set(COLOUR_TEST_PATH_PREFIX "Z:")
