# The link graph of the program's libraries, written when CMake configures
# (kelvo_link_graph.txt in the build folder: a library, its folder and the
# libraries it links, a line each), and the test that reads it against
# docs/layers.txt with every include of the sources (scripts/check-layers):
# a library links only libraries of its own layer or below.

# The targets of a folder and of every folder below it.
function(kelvo_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kelvo_collect_targets("${sub}" sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(kelvo_write_link_graph)
  kelvo_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  set(graph "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY)$")
      continue()
    endif()
    # kelvo_library names the folder of its sources; other targets are their
    # CMakeLists' folder.
    get_target_property(folder ${target} KELVO_FOLDER)
    if(NOT folder)
      get_target_property(folder ${target} SOURCE_DIR)
    endif()
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${folder}")
    set(links)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      if(type STREQUAL "INTERFACE_LIBRARY" AND property STREQUAL "LINK_LIBRARIES")
        continue()
      endif()
      get_target_property(items ${target} ${property})
      foreach(item IN LISTS items)
        # $<LINK_ONLY:x> of a static library's private links; other
        # generator expressions and directory markers name no library here.
        string(REGEX REPLACE "^\\$<LINK_ONLY:([^>]+)>$" "\\1" item "${item}")
        if(item MATCHES "^(\\$<|::@)" OR NOT TARGET "${item}")
          continue()
        endif()
        list(APPEND links "${item}")
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES links)
    list(JOIN links ";" links)
    string(APPEND graph "${target}\t${folder}/\t${links}\n")
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/kelvo_link_graph.txt" "${graph}")
endfunction()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(kelvo_add_layers_test)
  add_test(NAME SourceLayers
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/check-layers"
            --links "${PROJECT_BINARY_DIR}/kelvo_link_graph.txt"
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
endfunction()

# Run once every folder has been read (and testing enabled), from the top folder.
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL kelvo_write_link_graph)
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL kelvo_add_layers_test)
