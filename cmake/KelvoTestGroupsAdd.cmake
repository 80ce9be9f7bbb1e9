# Read by CTest (a test include file, without the project's policies): turns
# the GoogleTest cases of one test program into CTest tests. Starting a
# sanitized test process and ending it (the leak check) costs more than most
# tests, about as much as the tests themselves in all: the program's cases
# run together, in the order it lists them, in groups of at most
# kelvo_group_size (suites after one another, a suite split only where the
# group is full), named <program>.part1, <program>.part2, ...; a case the
# cost list names (a long one) runs alone under its own name, so that it can
# start first and run beside the others. The list of cases is asked of the
# program again only when the program is newer than the last list.
#
# Set before including: kelvo_exe, kelvo_list_file, kelvo_tests_variable,
# kelvo_label, kelvo_workdir, kelvo_cost_file.
if(NOT DEFINED kelvo_group_size)
  set(kelvo_group_size 40)
endif()

if(NOT EXISTS "${kelvo_list_file}" OR NOT "${kelvo_list_file}" IS_NEWER_THAN "${kelvo_exe}"
   OR NOT "${kelvo_list_file}" IS_NEWER_THAN "${kelvo_cost_file}"
   OR NOT "${kelvo_list_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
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
  get_filename_component(kelvo_program "${kelvo_exe}" NAME_WE)
  set(kelvo_group 1)
  # Writes the cases gathered so far as one group.
  macro(kelvo_flush_group)
    list(LENGTH kelvo_pending kelvo_count)
    if(kelvo_count GREATER 0)
      string(REPLACE ";" ":" kelvo_filter "${kelvo_pending}")
      set(kelvo_name "${kelvo_program}.part${kelvo_group}")
      # A group may take as long as its cases together, not one case's
      # limit: ctest's --timeout only applies where no TIMEOUT is set.
      math(EXPR kelvo_timeout "300 + 30 * (${kelvo_count} - 1)")
      string(APPEND kelvo_text
        "add_test([==[${kelvo_name}]==] [==[${kelvo_exe}]==] [==[--gtest_filter=${kelvo_filter}]==])\n"
        "set_tests_properties([==[${kelvo_name}]==] PROPERTIES WORKING_DIRECTORY [==[${kelvo_workdir}]==]"
        " LABELS [==[${kelvo_label}]==] TIMEOUT ${kelvo_timeout})\n")
      list(APPEND kelvo_names "${kelvo_name}")
      math(EXPR kelvo_group "${kelvo_group} + 1")
      set(kelvo_pending)
    endif()
  endmacro()
  foreach(kelvo_line IN LISTS kelvo_lines)
    string(REGEX REPLACE "  #.*$" "" kelvo_line "${kelvo_line}")
    if(kelvo_line MATCHES "^([^ ].*)\\.$")
      set(kelvo_suite "${CMAKE_MATCH_1}")
    elseif(kelvo_line MATCHES "^  ([^ ]+) *$")
      set(kelvo_case "${CMAKE_MATCH_1}")
      if(kelvo_suite MATCHES "^DISABLED_|/DISABLED_" OR kelvo_case MATCHES "^DISABLED_")
        continue()
      endif()
      list(FIND kelvo_alone "${kelvo_suite}.${kelvo_case}" kelvo_found)
      if(kelvo_found EQUAL -1)
        list(APPEND kelvo_pending "${kelvo_suite}.${kelvo_case}")
        list(LENGTH kelvo_pending kelvo_count)
        if(NOT kelvo_count LESS kelvo_group_size)
          kelvo_flush_group()
        endif()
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
  kelvo_flush_group()
  string(APPEND kelvo_text "set(${kelvo_tests_variable} [==[${kelvo_names}]==])\n")
  file(WRITE "${kelvo_list_file}" "${kelvo_text}")
endif()
include("${kelvo_list_file}")
