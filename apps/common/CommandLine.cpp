/*
 * Sets up a wx parser for one optional input file and reads it back after parsing; separately,
 * takes an option out of a raw argument vector in place.
 */
#include <cstring>

#include <wx/cmdline.h>

#include "apps/common/LumivexApp.h"

namespace Lumivex::App
{
void DescribeCommandLine(wxCmdLineParser& parser)
{
    // SetDesc gets no count, so the wxCMD_LINE_NONE entry must stay last.
    static const wxCmdLineEntryDesc description[] = {
        {wxCMD_LINE_PARAM, nullptr, nullptr, "input file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};
    parser.SetDesc(description);
    parser.SetSwitchChars("-");
}

wxString InputFileOf(const wxCmdLineParser& parser)
{
    return parser.GetParamCount() > 0 ? parser.GetParam(0) : wxString();
}

const char* RemoveCommandLineOption(int* argc, char** argv, const char* name, const char* defaultValue)
{
    // A value must follow an option that takes one, so with a default the
    // last argument cannot be it.
    const int last = defaultValue != nullptr ? *argc - 1 : *argc;
    for (int i = 0; i < last; ++i)
    {
        const char* arg = argv[i];
        if (arg == nullptr || arg[0] != '-' || std::strcmp(arg + 1, name) != 0)
            continue;
        const int removed = defaultValue != nullptr ? 2 : 1;
        // Read before the shift below overwrites these slots; the text itself is not copied.
        const char* result = defaultValue != nullptr ? argv[i + 1] : arg + 1;
        // With a default, "prog -x 5 file" has i = 1 and removed = 2: "file" moves to slot 1 and
        // *argc drops from 4 to 2.
        for (int j = i; j + removed < *argc; ++j)
            argv[j] = argv[j + removed];
        *argc -= removed;
        return result;
    }
    return defaultValue;
}
}
