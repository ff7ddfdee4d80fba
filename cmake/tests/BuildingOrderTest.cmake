# Configures a scratch project whose folders link each other both ways and
# expects lumivex_check_building_order to fail on exactly the links that go
# up the order: a platform layer linking a library, a static library's
# private link, an interface library linking a program folder's library
# through an alias, a library in a folder's tests/, and the test harness
# (a folder of its own under tests/, placed in the order) linking a library
# after it. Links down the order, within a folder and from executables pass.
# It also expects the check to name exactly the targets of folders outside
# the order: "basement" (whose name "base" only begins; it also adds a link
# to base's library from there), "tests/other" (the harness's place in the
# order does not place tests/) and a program of the top folder; a custom
# target there is no fault.
# cmake -DMODULE=<LumivexBuildingOrder.cmake> -DWORK=<dir> -DGENERATOR=<g>
#       [-DC_COMPILER=<cc>] -P BuildingOrderTest.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var MODULE WORK GENERATOR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()

set(src ${WORK}/src)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${src}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(order_check C)
include(${MODULE})
set(LUMIVEX_FOLDERS base tests/harness mid mid2 apps)
add_subdirectory(platform/p1)
foreach(dir \${LUMIVEX_FOLDERS} basement tests/other)
  add_subdirectory(\${dir})
endforeach()
add_executable(topTool main.c)
add_custom_target(topLinks ALL)
lumivex_check_building_order(platform \${LUMIVEX_FOLDERS})
")
file(WRITE ${src}/lib.c "int lib(void) { return 0; }\n")
file(WRITE ${src}/main.c "int main(void) { return 0; }\n")
file(WRITE ${src}/platform/p1/CMakeLists.txt "
add_library(pOk STATIC ../../lib.c)
add_library(pUp STATIC ../../lib.c)
target_link_libraries(pUp PUBLIC baseLib)
")
file(WRITE ${src}/base/CMakeLists.txt "
add_library(baseLib STATIC ../lib.c)
target_link_libraries(baseLib PUBLIC pOk m)
")
file(WRITE ${src}/mid/CMakeLists.txt "
add_library(midLib STATIC ../lib.c)
target_link_libraries(midLib PUBLIC baseLib PRIVATE mid2Lib)
add_library(midIface INTERFACE)
target_link_libraries(midIface INTERFACE midLib apps::appLib)
add_subdirectory(tests)
")
file(WRITE ${src}/mid/tests/CMakeLists.txt "
add_library(midTestUtil OBJECT ../../lib.c)
target_link_libraries(midTestUtil PUBLIC midLib mid2Lib)
add_executable(midTest ../../main.c)
target_link_libraries(midTest PRIVATE midTestUtil mid2Lib appLib)
")
file(WRITE ${src}/mid2/CMakeLists.txt "
add_library(mid2Lib STATIC ../lib.c)
target_link_libraries(mid2Lib PUBLIC midLib baseLib)
")
file(WRITE ${src}/apps/CMakeLists.txt "
add_library(appLib STATIC ../lib.c)
add_library(apps::appLib ALIAS appLib)
target_link_libraries(appLib PUBLIC mid2Lib)
add_executable(app ../main.c)
target_link_libraries(app PRIVATE appLib midIface)
")
file(WRITE ${src}/tests/harness/CMakeLists.txt "
add_library(harnessLib STATIC ../../lib.c)
target_link_libraries(harnessLib PUBLIC baseLib pOk midLib)
add_subdirectory(tests)
")
file(WRITE ${src}/tests/harness/tests/CMakeLists.txt "
add_library(harnessSelfTest STATIC ../../../lib.c)
target_link_libraries(harnessSelfTest PUBLIC harnessLib)
add_executable(harnessTest ../../../main.c)
target_link_libraries(harnessTest PRIVATE harnessSelfTest appLib)
")
file(WRITE ${src}/tests/other/CMakeLists.txt "
add_library(otherLib STATIC ../../lib.c)
")
file(WRITE ${src}/basement/CMakeLists.txt "
add_library(cellarLib STATIC ../lib.c)
target_link_libraries(cellarLib PUBLIC appLib)
target_link_libraries(baseLib PUBLIC cellarLib)
")

set(args -S ${src} -B ${WORK}/build -G ${GENERATOR})
if(C_COMPILER)
  list(APPEND args -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${args}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "The configure passed despite links up the order:\n${out}${err}")
endif()

set(expected
  "pUp (platform/) links baseLib (base/)"
  "midLib (mid/) links mid2Lib (mid2/)"
  "midIface (mid/) links appLib (apps/)"
  "midTestUtil (mid/) links mid2Lib (mid2/)"
  "harnessLib (tests/harness/) links midLib (mid/)")
set(expected_unplaced
  "cellarLib (basement/)"
  "otherLib (tests/other/)"
  "topTool (./)")
string(REGEX MATCHALL "\n +[^ \n]+ \\([^)\n]+\\) links [^ \n]+ \\([^)\n]+\\)" found "${err}")
# A target outside the order is a line of its own: the name and its folder.
set(unplaced "")
string(REPLACE ";" "," lines "${err}")
string(REPLACE "\n" ";" lines "${lines}")
foreach(line ${lines})
  if(line MATCHES "^ +[^ ]+ \\([^)]*/\\)$")
    list(APPEND unplaced "${line}")
  endif()
endforeach()
foreach(list found expected unplaced expected_unplaced)
  list(TRANSFORM ${list} STRIP)
  list(SORT ${list})
endforeach()
if(NOT err MATCHES "Building order broken" OR NOT err MATCHES "Building order incomplete"
   OR NOT found STREQUAL expected OR NOT unplaced STREQUAL expected_unplaced)
  foreach(list found expected unplaced expected_unplaced)
    string(REPLACE ";" "\n  " ${list} "${${list}}")
  endforeach()
  message(FATAL_ERROR "Expected exactly these broken links:\n  ${expected}\n"
                      "the check reported:\n  ${found}\n"
                      "and exactly these targets outside the order:\n  ${expected_unplaced}\n"
                      "the check reported:\n  ${unplaced}\nits output:\n${err}")
endif()
list(LENGTH found count)
list(LENGTH unplaced outside)
message(STATUS "The check failed on exactly the ${count} links up the order and the ${outside} targets outside it")
