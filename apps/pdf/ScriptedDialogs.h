#pragma once
// Answers the program's dialogs from a script file, for runs driven from
// outside (end-to-end tests). Only installed when the environment variable
// LUMIVEX_DIALOG_SCRIPT names a file; a normal start never loads it. Each
// line of the script answers the next dialog shown:
//
//   choice <n>              the source chooser and other choice dialogs
//   file <path>             an open or save file dialog
//   files <path>;<path>...  an open dialog of several files
//   pages <n>,<n>... | all | none    the page-selection dialog, then OK
//   click <xrc id>          a dialog laid out from XRC: that button
//   message                 a message box, answered OK
//   message yes | no        a question, answered with its first or second
//                           button (Save / Don't save)
//   cancel                  any dialog, cancelled
//
// Every dialog met is written as one line to the file that
// LUMIVEX_DIALOG_LOG names (message boxes with their text), and so is a
// dialog that the script did not expect.
#include <wx/string.h>

namespace Lumivex::App
{
	// Installs the answerer when the environment asks for one; false when
	// it does not or when the script cannot be read.
	bool InstallScriptedDialogs();
}
