/*
 * Reads the LibRaw and libpng versions from the libraries at run time.
 */
#include "libScanner/LibraryVersions.h"

#include <libraw/libraw.h>
#include <png.h>

wxString Lumivex::Introduction::LibRawVersion()
{
    return LibRaw::version();
}

wxString Lumivex::Introduction::PngVersion()
{
    return png_get_libpng_ver(nullptr);
}
