# add_gauge_module(NAME SOURCES ... [RESOURCE script.rc])
#
# A gauge module exports ImportTable and Linkage and nothing else. On Windows
# it is a DLL named NAME.gau, linked statically against the compiler's
# runtime so that it needs only the DLLs that ship with Windows; its resource
# script (bitmaps, click wave, version block) is compiled in by windres. On
# Linux it is a shared library that the host opens with dlopen.
function(add_gauge_module name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "RESOURCE" "SOURCES")
  add_library(${name} SHARED ${ARG_SOURCES}
    ${PROJECT_SOURCE_DIR}/framework/import_table.cpp
    ${PROJECT_SOURCE_DIR}/framework/dll_entry.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/framework ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-missing-field-initializers -Werror=return-type)
  if(WIN32)
    set_target_properties(${name} PROPERTIES SUFFIX ".gau")
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/framework/gauge_module.def)
    if(ARG_RESOURCE)
      target_sources(${name} PRIVATE ${ARG_RESOURCE})
    endif()
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--kill-at)
    target_link_libraries(${name} PRIVATE dsound winmm)
  else()
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/framework/gauge_module.map -Wl,--no-undefined)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS
      ${PROJECT_SOURCE_DIR}/framework/gauge_module.map)
  endif()
endfunction()
