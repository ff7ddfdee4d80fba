# lumivex_add_test(<name> SOURCES <files...> [LIBS <targets...>] [DISPLAY|WM|E2E]
#                  [TIMEOUT <seconds>] [LABELS <labels...>])
# One GoogleTest executable per call, registered with ctest. Every run gets a
# fresh HOME and SDL_AUDIODRIVER=dummy (cmake/run-test.sh); DISPLAY runs it
# under xvfb-run with Mesa's software OpenGL, WM the same under a window
# manager (openbox: placement, stacking, focus). E2E is for tests that start
# the programs: under xvfb-run with a window manager, SDL's audio as the
# machine has it (labels display and e2e).

# The start-up sources of tests/guiharness that a test program takes as
# sources of its own (listed in tests/guiharness/CMakeLists.txt); named here
# because the folders before the harness in the building order use them too.
set(LV_TEST_HARNESS_DIR ${CMAKE_SOURCE_DIR}/tests/guiharness)
set(LV_TEST_WITH_DISPLAY ${LV_TEST_HARNESS_DIR}/WithDisplay.cpp)
set(LV_TEST_WITHOUT_DISPLAY ${LV_TEST_HARNESS_DIR}/WithoutDisplay.cpp)
set(LV_TEST_PICTURE_SERVICES ${LV_TEST_HARNESS_DIR}/WithPictureServices.cpp)
set(LV_TEST_OPENCL ${LV_TEST_HARNESS_DIR}/WithOpenCL.cpp)
set(LV_TEST_SOUND ${LV_TEST_HARNESS_DIR}/WithSound.cpp)

function(lumivex_add_test name)
  cmake_parse_arguments(T "DISPLAY;WM;E2E" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
  add_dependencies(${name} lumivex_resources)
  set(mode plain)
  set(labels ${T_LABELS})
  if(T_E2E)
    set(mode e2e)
    list(APPEND labels display e2e)
  elseif(T_WM)
    set(mode wm)
    list(APPEND labels display)
  elseif(T_DISPLAY)
    set(mode display)
    list(APPEND labels display)
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test.sh ${mode} $<TARGET_FILE:${name}>
           WORKING_DIRECTORY ${LUMIVEX_BIN_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  list(FIND LUMIVEX_TSAN_TESTS ${name} threaded)
  if(NOT threaded EQUAL -1)
    list(APPEND labels tsan)
    if(NOT TARGET lumivex_tsan_tests)
      add_custom_target(lumivex_tsan_tests)
    endif()
    add_dependencies(lumivex_tsan_tests ${name})
  endif()
  if(LUMIVEX_TSAN)
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/sanitizer/TsanSerialTbb.cpp)
    target_link_libraries(${name} PRIVATE Lumivex::tbb)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${LUMIVEX_TSAN_ENV}")
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 5")
  endif()
  if(LUMIVEX_SANITIZE)
    list(FIND LUMIVEX_SANITIZE_SKIP ${name} skipped)
    if(NOT skipped EQUAL -1)
      list(APPEND labels no_sanitize)
    endif()
    set(environment "${LUMIVEX_SANITIZE_ENV}")
    # Every test on the display (end-to-end and window-manager ones too)
    # draws through llvmpipe.
    if(NOT mode STREQUAL "plain" OR name IN_LIST LUMIVEX_SANITIZE_NO_SIGNAL_STACK)
      set(environment "${LUMIVEX_SANITIZE_LLVM_ENV}")
    endif()
    list(FIND LUMIVEX_SANITIZE_NO_LEAK_CHECK ${name} unchecked)
    if(NOT unchecked EQUAL -1)
      string(REPLACE "detect_leaks=1" "detect_leaks=0" environment "${environment}")
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
    # Sanitized code runs a few times slower.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${labels}")
endfunction()
