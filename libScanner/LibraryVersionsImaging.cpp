/*
 * Asks the FreeImage library itself for its version text.
 */
#include "libScanner/LibraryVersions.h"

#include <FreeImage.h>

wxString Lumivex::Introduction::FreeImageVersion()
{
    return FreeImage_GetVersion();
}
