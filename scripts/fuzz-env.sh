# Sourced by the fuzz scripts: the fuzz build folder and the run-time
# settings of the sanitizers (the same as the sanitized test pass).
LUMIVEX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FUZZ_BUILD=${LUMIVEX_FUZZ_BUILD:-$LUMIVEX_ROOT/build-asan}
# A smaller quarantine keeps a long run's memory near what the code uses.
# ASan keeps its own signal stack (no harness runs LLVM, whose own signal
# stack clashes with it; cmake/LumivexSanitize.cmake): a stack overflow is
# reported and its input kept.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_odr_violation=0:allocator_may_return_null=1:quarantine_size_mb=64}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$LUMIVEX_ROOT/cmake/sanitizer/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_AUDIODRIVER=dummy
# LibRaw's OpenMP threads cost a small input more than they save.
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
unset DISPLAY
