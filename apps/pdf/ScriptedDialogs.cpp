/*
 * Turns a script into answers for modal dialogs: the installer parses the file into steps, and the
 * hook's Enter, which wxWidgets calls before a modal dialog is shown, uses up one step per dialog,
 * strictly in order. Steps whose answer is known beforehand return a result code at once, so the
 * dialog never appears. "pages" and "click" need the real window, so they let it open and queue
 * their work for its event loop.
 */
#include "apps/pdf/ScriptedDialogs.h"

#include "platform/dialogs/CommonDialogs.h"
#include "viewer/SelectFileDlg.h"

#include "libThumbnail/Icone.h"

#include <wx/button.h>
#include <wx/ffile.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <vector>

namespace
{
	struct Step
	{
		wxString kind;
		wxString argument;
	};

	class ScriptedDialogs : public wxModalDialogHook
	{
	public:
		ScriptedDialogs(std::vector<Step> script, const wxString& log) : steps(std::move(script)), logPath(log)
		{
			// wxWidgets calls Enter only for a registered hook; constructing one is not enough.
			Register();
		}

	protected:
		int Enter(wxDialog* dialog) override
		{
			wxString label = dialog->GetName() + " [" + dialog->GetTitle() + "]";
			if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog))
				label = "message [" + message->GetCaption() + "] " + message->GetMessage();
			// With the script used up, further dialogs are cancelled rather than shown, so an
			// unattended run does not wait for a user.
			if (next >= steps.size())
			{
				Log("unexpected " + label);
				return wxID_CANCEL;
			}
			// The step is spent before it is compared with the dialog, so a mismatch uses it up
			// too and the next dialog gets the following step.
			const Step step = steps[next++];
			Log(step.kind + ": " + label);
			using Lumivex::Platform::DialogKind;
			const DialogKind kind = Lumivex::Platform::GetDialogKind(dialog);
			Lumivex::Platform::ScriptedAnswer answer;
			if (step.kind == "cancel")
			{
				answer.result = wxID_CANCEL;
				Lumivex::Platform::SetScriptedAnswer(dialog, answer);
				// The page-selection dialog reports cancelling with its own code instead of
				// wxID_CANCEL.
				if (dynamic_cast<CSelectFileDlg*>(dialog) != nullptr)
					return wxEVENT_SELECTIONCANCEL;
				return wxID_CANCEL;
			}
			if (step.kind == "message" && dynamic_cast<wxMessageDialogBase*>(dialog) != nullptr)
			{
				Lumivex::Platform::SetScriptedAnswer(dialog, answer);
				if (step.argument == "yes")
					return wxID_YES;
				if (step.argument == "no")
					return wxID_NO;
				return wxID_OK;
			}
			if (step.kind == "choice" && kind == DialogKind::Choice)
			{
				long index = -1;
				step.argument.ToLong(&index);
				answer.selection = static_cast<int>(index);
				Lumivex::Platform::SetScriptedAnswer(dialog, answer);
				return wxID_OK;
			}
			if ((step.kind == "file" && (kind == DialogKind::OpenFile || kind == DialogKind::SaveFile))
				|| (step.kind == "files" && kind == DialogKind::OpenFiles))
			{
				// The argument is split at semicolons for "file" as well as "files", so a scripted
				// path cannot contain one.
				wxStringTokenizer paths(step.argument, ";");
				while (paths.HasMoreTokens())
					answer.paths.Add(paths.GetNextToken());
				Lumivex::Platform::SetScriptedAnswer(dialog, answer);
				return wxID_OK;
			}
			if (step.kind == "pages")
			{
				if (auto* pages = dynamic_cast<CSelectFileDlg*>(dialog))
				{
					// wxID_NONE lets the dialog open normally; the queued call then runs inside
					// its modal loop.
					dialog->CallAfter([pages, step] { TickPages(pages, step.argument); });
					return wxID_NONE;
				}
			}
			if (step.kind == "click")
			{
				const wxString id = step.argument;
				dialog->CallAfter([this, dialog, id] { Click(dialog, id); });
				return wxID_NONE;
			}
			Log("mismatch: script step \"" + step.kind + "\" for " + label);
			return wxID_CANCEL;
		}

		void Exit(wxDialog*) override {}

	private:
		static void TickPages(CSelectFileDlg* dialog, const wxString& which)
		{
			auto* list = dialog->GetBody() != nullptr ? dialog->GetBody()->GetList() : nullptr;
			if (list != nullptr)
			{
				const int count = list->GetPageCount();
				// Every cell gets a state, so earlier ticks are cleared. Numbers count from zero
				// and those out of range are skipped: "0,2" with four pages ticks the first and
				// third. "all" starts with everything ticked, and "none" parses as no number,
				// leaving everything clear.
				std::vector<bool> ticked(count, which == "all");
				wxStringTokenizer numbers(which, ",");
				while (numbers.HasMoreTokens())
				{
					long page = -1;
					if (numbers.GetNextToken().ToLong(&page) && page >= 0 && page < count)
						ticked[page] = true;
				}
				for (int i = 0; i < count; ++i)
					if (Lumivex::Window::CIcone* cell = list->GetCell(i))
						cell->SetChecked(ticked[i]);
			}
			wxCommandEvent ok(wxEVENT_SELECTIONOK);
			dialog->GetEventHandler()->ProcessEvent(ok);
		}

		void Click(wxDialog* dialog, const wxString& id)
		{
			wxWindow* button = dialog->FindWindow(wxXmlResource::GetXRCID(id));
			if (button == nullptr)
			{
				Log("no button " + id + " in " + dialog->GetName());
				dialog->EndModal(wxID_CANCEL);
				return;
			}
			wxCommandEvent click(wxEVT_BUTTON, button->GetId());
			click.SetEventObject(button);
			// The handler runs before this call returns, so a modal dialog it opens takes the next
			// step first.
			button->GetEventHandler()->ProcessEvent(click);
			// A click that did not end the dialog is logged and the dialog cancelled, so the run
			// can go on.
			if (dialog->IsModal())
			{
				Log("still open after " + id + ": " + dialog->GetName());
				dialog->EndModal(wxID_CANCEL);
			}
		}

		void Log(const wxString& line)
		{
			if (logPath.empty())
				return;
			// Opened in append mode and closed again for each line, so earlier entries are already
			// in the file if the program ends abruptly.
			wxFFile file(logPath, "a");
			if (file.IsOpened())
			{
				wxString flat = line;
				flat.Replace("\n", " ");
				file.Write(flat + "\n");
			}
		}

		std::vector<Step> steps;
		size_t next = 0;
		wxString logPath;
	};
}

bool Lumivex::App::InstallScriptedDialogs()
{
	wxString scriptPath;
	if (!wxGetEnv("LUMIVEX_DIALOG_SCRIPT", &scriptPath) || scriptPath.empty())
		return false;
	wxTextFile file;
	if (!file.Open(scriptPath))
		return false;
	std::vector<Step> steps;
	for (size_t i = 0; i < file.GetLineCount(); ++i)
	{
		wxString line = file.GetLine(i);
		line.Trim(true).Trim(false);
		if (line.empty() || line.StartsWith("#"))
			continue;
		Step step;
		// Only the first space separates, so "file /tmp/my scan.pdf" keeps the space in its path.
		// A lone word such as "cancel" becomes the kind, with an empty argument.
		step.kind = line.BeforeFirst(' ');
		step.argument = line.AfterFirst(' ').Trim(false);
		steps.push_back(step);
	}
	wxString logPath;
	wxGetEnv("LUMIVEX_DIALOG_LOG", &logPath);
	// Lives for the rest of the process: every later dialog passes through it.
	new ScriptedDialogs(std::move(steps), logPath);
	return true;
}
