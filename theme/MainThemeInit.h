#pragma once

#include "theme/MainTheme.h"

namespace Lumivex::Viewer
{
// Publishes the one theme container of the process, loaded from the light
// or dark theme file on first use.
class CMainThemeInit
{
public:
    CMainThemeInit() = default;
    virtual ~CMainThemeInit() = default;

    // The published container; the first call makes and loads one.
    static CMainTheme* GetInstance();
    // Publishes and loads the caller's container unless one is published
    // already. The caller keeps ownership.
    static void Initialize(CMainTheme* mainTheme);
    // Writes the published container back to its file; false without a
    // container or when the file cannot be written.
    static bool SaveTheme();

    // Window mode 1 is light, 0 follows the system appearance, anything
    // else is dark.
    static bool IsLightTheme(int windowMode);
    // The per-user theme file, and the file it is copied from on first use.
    static wxString GetThemeFilePath(bool light);
    static wxString GetThemeSourcePath(bool light);

private:
    static void Load(CMainTheme* mainTheme);
    static CMainTheme* instance;
};
}
