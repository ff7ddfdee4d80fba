#pragma once
// A dialog script written as a text file, one command a line, fields
// separated by tabs (so that paths may hold blanks). Lines starting with
// '#' and empty lines are skipped.
//
//   expect <name or title>      message      any
//   select <id> <n>             selecttext <id> <text>
//   value <id> <n>              text <id> <text>         check <id> 0|1
//   time <id> <h> <m> <s>       defaultfile <name>       contains <text>
//   defaultdir <folder>         exists <path> 0|1        filetype <text>
//   expecttime <id> <h> <m> <s>
//   raise <signal number>       (the program sends itself the signal)
//   screenshot <png path>
//   click <id>                  closebox                 done      awaitclose
//   return ok|cancel|yes|no|<n> choose <path> [<filter index>]
//   choosefiles <path> <path>...                         chooseindex <n>
//   tick all|none|<n>,<n>...    (entries of a dialog of ticked entries, from 0)
//   confirm                     (its OK)
//   cancelmodeless <name> <gauge id> <value> <button id>
#include <wx/string.h>

namespace Lumivex::Test
{
class DialogScript;

// Adds the file's steps to the script; false with a message on a line it
// cannot read.
bool LoadScriptFile(const wxString& path, DialogScript& script, wxString& error);
bool ParseScript(const wxString& text, DialogScript& script, wxString& error);
}
