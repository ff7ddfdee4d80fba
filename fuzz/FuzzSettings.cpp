/*
 * Runs one input through the three settings classes and the theme class, each reading it from a
 * scratch file and writing it back out.
 */
#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"
#include "settings/LumivexConfigParam.h"
#include "settings/MainParam.h"
#include "settings/ScannerParam.h"
#include "theme/MainTheme.h"

namespace lumivexfuzz
{
namespace
{
template <class Param>
void ReadAndWrite(const uint8_t* data, size_t size)
{
    // Written anew for each class, as the one before may have saved over the same settings.xml.
    const wxString path = wxString::FromUTF8(WriteInput("settings.xml", data, size).c_str());
    Param param;
    // Input that the class refuses to open is not saved.
    if (param.OpenConfigFile(path))
        param.SaveConfigFile();
}
}

void FuzzSettings(const uint8_t* data, size_t size)
{
    StartLibraries();
    ReadAndWrite<CLumivexConfigParam>(data, size);
    ReadAndWrite<Lumivex::Viewer::CMainParam>(data, size);
    ReadAndWrite<Lumivex::Scanner::CMainParam>(data, size);
}

void FuzzTheme(const uint8_t* data, size_t size)
{
    StartLibraries();
    const wxString path = wxString::FromUTF8(WriteInput("theme.xml", data, size).c_str());
    Lumivex::Viewer::CMainTheme theme;
    theme.OpenFile(path);
    theme.WriteThemeFile();
}
}
