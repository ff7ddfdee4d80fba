# Build options for finding memory and undefined-behaviour faults.
#
# LUMIVEX_SANITIZE: every target of the tree with AddressSanitizer and
#   UndefinedBehaviorSanitizer; an undefined-behaviour report stops the
#   program, so that a test fails on it. Run-time options and the leak
#   suppressions come from cmake/run-test.sh and cmake/sanitizer/.
# LUMIVEX_FUZZ: the libFuzzer harnesses of fuzz/ (clang only); the tree is
#   then also built with coverage instrumentation, so one build tree serves
#   both the sanitized test pass and the fuzzers.
# LUMIVEX_TSAN: every target with ThreadSanitizer, for the tests of the code
#   that runs on several threads (LUMIVEX_TSAN_TESTS below, labelled "tsan";
#   the target lumivex_tsan_tests builds just those). Synchronisation inside
#   libraries built without it is unseen: cmake/sanitizer/tsan.supp names
#   each such library and why.
option(LUMIVEX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(LUMIVEX_FUZZ "Build the libFuzzer harnesses (needs clang)" OFF)
option(LUMIVEX_TSAN "Build with ThreadSanitizer" OFF)

if(LUMIVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMIVEX_FUZZ needs clang: configure with CC=clang-14 CXX=clang++-14")
  endif()
  # libFuzzer reports its findings through the sanitizers.
  set(LUMIVEX_SANITIZE ON CACHE BOOL "" FORCE)
endif()

if(LUMIVEX_SANITIZE)
  set(LUMIVEX_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Relative to the build folder, where the compiler runs, so that ccache
    # finds the same entries from clones in other folders.
    file(RELATIVE_PATH ignorelist ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}/cmake/sanitizer/ubsan-ignore.txt)
    list(APPEND LUMIVEX_SANITIZE_FLAGS -fsanitize-ignorelist=${ignorelist})
  endif()
  add_compile_options(${LUMIVEX_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  if(LUMIVEX_FUZZ)
    # Coverage for the fuzzers in every library they reach; the harnesses
    # themselves add libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()

if(LUMIVEX_TSAN)
  if(LUMIVEX_SANITIZE)
    message(FATAL_ERROR "LUMIVEX_TSAN and LUMIVEX_SANITIZE (or LUMIVEX_FUZZ) need trees of their own")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The tests of the threaded code that the ThreadSanitizer pass runs: loading
# thumbnails, the effect list's previews, the video control and the player.
set(LUMIVEX_TSAN_TESTS
  test_libPicture_pdfthreads
  test_libPicture_pagethumbnails
  test_libThumbnail_loading
  test_viewer_effectlist
  test_video_engine
  test_video_player
  test_video_control_play
  test_video_control_picture
  test_video_control_input
  test_video_control_mediainfo
)
set(LUMIVEX_TSAN_ENV
  "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/sanitizer/tsan.supp:halt_on_error=1:second_deadlock_stack=1:history_size=4")

# Tests that cannot run under the sanitizers, each with its reason above it.
# lumivex_add_test gives them the label "no_sanitize", which the sanitized
# pass of .ci/run leaves out.
set(LUMIVEX_SANITIZE_SKIP
  # Runs the in-process tool's driver under valgrind, which cannot run a
  # program built with AddressSanitizer; the sanitized pass checks the same
  # runs for leaks and invalid accesses through the tool's other tests.
  test_libffmpeg_leaks
  # Installs the build into a scratch root and runs the installed copy: it
  # checks the install, not the code, which the other end-to-end tests run
  # sanitized.
  test_apps_installed
)

# Tests whose processes end holding PoCL's worker threads, where
# LeakSanitizer's own tracer crashes (signal 11 inside the tracer) at exit
# on every run: they run with ASan's and UBSan's checks but no leak check.
set(LUMIVEX_SANITIZE_NO_LEAK_CHECK
  test_converter_opencl
)

# Run-time settings of the sanitizers for the tests and the fuzzers: leaks
# at exit in the named system libraries are suppressed (never our code).
set(LUMIVEX_SANITIZE_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_odr_violation=0:allocator_may_return_null=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/sanitizer/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
# Processes that run LLVM (PoCL's OpenCL, Mesa's llvmpipe under the test
# display) get no signal stack of ASan's own: LLVM puts a malloc'd alternate
# signal stack on the threads it compiles on, and ASan's thread exit then
# tries to unmap that one as its own and aborts. Everywhere else ASan keeps
# its signal stack, without which a stack overflow is a bare SIGSEGV with
# no report. The tests that run LLVM are those on the display, and these:
set(LUMIVEX_SANITIZE_NO_SIGNAL_STACK
  test_converter_opencl
  test_converter_settings
  test_converter_sources
  test_libFiltre_opencl_engine
  test_libFiltre_opencl_kernel
  test_libFiltre_front
  test_video_opencl
)
string(REPLACE "ASAN_OPTIONS=" "ASAN_OPTIONS=use_sigaltstack=0:" LUMIVEX_SANITIZE_LLVM_ENV "${LUMIVEX_SANITIZE_ENV}")

# A target built as a system library is, whatever the tree: without the
# sanitizers and libFuzzer's coverage, warnings still errors where asked.
# For the MediaInfo helper (platform/mediainfo), which only hosts a library
# built that way, and for what stands in for that library in the tests.
function(lumivex_without_sanitizers target)
  set(options -Wall -Wextra)
  if(LUMIVEX_WERROR)
    list(APPEND options -Werror)
  endif()
  # Debian's hardening stays (LumivexHardening.cmake, included after this
  # file, sets the lists before any folder calls this).
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${options} ${LUMIVEX_HARDENING_COMPILE_OPTIONS})
  set_property(TARGET ${target} PROPERTY LINK_OPTIONS "${LUMIVEX_HARDENING_LINK_OPTIONS}")
endfunction()
