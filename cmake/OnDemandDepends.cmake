# Run by cpack after the package's files are staged (CPACK_PRE_BUILD_SCRIPTS).
#
# A library the programs open on demand (platform/ondemand) is no entry of
# their dynamic sections, so dpkg-shlibdeps does not see it. The stubs write
# each such library's soname into the section .lumivex_ondemand of the
# program that calls it; this script reads that section from every staged
# program, finds the Debian package of each library (dpkg-query -S) and adds
# the dependency that package declares for linking against it (its shlibs
# file, as dpkg-shlibdeps does without a symbols file) to the package's
# Depends.
#
# CPACK_LUMIVEX_ON_DEMAND_FILES: "<soname>=<library file>" of each stubbed
# library, written at configure time.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(LV_OBJCOPY NAMES objcopy)
find_program(LV_DPKG_QUERY NAMES dpkg-query)
if(NOT LV_OBJCOPY OR NOT LV_DPKG_QUERY)
  message(FATAL_ERROR "objcopy and dpkg-query are needed to list the libraries opened on demand")
endif()

# The sonames the staged programs open on demand.
file(GLOB_RECURSE staged LIST_DIRECTORIES FALSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(sonames "")
set(section "${CPACK_TEMPORARY_INSTALL_DIRECTORY}.ondemand-section")
foreach(file ${staged})
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  file(REMOVE "${section}")
  execute_process(COMMAND ${LV_OBJCOPY} -O binary --only-section=.lumivex_ondemand "${file}" "${section}"
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND EXISTS "${section}")
    file(STRINGS "${section}" names)
    list(APPEND sonames ${names})
  endif()
endforeach()
file(REMOVE "${section}")
list(REMOVE_DUPLICATES sonames)

set(depends "")
foreach(soname ${sonames})
  # The library file found at configure time, and the other names dpkg may
  # know it by (the soname link; /lib and /usr/lib on a merged /usr).
  set(candidates "")
  foreach(entry ${CPACK_LUMIVEX_ON_DEMAND_FILES})
    if(entry MATCHES "^([^=]+)=(.+)$" AND CMAKE_MATCH_1 STREQUAL soname)
      get_filename_component(folder "${CMAKE_MATCH_2}" DIRECTORY)
      list(APPEND candidates "${CMAKE_MATCH_2}" "${folder}/${soname}")
    endif()
  endforeach()
  set(aliases "")
  foreach(candidate ${candidates})
    if(candidate MATCHES "^/usr(/lib.*)$")
      list(APPEND aliases "${CMAKE_MATCH_1}")
    elseif(candidate MATCHES "^/lib")
      list(APPEND aliases "/usr${candidate}")
    endif()
  endforeach()
  list(APPEND candidates ${aliases})
  set(package "")
  foreach(candidate ${candidates})
    execute_process(COMMAND ${LV_DPKG_QUERY} -S "${candidate}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed
                    ERROR_QUIET)
    if(NOT failed AND owner MATCHES "^([^:,\n]+)(:[^:,\n]+)?: ")
      set(package "${CMAKE_MATCH_1}")
      break()
    endif()
  endforeach()
  if(package STREQUAL "")
    message(FATAL_ERROR "${soname}, opened on demand, belongs to no installed Debian package "
                        "(looked for: ${candidates}): the package could not depend on it")
  endif()
  # The dependency its shlibs file gives for this soname ("libfoo 5 libfoo5 (>= 5.3)").
  set(dependency "${package}")
  execute_process(COMMAND ${LV_DPKG_QUERY} --control-path "${package}" shlibs OUTPUT_VARIABLE shlibs
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(soname MATCHES "^(.+)\\.so\\.(.+)$")
    set(name "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")
  elseif(soname MATCHES "^(.+)-([0-9.]+)\\.so$")
    set(name "${CMAKE_MATCH_1}")
    set(version "${CMAKE_MATCH_2}")
  else()
    set(name "")
  endif()
  if(NOT name STREQUAL "" AND EXISTS "${shlibs}")
    file(STRINGS "${shlibs}" lines)
    foreach(line ${lines})
      if(line MATCHES "^(udeb: )?([^ ]+) ([^ ]+) (.+)$" AND NOT CMAKE_MATCH_1 AND CMAKE_MATCH_2 STREQUAL name
         AND CMAKE_MATCH_3 STREQUAL version)
        set(dependency "${CMAKE_MATCH_4}")
        break()
      endif()
    endforeach()
  endif()
  list(APPEND depends "${dependency}")
endforeach()
list(REMOVE_DUPLICATES depends)
list(JOIN depends ", " joined)
if(NOT joined STREQUAL "")
  message(STATUS "Depends of the libraries opened on demand: ${joined}")
  if(CPACK_DEBIAN_PACKAGE_DEPENDS)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${joined}")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${joined}")
  endif()
endif()
