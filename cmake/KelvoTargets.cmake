# Warnings of our code. GCC 12 reports -Wrestrict inside libstdc++ for
# ordinary std::string assignments and concatenations once it optimises
# (its known false positive, mended in GCC 13), so that check is left to
# other compilers there. Likewise the bounds and string-overflow checks,
# which it raises for the short-string buffer of such copies in the
# optimised builds (the sanitized Debug build checks bounds as it runs).
set(KELVO_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KELVO_WARNINGS -Wno-restrict $<$<NOT:$<CONFIG:Debug>>:-Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread>)
endif()

# What makes a cold build cheaper. Each can be turned off when debugging the
# build itself (cmake -DKELVO_PCH=OFF -DKELVO_UNITY=OFF ...).
option(KELVO_PCH "Precompile the library headers most units of a target include" ON)
option(KELVO_UNITY "Compile the folders marked with kelvo_unity in batches" ON)
# A batch saves each unit after its first the 10-30 s of loading the shared
# headers; past 16 units the batches left are those kept apart by clashing
# names, and a changed file rebuilds a longer batch.
set(KELVO_UNITY_BATCH 16 CACHE STRING "Units per batch of a unity build")
option(KELVO_FAST_LINKER "Link with lld (or gold) when the compiler accepts it" ON)

