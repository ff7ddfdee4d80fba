/*
 * Turns the text of a dialog script into calls on a DialogScript, made in the order of the lines.
 * LoadScriptFile reads the file and hands its text to ParseScript, which splits each line at the
 * tabs and looks for the command in one chain of conditions. Command word, number of fields and
 * number conversions must all fit, or the parsing stops with a message. The steps of earlier lines
 * have been added by then, so the script is partly filled after such a failure.
 */
#include "tests/guiharness/ScriptFile.h"

#include <signal.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include <wx/ffile.h>
#include <wx/msgdlg.h>
#include <wx/tokenzr.h>

#include "tests/guiharness/DialogScript.h"

namespace Lumivex::Test
{
namespace
{
// XRC ids are kept as C strings by the script's actions: they must live
// as long as the process.
const char* Keep(const wxString& text)
{
    // A deque leaves its elements in place at push_back, so the pointers given out earlier stay
    // valid; in a vector, growth would move the strings. Each call stores a new copy, also of an
    // id already kept.
    static std::deque<std::string> store;
    store.push_back(text.ToStdString());
    return store.back().c_str();
}

bool ToInt(const wxString& text, int& value)
{
    // ToLong takes the whole text or fails, so an empty field or 12x is refused, and value then
    // keeps what it held, which ResultOf relies on.
    long number = 0;
    if (!text.ToLong(&number))
        return false;
    value = static_cast<int>(number);
    return true;
}

// "none" or numbers separated by commas.
bool Entries(const wxString& text, std::vector<int>& entries)
{
    entries.clear();
    if (text == "none")
        return true;
    // 0,2 gives the entries 0 and 2; 1,,2 fails at its empty middle part.
    for (const wxString& part : wxSplit(text, ',', '\0'))
    {
        int entry = 0;
        if (!ToInt(part, entry))
            return false;
        entries.push_back(entry);
    }
    return !entries.empty();
}

int ResultOf(const wxString& text)
{
    if (text == "ok")
        return wxID_OK;
    if (text == "cancel")
        return wxID_CANCEL;
    if (text == "yes")
        return wxID_YES;
    if (text == "no")
        return wxID_NO;
    // Preset, because ToInt leaves it alone on failure: 5 gives 5, a word not known above gives
    // wxID_CANCEL.
    int value = wxID_CANCEL;
    ToInt(text, value);
    return value;
}
}

bool ParseScript(const wxString& text, DialogScript& script, wxString& error)
{
    // Empty lines are kept as tokens so that number matches the line in the file.
    wxStringTokenizer lines(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    int number = 0;
    while (lines.HasMoreTokens())
    {
        wxString line = lines.GetNextToken();
        ++number;
        // This takes off a carriage return, and trailing tabs too: a text command with an empty
        // last field arrives with two fields, and its branch below takes that as an empty text.
        line.Trim(true);
        if (line.empty() || line.StartsWith("#"))
            continue;
        const wxArrayString f = wxSplit(line, '\t', '\0');
        const wxString& command = f[0];
        const size_t n = f.size();
        // Filled inside the conditions below. The test of n stands before each ToInt, so no field
        // past the end is read; time with 9, 30 and 0 leaves a 9, b 30 and c 0.
        int a = 0;
        int b = 0;
        int c = 0;
        std::vector<int> entries;
        bool good = true;
        if (command == "expect" && n == 2)
            script.Expect(f[1]);
        else if (command == "message" && n == 1)
            script.ExpectMessage();
        else if (command == "any" && n == 1)
            script.ExpectAny();
        else if (command == "select" && n == 3 && ToInt(f[2], a))
            script.Select(Keep(f[1]), a);
        else if (command == "selecttext" && n == 3)
            script.SelectText(Keep(f[1]), f[2]);
        else if (command == "value" && n == 3 && ToInt(f[2], a))
            script.SetValue(Keep(f[1]), a);
        else if (command == "text" && (n == 3 || n == 2))
            script.SetText(Keep(f[1]), n == 3 ? f[2] : wxString());
        else if (command == "check" && n == 3 && ToInt(f[2], a))
            script.Check(Keep(f[1]), a != 0);
        else if (command == "time" && n == 5 && ToInt(f[2], a) && ToInt(f[3], b) && ToInt(f[4], c))
            script.SetTime(Keep(f[1]), a, b, c);
        else if (command == "expecttime" && n == 5 && ToInt(f[2], a) && ToInt(f[3], b) && ToInt(f[4], c))
            script.ExpectTime(Keep(f[1]), a, b, c);
        else if (command == "defaultfile" && n == 2)
            script.ExpectDefaultFile(f[1]);
        else if (command == "defaultdir" && n == 2)
            script.ExpectDefaultFolder(f[1]);
        else if (command == "exists" && n == 3 && ToInt(f[2], a))
            script.ExpectFile(f[1], a != 0);
        else if (command == "screenshot" && n == 2)
            script.Screenshot(f[1]);
        else if (command == "filetype" && n == 2)
            script.ExpectFileType(f[1]);
        else if (command == "raise" && n == 2 && ToInt(f[1], a))
            script.Do([a](wxDialog*) { kill(getpid(), a); });
        else if (command == "contains" && n == 2)
            script.ExpectText(f[1]);
        else if (command == "click" && n == 2)
            script.Click(Keep(f[1]));
        else if (command == "closebox" && n == 1)
            script.CloseBox();
        else if (command == "done" && n == 1)
            script.Done();
        else if (command == "awaitclose" && n == 1)
            script.AwaitClose();
        else if (command == "return" && n == 2)
            script.Return(ResultOf(f[1]));
        else if (command == "choose" && n == 2)
            script.ChooseFile(f[1]);
        else if (command == "choose" && n == 3 && ToInt(f[2], a))
            script.ChooseFile(f[1], a);
        else if (command == "choosefiles" && n >= 2)
        {
            // A copy, since f is const; without its first field, the command, only the paths
            // remain.
            wxArrayString paths = f;
            paths.RemoveAt(0);
            script.ChooseFiles(paths);
        }
        else if (command == "chooseindex" && n == 2 && ToInt(f[1], a))
            script.ChooseIndex(a);
        else if (command == "tick" && n == 2 && f[1] == "all")
            script.TickAll();
        else if (command == "tick" && n == 2 && Entries(f[1], entries))
            script.Tick(entries);
        else if (command == "confirm" && n == 1)
            script.ConfirmTicks();
        else if (command == "cancelmodeless" && n == 5 && ToInt(f[3], a))
            script.CancelModeless(f[1], Keep(f[2]), a, Keep(f[4]));
        else
            good = false;
        if (!good)
        {
            error = wxString::Format("line %d: cannot read \"%s\"", number, line);
            return false;
        }
    }
    return true;
}

bool LoadScriptFile(const wxString& path, DialogScript& script, wxString& error)
{
    // The whole text is read before the first step is added, so a file that cannot be read leaves
    // the script as it was.
    wxFFile file(path, "r");
    wxString text;
    if (!file.IsOpened() || !file.ReadAll(&text))
    {
        error = "cannot read " + path;
        return false;
    }
    return ParseScript(text, script, error);
}
}
