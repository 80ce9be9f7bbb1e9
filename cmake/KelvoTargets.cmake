# Warnings of our code. GCC 12 reports -Wrestrict inside libstdc++ for
# ordinary std::string assignments and concatenations once it optimises
# (its known false positive, mended in GCC 13), so that check is left to
# other compilers there.
set(KELVO_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KELVO_WARNINGS -Wno-restrict)
endif()

# One static library per source folder, its sources gathered from the folder
# so that adding a unit needs no edit of a shared list.
#   kelvo_library(name dir [DEPENDS targets...])
function(kelvo_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    # A folder whose units have not landed yet still names its library.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${arg_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${KELVO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
endfunction()

# One test program per test folder: every source in it (tests, fixtures,
# simulators), linked with the
# shared test support (its main can also run a named scenario as a second
# process). Each GoogleTest case becomes a CTest test carrying the label.
#   kelvo_tests(name dir label libraries...)
function(kelvo_tests name dir label)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${KELVO_WARNINGS})
  target_link_libraries(${name} PRIVATE kelvo_test_support ${ARGN})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