# Linking the sanitized test programs and tools with the default linker takes
# longer than compiling most of their units.
if(KELVO_FAST_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" KELVO_LINKER_LLD)
  if(KELVO_LINKER_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    check_linker_flag(CXX "-fuse-ld=gold" KELVO_LINKER_GOLD)
    if(KELVO_LINKER_GOLD)
      add_link_options(-fuse-ld=gold)
    endif()
  endif()
endif()

# One static library per source folder, its sources gathered from the folder
# so that adding a unit needs no edit of a shared list.
#   kelvo_library(name dir [DEPENDS targets...])
function(kelvo_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  # The folder whose layer the library is in (cmake/KelvoLayers.cmake).
  get_filename_component(folder "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT sources)
    # A folder whose units have not landed yet still names its library.
    add_library(${name} INTERFACE)
    set_property(TARGET ${name} PROPERTY KELVO_FOLDER "${folder}")
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${arg_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  set_property(TARGET ${name} PROPERTY KELVO_FOLDER "${folder}")
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${KELVO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
  kelvo_unity_later(${name})
endfunction()

# Folders that do not compile in batches (kelvo_unity_later), by target:
# those whose file-local helpers the batching cannot tell apart.
set(KELVO_UNITY_APART "" CACHE STRING "Targets whose units compile one by one")

# Batches the target's units once its folder's list is read, unless that
# list batched them itself or the target is named in KELVO_UNITY_APART: a
# folder's units compile in batches without a line of its own (the folders
# left out of the batches were most of a cold build's compile).
function(kelvo_unity_later target)
  if(target IN_LIST KELVO_UNITY_APART)
    return()
  endif()
  # The name is taken now: a deferred call reads its arguments when it runs.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL kelvo_unity_unless_batched [[${target}]])")
endfunction()

function(kelvo_unity_unless_batched target)
  get_target_property(batched ${target} UNITY_BUILD)
  if(NOT batched)
    kelvo_unity(${target})
  endif()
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
  kelvo_discover_tests(${name} ${label})
  kelvo_unity_later(${name})
endfunction()

# The CTest tests of a test program: its GoogleTest cases, a suite's run
# together in groups and the long ones alone (cmake/KelvoTestGroupsAdd.cmake),
# listed when CTest runs, in the current binary folder. Sets, for the test
# include files read after it, <target>_TESTS.
#   kelvo_discover_tests(target label)
function(kelvo_discover_tests target label)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(kelvo_exe [==[$<TARGET_FILE:${target}>]==])
if(EXISTS \"\${kelvo_exe}\")
  set(kelvo_list_file [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake]==])
  set(kelvo_tests_variable ${target}_TESTS)
  set(kelvo_label [==[${label}]==])
  set(kelvo_workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
  set(kelvo_cost_file [==[${PROJECT_SOURCE_DIR}/tests/test_cost_list.cmake]==])
  include([==[${PROJECT_SOURCE_DIR}/cmake/KelvoTestGroupsAdd.cmake]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# The names a unit declares at file scope (column 0 in this code's style):
# classes, aliases, macros, functions and variables. A declaration a unit
# only repeats counts too, which keeps apart more units than needed, never
# fewer. Sets <out>_names and <out>_directive (the unit's file-scope
# using-directives, empty when it has none).
function(kelvo_unit_names path out)
  # As UTF-8: read as bytes, a line would be cut at each accented letter
  # and the rest of a comment or string taken for a line of its own.
  file(STRINGS "${path}" lines REGEX "^[A-Za-z_#]" ENCODING UTF-8)
  cmake_path(GET path PARENT_PATH folder)
  set(names)
  set(directive)
  set(headers)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#include \"([^\"]+)\"")
      foreach(candidate "${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}" "${folder}/${CMAKE_MATCH_1}")
        if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
          list(APPEND headers "${candidate}")
          break()
        endif()
      endforeach()
    elseif(line MATCHES "^#define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^using namespace ")
      string(STRIP "${line}" line)
      list(APPEND directive "${line}")
    elseif(line MATCHES "^(#|namespace |template|extern \"C\"|return |typedef |using [A-Za-z_:]+::)")
      continue()
    elseif(line MATCHES "^(struct|class|union|enum class|enum struct|enum) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names "${CMAKE_MATCH_1}")
    else()
      string(REGEX MATCH "^[^({=[]*" prefix "${line}")
      string(STRIP "${prefix}" prefix)
      if(prefix MATCHES " " AND prefix MATCHES "([A-Za-z_][A-Za-z0-9_:]*)$")
        set(name "${CMAKE_MATCH_1}")
        if(NOT name MATCHES "::|^operator$")
          list(APPEND names "${name}")
        endif()
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out}_names ${names} PARENT_SCOPE)
  # The same namespaces named twice, or in another order, are the same
  # directives.
  list(REMOVE_DUPLICATES directive)
  list(SORT directive)
  string(JOIN " " directive ${directive})
  set(${out}_directive "${directive}" PARENT_SCOPE)
  set(${out}_headers ${headers} PARENT_SCOPE)
endfunction()

# The names the project header at `path` declares at file scope, with those
# of every project header it includes, however deep. Each header is read once.
function(kelvo_header_names path out)
  string(MAKE_C_IDENTIFIER "${path}" id)
  get_property(known GLOBAL PROPERTY KELVO_HEADER_NAMES_${id} SET)
  if(known)
    get_property(names GLOBAL PROPERTY KELVO_HEADER_NAMES_${id})
    set(${out} ${names} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY KELVO_HEADER_NAMES_${id} "")  # a cycle ends here
  kelvo_unit_names("${path}" header)
  set(names ${header_names})
  foreach(included IN LISTS header_headers)
    kelvo_header_names("${included}" more)
    list(APPEND names ${more})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set_property(GLOBAL PROPERTY KELVO_HEADER_NAMES_${id} "${names}")
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Compiles a target's units in batches of at most KELVO_UNITY_BATCH. A unit's
# own names are those it declares and its project headers do not; no unit of
# a batch may declare an own name of another, itself or through its headers
# (a helper named like a function another unit's header declares would make
# that unit's calls ambiguous). A file-scope
# using-directive reaches the units after it in the batch: units with
# directives come last, and a unit joins a batch only when it has every
# directive of the units already in it.
# Units added later are placed the same way. The names are found by
# reading lines, not by compiling: a folder whose units overload a function
# of a header in a file-local helper, or reach two headers that define one
# name, does not compile in batches and stays out of kelvo_unity.
#   kelvo_unity(targets...)
function(kelvo_unity)
  if(NOT KELVO_UNITY)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      kelvo_unity_target(${target})
    endif()
  endforeach()
endfunction()

# The batches of one target, in a scope of their own: what one target's
# units declare must not keep apart the units of the next.
function(kelvo_unity_target target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(plain)
  set(directed)
  set(others)
  set(index 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "^\\$<")
      list(APPEND others "${source}")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" OUTPUT_VARIABLE path)
    # A source the build generates does not exist before the first build
    # and cannot be read: it compiles as a unit of its own.
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
    if(generated)
      list(APPEND others "${source}")
      continue()
    endif()
    kelvo_unit_names("${path}" unit${index})
    set(seen)
    foreach(header IN LISTS unit${index}_headers)
      kelvo_header_names("${header}" more)
      list(APPEND seen ${more})
    endforeach()
    foreach(name IN LISTS seen)
      set(unit${index}_sees_${name} TRUE)
    endforeach()
    set(own)
    foreach(name IN LISTS unit${index}_names)
      if(NOT DEFINED unit${index}_sees_${name})
        list(APPEND own ${name})
        set(any_own_${name} TRUE)
      endif()
    endforeach()
    set(unit${index}_names ${own})
    set(unit${index}_seen ${seen})
    set(unit${index}_source "${source}")
    if(unit${index}_directive)
      list(APPEND directed ${index})
    else()
      list(APPEND plain ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  # What a unit sees that is some unit's own name.
  foreach(unit RANGE ${index})
    set(relevant)
    foreach(name IN LISTS unit${unit}_seen)
      if(DEFINED any_own_${name})
        list(APPEND relevant ${name})
      endif()
    endforeach()
    set(unit${unit}_seen ${relevant})
  endforeach()
  # Units with fewer directives first, so that one with more can follow
  # them in a batch.
  set(by_count)
  set(most 0)
  foreach(unit IN LISTS directed)
    string(REGEX MATCHALL "using namespace [A-Za-z0-9_:]+" unit${unit}_directives "${unit${unit}_directive}")
    list(LENGTH unit${unit}_directives count)
    list(APPEND directed_with_${count} ${unit})
    if(count GREATER most)
      set(most ${count})
    endif()
  endforeach()
  foreach(count RANGE 1 ${most})
    list(APPEND by_count ${directed_with_${count}})
  endforeach()
  # A target of at most a quarter more units than a batch compiles as one
  # batch: a batch of one or two units costs nearly what a full one does
  # (what they instantiate of the Qt and GoogleTest templates is most of it).
  math(EXPR limit "${KELVO_UNITY_BATCH} * 5 / 4")
  if(index GREATER limit)
    set(limit ${KELVO_UNITY_BATCH})
  endif()
  # First fit: each unit into the first batch it can join.
  set(groups 0)
  set(ordered)
  foreach(unit IN LISTS plain by_count)
    set(chosen -1)
    set(group 0)
    while(group LESS groups)
      # The directives the batch has so far must all be the unit's too:
      # the unit comes after those units, and what they bring into scope
      # it brings itself.
      set(directives_fit TRUE)
      foreach(line IN LISTS group${group}_directives)
        if(NOT line IN_LIST unit${unit}_directives)
          set(directives_fit FALSE)
        endif()
      endforeach()
      if(group${group}_size LESS limit AND directives_fit)
        set(clash FALSE)
        foreach(name IN LISTS unit${unit}_names)
          if(DEFINED group${group}_has_${name} OR DEFINED group${group}_sees_${name})
            set(clash TRUE)
            break()
          endif()
        endforeach()
        foreach(name IN LISTS unit${unit}_seen)
          if(DEFINED group${group}_has_${name})
            set(clash TRUE)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${group})
          break()
        endif()
      endif()
      math(EXPR group "${group} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${groups})
      set(group${chosen}_size 0)
      set(group${chosen}_directives)
      math(EXPR groups "${groups} + 1")
    endif()
    math(EXPR group${chosen}_size "${group${chosen}_size} + 1")
    if(unit${unit}_directive)
      set(group${chosen}_directives ${unit${unit}_directives})
    endif()
    foreach(name IN LISTS unit${unit}_names)
      set(group${chosen}_has_${name} TRUE)
    endforeach()
    foreach(name IN LISTS unit${unit}_seen)
      set(group${chosen}_sees_${name} TRUE)
    endforeach()
    set_property(SOURCE "${unit${unit}_source}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "batch${chosen}")
    list(APPEND ordered "${unit${unit}_source}")
  endforeach()
  # A batch includes its units in the target's order of sources.
  set_property(TARGET ${target} PROPERTY SOURCES ${ordered} ${others})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  kelvo_unity_moc(${target})
  # GCC takes a unit included into a batch for a header and warns about
  # its classes that hold types of its own anonymous namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The library headers (<...>) a file includes, itself or through the
# project headers ("...") it includes directly. Each file is read once.
function(kelvo_library_includes path out)
  string(MAKE_C_IDENTIFIER "${ARGC}${path}" id)
  get_property(known GLOBAL PROPERTY KELVO_INCLUDES_${id} SET)
  if(known)
    get_property(headers GLOBAL PROPERTY KELVO_INCLUDES_${id})
    set(${out} ${headers} PARENT_SCOPE)
    return()
  endif()
  file(STRINGS "${path}" lines REGEX "^#include [<\"][^>\"]+[>\"]")
  cmake_path(GET path PARENT_PATH folder)
  set(headers)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#include <([^>]+)>")
      list(APPEND headers "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^#include \"([^\"]+)\"" AND ARGC EQUAL 2)
      set(included "${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1}")
      if(NOT EXISTS "${included}")
        set(included "${folder}/${CMAKE_MATCH_1}")
      endif()
      if(EXISTS "${included}" AND NOT IS_DIRECTORY "${included}")
        kelvo_library_includes("${included}" more ONLY_OWN)
        list(APPEND headers ${more})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set_property(GLOBAL PROPERTY KELVO_INCLUDES_${id} ${headers})
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# The library headers (the standard library's, Qt's, GoogleTest's, Google
# Benchmark's) that two or more of a target's units include, directly or
# through the project header they include: those dominate the compile time of
# the window and test units. The list comes from the units themselves, so a
# target only gets headers its own include paths already reach. Sets <out>
# (empty for a target that is not compiled, has a precompiled header of its
# own or includes none of those headers).
function(kelvo_pch_candidates target out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  get_target_property(own ${target} PRECOMPILE_HEADERS)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
  if(imported OR own OR reused OR disabled)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(headers)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" OUTPUT_VARIABLE path)
    # A source the build generates exists only after the first build: read,
    # it would change the shared headers at the next configure and rebuild
    # every unit that loads them.
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
    if(generated OR NOT EXISTS "${path}")
      continue()
    endif()
    kelvo_library_includes("${path}" unit_headers)
    foreach(header IN LISTS unit_headers)
      if(NOT header MATCHES "^([a-z_]+|Q[A-Za-z]+|gtest/gtest\\.h|gmock/gmock\\.h|benchmark/benchmark\\.h)$")
        continue()
      endif()
      string(MAKE_C_IDENTIFIER "${header}" key)
      if(NOT DEFINED count_${key})
        set(count_${key} 0)
        list(APPEND headers "${header}")
      endif()
      math(EXPR count_${key} "${count_${key}} + 1")
    endforeach()
  endforeach()
  set(chosen)
  foreach(header IN LISTS headers)
    string(MAKE_C_IDENTIFIER "${header}" key)
    if(count_${key} GREATER_EQUAL 2)
      list(APPEND chosen "${header}")
    endif()
  endforeach()
  set(${out} ${chosen} PARENT_SCOPE)
endfunction()

# The libraries of other projects a target links, however indirectly, that
# decide what their headers mean (Qt's modules define a macro each,
# GoogleTest one), sorted. Sets <out>.
function(kelvo_pch_libraries target out)
  set(seen)
  set(found)
  # What a target compiles with comes from its own libraries and, below them,
  # only what those pass on: a library another links privately (LINK_ONLY)
  # brings no headers or flags, and a holder that took them would be made
  # with settings its users lack (g++ then refuses the header).
  get_target_property(pending ${target} LINK_LIBRARIES)
  if(NOT pending)
    set(pending)
  endif()
  while(pending)
    list(POP_FRONT pending item)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      continue()
    endif()
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
      continue()
    endif()
    if(item MATCHES "^(Qt6::[A-Za-z]+|GTest::[a-z_]+|benchmark::benchmark(_main)?)$")
      list(APPEND found "${item}")
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND pending ${interface})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Precompiled headers shared by kind of target. Generating one for Qt's and
# GoogleTest's headers costs about twice what a unit pays to read them, and a
# unit that loads it still pays most of the template work those headers leave
# to the end of every unit: one per target cost about what it saved. Targets
# that compile those headers alike (same options, same libraries of other
# projects) share one instead, generated once by a target of its own holding
# every header two units of one of them include. A target's own
# definitions stay out of it (g++ takes a precompiled header only where each
# macro it was made with is defined alike), so do the warnings.
function(kelvo_precompile_all_targets)
  if(NOT KELVO_PCH)
    return()
  endif()
  set(groups)
  set(pending "${PROJECT_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      kelvo_pch_candidates(${target} headers)
      get_target_property(apart ${target} EXCLUDE_FROM_ALL)
      if(apart AND headers)
        # Built on request only: its headers stay out of the shared ones.
        set(key apart_${target})
        list(APPEND groups ${key})
        set(group_${key}_targets ${target})
        set(group_${key}_headers ${headers})
        continue()
      endif()
      if(NOT headers)
        continue()
      endif()
      kelvo_pch_libraries(${target} libraries)
      get_target_property(options ${target} COMPILE_OPTIONS)
      list(FILTER options EXCLUDE REGEX "-W")
      set(key "${options}|${libraries}")
      if("Qt6::Test" IN_LIST libraries)
        # Qt's test library defines its test's source and build folders.
        get_target_property(source_dir ${target} SOURCE_DIR)
        get_target_property(binary_dir ${target} BINARY_DIR)
        string(APPEND key "|${source_dir}|${binary_dir}")
      endif()
      string(SHA1 key "${key}")
      string(SUBSTRING "${key}" 0 10 key)
      if(NOT key IN_LIST groups)
        list(APPEND groups ${key})
        set(group_${key}_targets)
        set(group_${key}_headers)
        set(group_${key}_options ${options})
        set(group_${key}_libraries ${libraries})
        set(group_${key}_source_dir "${source_dir}")
        set(group_${key}_binary_dir "${binary_dir}")
      endif()
      list(APPEND group_${key}_targets ${target})
      list(APPEND group_${key}_headers ${headers})
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirectories})
  endwhile()

  set(index 0)
  foreach(key IN LISTS groups)
    # The standard library first, then Qt, then the test libraries.
    set(standard)
    set(qt)
    set(testing)
    list(REMOVE_DUPLICATES group_${key}_headers)
    foreach(header IN LISTS group_${key}_headers)
      if(header MATCHES "^Q")
        list(APPEND qt "<${header}>")
      elseif(header MATCHES "/")
        list(APPEND testing "<${header}>")
      else()
        list(APPEND standard "<${header}>")
      endif()
    endforeach()
    list(SORT standard)
    list(SORT qt)
    list(SORT testing)
    list(LENGTH group_${key}_targets count)
    if(count EQUAL 1)
      target_precompile_headers(${group_${key}_targets} PRIVATE ${standard} ${qt} ${testing})
      continue()
    endif()
    set(holder kelvo_pch${index})
    math(EXPR index "${index} + 1")
    set(source "${PROJECT_BINARY_DIR}/kelvo_pch/${holder}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Holds the precompiled header of @key@.\n")
    add_library(${holder} OBJECT "${source}")
    target_compile_options(${holder} PRIVATE ${group_${key}_options})
    set(libraries ${group_${key}_libraries})
    if("Qt6::Test" IN_LIST libraries)
      list(REMOVE_ITEM libraries Qt6::Test)
      target_include_directories(${holder} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
      target_compile_definitions(${holder} PRIVATE QT_TESTLIB_LIB
        QT_TESTCASE_BUILDDIR="${group_${key}_binary_dir}" QT_TESTCASE_SOURCEDIR="${group_${key}_source_dir}")
    endif()
    target_link_libraries(${holder} PRIVATE ${libraries})
    target_precompile_headers(${holder} PRIVATE ${standard} ${qt} ${testing})
    foreach(target IN LISTS group_${key}_targets)
      set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${holder})
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL kelvo_precompile_all_targets)

# A batched target on Qt runs moc itself instead of AUTOMOC: on each header
# beside one of its units that declares Q_OBJECT, with no include paths (moc
# needs only the header's own classes; following every include made it take
# about a second a header, and AUTOMOC's scan of the target as long again),
# and compiles the output in the batch of that unit rather than in a unit of
# its own. Which headers declare Q_OBJECT is read when CMake configures: a
# header that gains one needs a new configure (cmake <build dir>).
function(kelvo_unity_moc target)
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" OUTPUT_VARIABLE path)
    string(REGEX REPLACE "\\.cpp$" ".h" header "${path}")
    if(NOT EXISTS "${header}")
      continue()
    endif()
    file(STRINGS "${header}" declares REGEX "^[ \t]*Q_OBJECT")
    if(NOT declares)
      continue()
    endif()
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${header}")
    string(REGEX REPLACE "[/.]" "_" stem "${relative}")
    set(output "${binary_dir}/${target}_moc/moc_${stem}.cpp")
    add_custom_command(OUTPUT "${output}"
      COMMAND Qt6::moc "${header}" -o "${output}"
      DEPENDS "${header}" Qt6::moc
      COMMENT "moc ${relative}"
      VERBATIM)
    get_source_file_property(group "${source}" TARGET_DIRECTORY ${target} UNITY_GROUP)
    target_sources(${target} PRIVATE "${output}")
    set_property(SOURCE "${output}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${group}")
  endforeach()
endfunction()
