# Read by CTest once the tests are known (a test include file): the costs
# of the long tests, so that they start first, and their time limits.
include("${CMAKE_CURRENT_LIST_DIR}/test_cost_list.cmake")
get_cmake_property(kelvo_variables VARIABLES)
set(kelvo_known_tests)
foreach(kelvo_variable IN LISTS kelvo_variables)
  if(kelvo_variable MATCHES "_TESTS$")
    list(APPEND kelvo_known_tests ${${kelvo_variable}})
  endif()
endforeach()
foreach(kelvo_entry IN LISTS kelvo_test_costs)
  string(REPLACE " " ";" kelvo_entry "${kelvo_entry}")
  list(GET kelvo_entry 0 kelvo_test)
  list(GET kelvo_entry 1 kelvo_cost)
  # list(FIND), not IN_LIST: ctest reads this file without the project's policies.
  list(FIND kelvo_known_tests "${kelvo_test}" kelvo_found)
  if(NOT kelvo_found EQUAL -1)
    # The limit catches a hung test, not a slow machine: a long test gets
    # room in proportion to its usual time (the kill loops run 4-5 times
    # longer when the machine is shared with builds).
    math(EXPR kelvo_timeout "300 + 5 * ${kelvo_cost}")
    if(kelvo_test MATCHES "[.]part[0-9]+$")
      # A group keeps the limit of its number of cases.
      set_tests_properties("${kelvo_test}" PROPERTIES COST ${kelvo_cost})
    else()
      set_tests_properties("${kelvo_test}" PROPERTIES COST ${kelvo_cost} TIMEOUT ${kelvo_timeout})
    endif()
  endif()
endforeach()
