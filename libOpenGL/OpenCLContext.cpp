/*
 * Keeps two process-wide values behind plain accessors: an atomic flag that starts false, and a
 * platform name constructed on first use.
 */
#include "libOpenGL/OpenCLContext.h"

#include <atomic>

namespace Lumivex::OpenGL
{
namespace
{
std::atomic<bool> contextMade{false};

wxString& PlatformName()
{
    static wxString name;
    return name;
}
}

bool IsOpenCLContextMade()
{
    return contextMade;
}

void SetOpenCLContextMade(bool made)
{
    contextMade = made;
}

wxString GetOpenCLPlatformName()
{
    return PlatformName();
}

void SetOpenCLPlatformName(const wxString& name)
{
    PlatformName() = name;
}
}
