/*
 * Finds a harness by its name and runs it directly on the caller's bytes, so that a replay takes
 * the same path as a fuzzing run.
 */
#include "fuzz/Harnesses.h"

#include <cstring>

namespace lumivexfuzz
{
bool RunHarness(const char* name, const uint8_t* data, size_t size)
{
    static const char prefix[] = "picture_";
    // The length leaves out the closing NUL, so that "picture_jpg" matches and hands on "jpg". The
    // extension is not checked here: the answer is true for whatever follows the prefix.
    if (strncmp(name, prefix, sizeof(prefix) - 1) == 0)
    {
        FuzzPicture(name + sizeof(prefix) - 1, data, size);
        return true;
    }
    static const struct
    {
        const char* name;
        void (*run)(const uint8_t*, size_t);
    } harnesses[] = {{"metadata", FuzzMetadata},
                     {"pdfpages", FuzzPdfPages},
                     {"settings", FuzzSettings},
                     {"theme", FuzzTheme},
                     {"commandline", FuzzCommandLine},
                     {"scanpage", FuzzScanPage},
                     {"hocr", FuzzHocr},
                     {"player", FuzzPlayer},
                     {"converter", FuzzConverter},
                     {"heifsequence", FuzzHeifSequence}};
    for (const auto& harness : harnesses)
        if (strcmp(name, harness.name) == 0)
        {
            harness.run(data, size);
            return true;
        }
    return false;
}
}
