# add_gauge_module(NAME SOURCES ... [RESOURCE script.rc])
#
# A gauge module exports ImportTable and Linkage and nothing else. On Windows
# it is a DLL named NAME.gau, linked statically against the compiler's
# runtime so that it needs only the DLLs that ship with Windows; its resource
# script (bitmaps, click wave, version block) is compiled in by windres. On
# Linux it is a shared library that the host opens with dlopen, and
# tools/resource_bundle.py turns the same script into a resource bundle
# compiled into the library (framework/resource_bundle.h); a module without a
# script gets an empty bundle.
find_program(GAUGE_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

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
    # No link time in the header: the same sources give the same file.
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--kill-at
                        -Wl,--no-insert-timestamp)
    # A shipped module carries no symbols or debug information.
    target_link_options(${name} PRIVATE $<$<CONFIG:Release>:-s>)
    target_link_libraries(${name} PRIVATE dsound winmm)
  else()
    set(script "")
    set(bundle_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.cpp)
    set(bundle_command ${GAUGE_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/resource_bundle.py
      --output ${bundle_source} --depfile ${bundle_source}.d)
    if(ARG_RESOURCE)
      get_filename_component(script ${ARG_RESOURCE} ABSOLUTE)
      list(APPEND bundle_command --script ${script})
    endif()
    add_custom_command(OUTPUT ${bundle_source}
      COMMAND ${bundle_command}
      DEPENDS ${PROJECT_SOURCE_DIR}/tools/resource_bundle.py ${script}
      DEPFILE ${bundle_source}.d
      COMMENT "Bundling the resources of ${name}"
      VERBATIM)
    target_sources(${name} PRIVATE ${bundle_source})
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/framework/gauge_module.map -Wl,--no-undefined)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS
      ${PROJECT_SOURCE_DIR}/framework/gauge_module.map)
  endif()
endfunction()
