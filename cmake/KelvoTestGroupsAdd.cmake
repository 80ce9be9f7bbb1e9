# Read by CTest (a test include file, without the project's policies): turns
# the GoogleTest cases of one test program into CTest tests. Starting a
# sanitized test process costs more than most tests, so a suite's cases run
# together, in groups of at most kelvo_group_size; a case the cost list names
# (a long one) runs alone under its own name, so that it can start first and
# run beside the others. The list of cases is asked of the program again only
# when the program is newer than the last list.
#
# Set before including: kelvo_exe, kelvo_list_file, kelvo_tests_variable,
# kelvo_label, kelvo_workdir, kelvo_cost_file.
if(NOT DEFINED kelvo_group_size)
  set(kelvo_group_size 10)
endif()

if(NOT EXISTS "${kelvo_list_file}" OR NOT "${kelvo_list_file}" IS_NEWER_THAN "${kelvo_exe}"
   OR NOT "${kelvo_list_file}" IS_NEWER_THAN "${kelvo_cost_file}")
  execute_process(COMMAND "${kelvo_exe}" --gtest_list_tests
    WORKING_DIRECTORY "${kelvo_workdir}"
    TIMEOUT 120
    OUTPUT_VARIABLE kelvo_output
    ERROR_VARIABLE kelvo_error
    RESULT_VARIABLE kelvo_result)
  if(NOT kelvo_result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${kelvo_exe} failed (${kelvo_result}):\n${kelvo_output}\n${kelvo_error}")
  endif()
  include("${kelvo_cost_file}")
  set(kelvo_alone)
  foreach(kelvo_entry IN LISTS kelvo_test_costs)
    string(REGEX REPLACE " [0-9]+$" "" kelvo_entry "${kelvo_entry}")
    list(APPEND kelvo_alone "${kelvo_entry}")
  endforeach()
  # Semicolons would split the lines as list items: the output holds none
  # that matter (they can only appear in the comments, which are dropped).
  string(REPLACE ";" "," kelvo_output "${kelvo_output}")
  string(REPLACE "\n" ";" kelvo_lines "${kelvo_output}")
  set(kelvo_text "")
  set(kelvo_names)
  set(kelvo_suite "")
  set(kelvo_pending)
  # Writes the groups of the suite read so far.
  macro(kelvo_flush_suite)
    list(LENGTH kelvo_pending kelvo_count)
    if(kelvo_count GREATER 0)
      math(EXPR kelvo_groups "(${kelvo_count} + ${kelvo_group_size} - 1) / ${kelvo_group_size}")
      set(kelvo_group 1)
      while(kelvo_pending)
        set(kelvo_filter "")
        set(kelvo_in_group 0)
        while(kelvo_pending AND kelvo_in_group LESS kelvo_group_size)
          list(POP_FRONT kelvo_pending kelvo_case)
          if(kelvo_filter STREQUAL "")
            set(kelvo_filter "${kelvo_suite}.${kelvo_case}")
          else()
            string(APPEND kelvo_filter ":${kelvo_suite}.${kelvo_case}")
          endif()
          math(EXPR kelvo_in_group "${kelvo_in_group} + 1")
        endwhile()
        if(kelvo_groups EQUAL 1)
          set(kelvo_name "${kelvo_suite}")
        else()
          set(kelvo_name "${kelvo_suite}.group${kelvo_group}")
        endif()
        # A group may take as long as its cases together, not one case's
        # limit: ctest's --timeout only applies where no TIMEOUT is set.
        math(EXPR kelvo_timeout "300 + 60 * (${kelvo_in_group} - 1)")
        string(APPEND kelvo_text
          "add_test([==[${kelvo_name}]==] [==[${kelvo_exe}]==] [==[--gtest_filter=${kelvo_filter}]==])\n"
          "set_tests_properties([==[${kelvo_name}]==] PROPERTIES WORKING_DIRECTORY [==[${kelvo_workdir}]==]"
          " LABELS [==[${kelvo_label}]==] TIMEOUT ${kelvo_timeout})\n")
        list(APPEND kelvo_names "${kelvo_name}")
        math(EXPR kelvo_group "${kelvo_group} + 1")
      endwhile()
    endif()
  endmacro()
  foreach(kelvo_line IN LISTS kelvo_lines)
    string(REGEX REPLACE "  #.*$" "" kelvo_line "${kelvo_line}")
    if(kelvo_line MATCHES "^([^ ].*)\\.$")
      kelvo_flush_suite()
      set(kelvo_suite "${CMAKE_MATCH_1}")
    elseif(kelvo_line MATCHES "^  ([^ ]+) *$")
      set(kelvo_case "${CMAKE_MATCH_1}")
      if(kelvo_suite MATCHES "^DISABLED_|/DISABLED_" OR kelvo_case MATCHES "^DISABLED_")
        continue()
      endif()
      list(FIND kelvo_alone "${kelvo_suite}.${kelvo_case}" kelvo_found)
      if(kelvo_found EQUAL -1)
        list(APPEND kelvo_pending "${kelvo_case}")
      else()
        set(kelvo_name "${kelvo_suite}.${kelvo_case}")
        string(APPEND kelvo_text
          "add_test([==[${kelvo_name}]==] [==[${kelvo_exe}]==] [==[--gtest_filter=${kelvo_name}]==])\n"
          "set_tests_properties([==[${kelvo_name}]==] PROPERTIES WORKING_DIRECTORY [==[${kelvo_workdir}]==]"
          " LABELS [==[${kelvo_label}]==])\n")
        list(APPEND kelvo_names "${kelvo_name}")
      endif()
    endif()
  endforeach()
  kelvo_flush_suite()
  string(APPEND kelvo_text "set(${kelvo_tests_variable} [==[${kelvo_names}]==])\n")
  file(WRITE "${kelvo_list_file}" "${kelvo_text}")
endif()
include("${kelvo_list_file}")
