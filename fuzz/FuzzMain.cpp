// Entry of one libFuzzer program: the harness named by LUMIVEX_FUZZ_HARNESS.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    lumivexfuzz::SilenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!lumivexfuzz::RunHarness(LUMIVEX_FUZZ_HARNESS, data, size))
        abort();
    return 0;
}
