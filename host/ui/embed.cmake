# Writes OUTPUT, a C++ source holding each of FILES (separated by |) as a string
# constant, so that panelhost serves its page without a folder beside it.
# Run with cmake -P at build time.
set(source "// Generated from host/ui by embed.cmake: the live panel page.\n")
string(APPEND source "#include \"host/web/web_page.h\"\n\nnamespace host::web {\n\n")
string(APPEND source "std::span<const PageFile> page_files() {\n    static const PageFile files[] = {\n")
string(REPLACE "|" ";" FILES "${FILES}")
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME)
  file(READ ${file} content)
  string(FIND "${content}" ")ui\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string delimiter )ui\"")
  endif()
  string(APPEND source "        {\"${name}\", R\"ui(${content})ui\"},\n")
endforeach()
string(APPEND source "    };\n    return files;\n}\n\n}  // namespace host::web\n")
file(WRITE ${OUTPUT}.tmp "${source}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
