# Regenerates the variables reference with panelhost and compares it with
# docs/variables.md; a difference fails with the command that rewrites it.
execute_process(COMMAND ${PANELHOST} vocabulary OUTPUT_FILE ${ACTUAL} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "panelhost vocabulary failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL} RESULT_VARIABLE different)
if(different)
  execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
  message(FATAL_ERROR "docs/variables.md is out of date: panelhost vocabulary > docs/variables.md")
endif()
