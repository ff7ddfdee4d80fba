#pragma once
#include <wx/image.h>

// The "IDB_CIRCLE" icon of the resource database at size x size; an empty
// image when the icon cannot be had.
wxImage LoadLensFlareCircleIcon(int size);
