// Loaded into a real program with LD_PRELOAD by the end-to-end tests: when
// LUMIVEX_DIALOG_SCRIPT names a script file, its steps answer the program's
// dialogs, and LUMIVEX_DIALOG_REPORT (when set) receives, after every
// dialog, "finished" or "unfinished" and the script's report, and
// LUMIVEX_DIALOG_TIMES (when set) the script's timeline (the dialogs met,
// which end-to-end scripts wait for and read). Without the
// variable nothing is hooked in. The program's own dialog functions are
// used (its symbols are exported), so that scripted answers reach it.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <wx/ffile.h>
#include <wx/string.h>

#include "tests/guiharness/DialogScript.h"
#include "tests/guiharness/ScriptFile.h"

namespace
{
class PreloadedScript
{
public:
    PreloadedScript()
    {
        const char* path = std::getenv("LUMIVEX_DIALOG_SCRIPT");
        if (path == nullptr || *path == '\0')
            return;
        if (const char* report = std::getenv("LUMIVEX_DIALOG_REPORT"))
            reportPath = wxString::FromUTF8(report);
        if (const char* times = std::getenv("LUMIVEX_DIALOG_TIMES"))
            timesPath = wxString::FromUTF8(times);
        script = std::make_unique<Lumivex::Test::DialogScript>();
        wxString error;
        if (!Lumivex::Test::LoadScriptFile(wxString::FromUTF8(path), *script, error))
        {
            std::fprintf(stderr, "dialog script: %s\n", static_cast<const char*>(error.utf8_str()));
            std::_Exit(97);
        }
        script->SetOnChange([this] { Write(); });
        Write();
    }

    // The hook stays registered to the process's end, and the report was
    // written at the last change: at exit wx's text conversions are gone.
    ~PreloadedScript() { (void)script.release(); }

private:
    void Write()
    {
        wxString times;
        for (const wxString& line : script->Timeline())
            times += line + "\n";
        Replace(timesPath, times);
        Replace(reportPath, wxString(script->Finished() ? "finished\n" : "unfinished\n") + script->Report() + "\n");
    }

    // The file replaced whole, so that a test reading it while the program
    // runs never meets half of it.
    static void Replace(const wxString& path, const wxString& text)
    {
        if (path.empty())
            return;
        const wxString next = path + ".new";
        {
            wxFFile file(next, "w");
            if (!file.IsOpened() || !file.Write(text))
                return;
        }
        std::rename(next.fn_str(), path.fn_str());
    }

    std::unique_ptr<Lumivex::Test::DialogScript> script;
    wxString reportPath;
    wxString timesPath;
};

PreloadedScript preloaded;
}
