/*
 * Fetches the circle icon as an SVG rendered at the wanted size, or gives an empty image for sizes
 * below 1 and builds without the resource header.
 */
#include "libFiltre/LensFlareIcon.h"

#if __has_include("resources/ResourceLibrary.h")
#include "resources/ResourceLibrary.h"
#define LUMIVEX_HAVE_RESOURCES 1
#endif

wxImage LoadLensFlareCircleIcon(int size)
{
    if (size <= 0)
        return wxImage();
#ifdef LUMIVEX_HAVE_RESOURCES
    return CResourceLibrary::LoadSvgIcon("IDB_CIRCLE", size, size);
#else
    return wxImage();
#endif
}
