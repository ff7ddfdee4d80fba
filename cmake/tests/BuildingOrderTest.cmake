# Configures a scratch project whose folders link each other both ways and
# expects lumivex_check_building_order to fail on exactly the links that go
# up the order: a platform layer linking a library, a static library's
# private link, an interface library linking a program folder's library
# through an alias, and a library in a folder's tests/. Links down the
# order, within a folder, from executables and from an unlisted folder pass
# ("basement", whose name "base" only begins; it also adds a link to
# base's library from there).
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
set(LUMIVEX_FOLDERS base mid mid2 apps)
add_subdirectory(platform/p1)
foreach(dir \${LUMIVEX_FOLDERS} basement)
  add_subdirectory(\${dir})
endforeach()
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
  "midTestUtil (mid/) links mid2Lib (mid2/)")
string(REGEX MATCHALL "\n +[^ \n]+ \\([^)\n]+\\) links [^ \n]+ \\([^)\n]+\\)" found "${err}")
list(TRANSFORM found STRIP)
list(SORT found)
list(SORT expected)
if(NOT err MATCHES "Building order broken" OR NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " found "${found}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "Expected exactly these broken links:\n  ${expected}\n"
                      "the check reported:\n  ${found}\nits output:\n${err}")
endif()
list(LENGTH found count)
message(STATUS "The check failed on exactly the ${count} links up the order")
