# Warnings and sanitizers shared by every target of the project.

function(colour_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(COLOUR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(COLOUR_SANITIZE)
  add_compile_options(-fsanitize=${COLOUR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${COLOUR_SANITIZE})
endif()

# Code that ends up inside an add-on library: nothing of it is exported, and
# -fno-gnu-unique keeps the library unloadable (a GNU "unique" symbol, which
# GCC emits for some template statics at -O0, pins it in memory), so that
# tests can load and unload it repeatedly. Static libraries linked into an
# add-on take this too.
function(colour_addon_code target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()

# An add-on is a shared library that may only reach the host through the host
# binding: an unresolved symbol is a link error, not something that happens to
# work because the stand-in host exports it.
function(colour_addon_library target output_name)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    PREFIX "")
  set_property(GLOBAL APPEND PROPERTY COLOUR_ADDON_LIBRARIES ${target})
  colour_addon_code(${target})
  colour_target_options(${target})
  if(WIN32)
    # The host tells its 64-bit and 32-bit add-ons apart by the extension.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set_target_properties(${target} PROPERTIES SUFFIX .addon64)
    else()
      set_target_properties(${target} PROPERTIES SUFFIX .addon32)
    endif()
  else()
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
