/*
 * Picks the light or dark theme file, puts a per-user copy in place when there is none, and
 * publishes one container filled from it. GetInstance and Initialize both end in Load, which sets
 * the shared instance pointer. Whichever runs first decides the container, and SaveTheme later
 * writes through that same pointer.
 */
#include "theme/MainThemeInit.h"

#include "libUtility/FileUtility.h"
#include "settings/LumivexConfigParam.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/stdpaths.h>

#include <iostream>

using namespace Lumivex::Viewer;

CMainTheme* CMainThemeInit::instance = nullptr;

bool CMainThemeInit::IsLightTheme(int windowMode)
{
    if (windowMode == 1)
        return true;
    if (windowMode == 0)
        return !wxSystemSettings::GetAppearance().IsDark();
    return false;
}

wxString CMainThemeInit::GetThemeFilePath(bool light)
{
    // Straight from the documents folder: loading a theme does not make the
    // per-user folder.
    const wxString folder = JoinPath(wxStandardPaths::Get().GetDocumentsDir(), "Lumivex");
    return JoinPath(folder, light ? "Lumivex.light.theme" : "Lumivex.dark.theme");
}

wxString CMainThemeInit::GetThemeSourcePath(bool light)
{
    const wxString folder = JoinPath(GetResourcesFolder(), "theme");
    return JoinPath(folder, light ? "Lumivex.viewer.light.theme" : "Lumivex.viewer.dark.theme");
}

void CMainThemeInit::Load(CMainTheme* mainTheme)
{
    const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    // Without settings the mode counts as 0, so the system appearance decides.
    const bool light = IsLightTheme(settings != nullptr ? settings->GetWindowMode() : 0);
    const wxString file = GetThemeFilePath(light);
    // A per-user file that exists is left alone, so values saved earlier survive the next start.
    if (!wxFileExists(file))
    {
        const wxString source = GetThemeSourcePath(light);
        bool copied;
        {
            // Reported below, on standard error, rather than in a message box.
            wxLogNull noLog;
            copied = wxCopyFile(source, file, true);
        }
        // A failed copy does not stop the load: OpenFile below treats a missing file as a request
        // for the built-in defaults.
        if (!copied)
            std::cerr << "Could not copy theme file " << source.utf8_string() << " to " << file.utf8_string()
                      << "; using the built-in theme." << std::endl;
    }
    // Set before OpenFile, so a GetInstance call made while the theme loads gets this container
    // instead of starting a second load.
    instance = mainTheme;
    mainTheme->OpenFile(file);
}

CMainTheme* CMainThemeInit::GetInstance()
{
    if (instance == nullptr)
        Load(new CMainTheme());
    return instance;
}

void CMainThemeInit::Initialize(CMainTheme* mainTheme)
{
    // Null is refused here, so GetInstance can still make its own container later.
    if (instance != nullptr || mainTheme == nullptr)
        return;
    Load(mainTheme);
}

bool CMainThemeInit::SaveTheme()
{
    if (instance == nullptr)
        return false;
    return instance->WriteThemeFile();
}
