# mkempresa's usage words print the usage, exit 0 and install nothing; an
# option-like word is no folder.
#   cmake -DTOOL=<mkempresa> -DWORK=<empty folder> -P mkempresa_usage.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(word help -h --help)
  execute_process(COMMAND "${TOOL}" ${word} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT output MATCHES "Uso: mkempresa")
    message(FATAL_ERROR "mkempresa ${word}: exit ${result}, output \"${output}\" ${errors}")
  endif()
endforeach()
execute_process(COMMAND "${TOOL}" -x --demo WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 2 OR NOT errors MATCHES "Uso: mkempresa")
  message(FATAL_ERROR "mkempresa -x --demo: exit ${result}")
endif()
file(GLOB left "${WORK}/*")
if(left)
  message(FATAL_ERROR "mkempresa created ${left}")
endif()
