// A libFuzzer harness whose every input overflows the stack: what the
// fuzzers' run-time settings (scripts/fuzz-env.sh) make of a harness that
// recurses far too deep.
#include <cstddef>
#include <cstdint>

namespace
{
// Each level keeps a buffer the compiler cannot drop; a billion levels are
// far more than any stack holds.
__attribute__((noinline)) int Descend(long depth)
{
    volatile char frame[256];
    frame[depth % sizeof(frame)] = static_cast<char>(depth);
    if (depth >= 1000000000L)
        return frame[0];
    return Descend(depth + 1) + frame[(depth + 1) % sizeof(frame)];
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return Descend(static_cast<long>(size > 0 ? data[0] % 2 : 0)) == 1 ? 0 : 0;
}
