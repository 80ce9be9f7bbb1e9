# Fails when a program holds an unwind entry covering no code: the unwinder
# may find it instead of the entry of the code at the same address, and an
# exception thrown there then ends the program.
#   cmake -DREADELF=<readelf> -DPROGRAMS=<a;b;…> -P CheckUnwindTables.cmake
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${READELF}" --debug-dump=frames "${program}"
                  OUTPUT_VARIABLE frames ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} could not read ${program}")
  endif()
  string(REGEX MATCHALL "FDE cie=[0-9a-f]+ pc=[0-9a-f]+\\.\\.[0-9a-f]+" entries "${frames}")
  list(LENGTH entries count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${program}: no unwind entries read")
  endif()
  set(empty "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "pc=([0-9a-f]+)\\.\\.([0-9a-f]+)" range "${entry}")
    if(CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
      list(APPEND empty "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(empty)
    message(FATAL_ERROR "${program}: ${count} unwind entries, empty ones at ${empty}")
  endif()
  message(STATUS "${program}: ${count} unwind entries, none empty")
endforeach()
