#include "fuzz/Harnesses.h"

#include <cstring>

namespace lumivexfuzz
{
bool RunHarness(const char* name, const uint8_t* data, size_t size)
{
    static const char prefix[] = "picture_";
    if (strncmp(name, prefix, sizeof(prefix) - 1) == 0)
        FuzzPicture(name + sizeof(prefix) - 1, data, size);
    else if (strcmp(name, "metadata") == 0)
        FuzzMetadata(data, size);
    else if (strcmp(name, "pdfpages") == 0)
        FuzzPdfPages(data, size);
    else if (strcmp(name, "settings") == 0)
        FuzzSettings(data, size);
    else if (strcmp(name, "theme") == 0)
        FuzzTheme(data, size);
    else if (strcmp(name, "scanpage") == 0)
        FuzzScanPage(data, size);
    else if (strcmp(name, "commandline") == 0)
        FuzzCommandLine(data, size);
    else
        return false;
    return true;
}
}
