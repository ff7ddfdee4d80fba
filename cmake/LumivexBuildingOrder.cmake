# lumivex_check_building_order(<folder>...)
# Fails the configure when a library links a target of a folder that comes
# later in the given order than its own folder. A target belongs to the
# longest listed folder that holds its CMakeLists.txt (so a folder's tests/
# count as that folder); targets not built here (system libraries, imported
# dependencies) are not ordered. Every folder that defines a library or a
# program must be listed: one outside the order fails the configure too, so
# that no folder escapes the check. Only the links of libraries are checked:
# a test may use the fixtures of a later folder (the platform layers' tests
# use libPicture's). Every fault is listed, not only the first.
function(lumivex_check_building_order)
  set(order ${ARGN})

  # Every target the project defines, folder by folder.
  set(dirs ${CMAKE_SOURCE_DIR})
  set(targets "")
  set(unplaced "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${here})
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()

  # The rank and folder of each target in a listed folder.
  foreach(target ${targets})
    get_target_property(source_dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source_dir})
    set(best "")
    set(best_rank -1)
    set(rank 0)
    foreach(folder ${order})
      string(FIND "${rel}/" "${folder}/" at)
      if(at EQUAL 0)
        string(LENGTH "${folder}" length)
        string(LENGTH "${best}" best_length)
        if(length GREATER best_length)
          set(best ${folder})
          set(best_rank ${rank})
        endif()
      endif()
      math(EXPR rank "${rank} + 1")
    endforeach()
    if(best_rank GREATER -1)
      set(rank_of_${target} ${best_rank})
      set(folder_of_${target} ${best})
    else()
      # Custom targets (resource links, man pages) may sit anywhere.
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "UTILITY")
        if(rel STREQUAL "")
          set(rel .)
        endif()
        string(APPEND unplaced "\n    ${target} (${rel}/)")
      endif()
    endif()
  endforeach()

  set(broken "")
  foreach(target ${targets})
    if(NOT DEFINED rank_of_${target})
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "_LIBRARY$")
      continue()
    endif()
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${target} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
    if(usage)
      list(APPEND links ${usage})
    endif()
    # Generator expressions (a static library's private links reach its
    # users as $<LINK_ONLY:x>, already among its own LINK_LIBRARIES) and the
    # directory markers CMake inserts ("::@...") name no target to check.
    set(linked "")
    foreach(item ${links})
      if(item MATCHES "^::@" OR item MATCHES "[$<>]" OR NOT TARGET ${item})
        continue()
      endif()
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        set(item ${aliased})
      endif()
      list(APPEND linked ${item})
    endforeach()
    list(REMOVE_DUPLICATES linked)
    foreach(item ${linked})
      if(DEFINED rank_of_${item} AND rank_of_${item} GREATER rank_of_${target})
        string(APPEND broken "\n    ${target} (${folder_of_${target}}/) links ${item} (${folder_of_${item}}/)")
      endif()
    endforeach()
  endforeach()

  set(report "")
  if(unplaced)
    string(APPEND report
      "Building order incomplete: these targets lie in no folder of the "
      "building order (LUMIVEX_FOLDERS in the top CMakeLists.txt); add their "
      "folder at its place in the order:${unplaced}\n")
  endif()
  if(broken)
    string(APPEND report
      "Building order broken: these libraries link a target of a folder that "
      "comes later in the building order (LUMIVEX_FOLDERS in the top "
      "CMakeLists.txt); move the code or the link down the order:${broken}\n")
  endif()
  if(report)
    message(FATAL_ERROR "${report}")
  endif()
endfunction()
