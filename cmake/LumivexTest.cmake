# lumivex_add_test(<name> SOURCES <files...> [LIBS <targets...>] [DISPLAY]
#                  [TIMEOUT <seconds>] [LABELS <labels...>])
# One GoogleTest executable per call, registered with ctest. Every run gets a
# fresh HOME and SDL_AUDIODRIVER=dummy (cmake/run-test.sh); DISPLAY runs it
# under xvfb-run with Mesa's software OpenGL.
function(lumivex_add_test name)
  cmake_parse_arguments(T "DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  add_dependencies(${name} lumivex_resources)
  set(mode plain)
  set(labels ${T_LABELS})
  if(T_DISPLAY)
    set(mode display)
    list(APPEND labels display)
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test.sh ${mode} $<TARGET_FILE:${name}>
           WORKING_DIRECTORY ${LUMIVEX_BIN_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(LUMIVEX_SANITIZE)
    list(FIND LUMIVEX_SANITIZE_SKIP ${name} skipped)
    if(NOT skipped EQUAL -1)
      list(APPEND labels no_sanitize)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${LUMIVEX_SANITIZE_ENV}")
    # Sanitized code runs a few times slower.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}")
endfunction()
