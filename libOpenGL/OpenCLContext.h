#pragma once
// Process-wide OpenCL state shared by start-up and the OpenGL canvas: whether
// an OpenCL context could be made, and the platform of the context that
// shares with OpenGL. Written on the UI thread only.
#include <wx/string.h>

namespace Lumivex::OpenGL
{
bool IsOpenCLContextMade();
void SetOpenCLContextMade(bool made);
wxString GetOpenCLPlatformName();
void SetOpenCLPlatformName(const wxString& name);
}
