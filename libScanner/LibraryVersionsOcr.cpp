/*
 * Asks Leptonica for its version string and keeps the part after the dash.
 */
#include "libScanner/LibraryVersions.h"

#include <leptonica/allheaders.h>

wxString Lumivex::Introduction::LeptonicaVersion()
{
    char* text = getLeptonicaVersion();
    if (text == nullptr)
        return wxString();
    // "leptonica-1.82.0": the number after the name.
    wxString version = wxString::FromUTF8(text).AfterFirst('-');
    // Leptonica allocated the string, so its own function frees it.
    lept_free(text);
    return version;
}
