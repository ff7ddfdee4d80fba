#pragma once
// Versions of the libraries whose headers cannot share one file with the
// others, each read from the library at run time.
#include <wx/string.h>

namespace Lumivex::Introduction
{
wxString FreeImageVersion();
wxString PngVersion();
wxString LibRawVersion();
wxString LeptonicaVersion();
}
