# The tool opens, writes and saves files whose names hold macrons, composed
# and decomposed, and the saved book reads back with the same results.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
foreach(name "Ōtaki-Whangārei" "Ōtaki-Whangārei")
  file(COPY_FILE "${BOOK}" "${OUT}/${name}.xlsx")
  execute_process(COMMAND "${TOOL}" --values "${OUT}/${name}-values.tsv" --save "${OUT}/${name}-saved.xlsx"
                          "${OUT}/${name}.xlsx"
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}.xlsx: exit ${rc}: ${err}")
  endif()
  execute_process(COMMAND "${TOOL}" --values "${OUT}/${name}-saved-values.tsv" "${OUT}/${name}-saved.xlsx"
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}-saved.xlsx: exit ${rc}: ${err}")
  endif()
  file(READ "${OUT}/${name}-values.tsv" before)
  file(READ "${OUT}/${name}-saved-values.tsv" after)
  if(before STREQUAL "" OR NOT before STREQUAL after)
    message(FATAL_ERROR "${name}: the saved book's results differ from the opened one's")
  endif()
endforeach()
