// Calls the sample library through its stubs: "available" asks first by
// its soname (Lumivex::OnDemand::Available), "missing" by its base name
// (MissingLibrary, beside a name the program does not open on demand),
// "call" calls it straight away.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ondemand/OnDemand.h"

extern "C" int lv_sample_add(int a, int b);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "available") == 0)
    {
        std::string reason;
        if (!Lumivex::OnDemand::Available("liblvondemandsample.so.1", &reason))
        {
            std::printf("refused: %s\n", reason.c_str());
            return 3;
        }
    }
    if (argc > 1 && std::strcmp(argv[1], "missing") == 0)
    {
        const std::string missing = Lumivex::OnDemand::MissingLibrary({"c", "lvondemandsample"});
        if (!missing.empty())
        {
            std::printf("missing: %s\n", missing.c_str());
            return 4;
        }
    }
    std::printf("sum %d\n", lv_sample_add(40, 2));
    return 0;
}
