// Where the file dialogs start, and the three-button question. The first
// test runs before any dialog of the process was answered.
#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "platform/dialogs/CommonDialogs.h"
#include "tests/guiharness/GuiHarness.h"

LUMIVEX_GUI_TEST_ENVIRONMENT();

using Lumivex::Test::DialogScript;
namespace Dialogs = Lumivex::Platform;

namespace
{
wxString MakeFolder(const wxString& name)
{
    static const wxString root = [] {
        wxString path = wxFileName::CreateTempFileName("lvdialogs");
        wxRemoveFile(path);
        wxMkdir(path);
        return path;
    }();
    const wxString folder = root + "/" + name;
    wxMkdir(folder);
    return folder;
}

// The folder the next file dialog of a script starts in.
DialogScript& NoteStart(DialogScript& script, wxString& start)
{
    return script.ExpectAny().Do([&start](wxDialog* dialog) {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog))
            start = files->GetDirectory();
    });
}
}

TEST(FileDialogs, StartInTheDocumentsFolderThenTheDocumentsOrTheLastFolderUsed)
{
    const wxString documents = wxStandardPaths::Get().GetDocumentsDir();
    const wxString a = MakeFolder("a");
    const wxString b = MakeFolder("b");
    wxString start;

    // Nothing known yet: the user's documents folder, for either kind.
    for (bool saving : {false, true})
    {
        DialogScript script;
        NoteStart(script, start).Return(wxID_CANCEL);
        if (saving)
            EXPECT_EQ(Dialogs::AskSaveFile(nullptr, "Save", "*.pdf"), "");
        else
            EXPECT_EQ(Dialogs::AskOpenFile(nullptr, "Open", "*.pdf"), "");
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_EQ(start, documents) << (saving ? "save" : "open");
    }
    EXPECT_EQ(Dialogs::GetLastDialogFolder(), "") << "a cancelled dialog leaves no folder";

    // A document in a: both start there.
    Dialogs::SetDialogDocumentFolder(a);
    EXPECT_EQ(Dialogs::GetDialogStartFolder(true), a);
    EXPECT_EQ(Dialogs::GetDialogStartFolder(false), a);

    // A file chosen in b: opening goes on from b, saving stays with the
    // document's folder.
    {
        DialogScript script;
        NoteStart(script, start).ChooseFile(b + "/extract.pdf");
        EXPECT_EQ(Dialogs::AskSaveFile(nullptr, "Save", "*.pdf"), b + "/extract.pdf");
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_EQ(start, a);
    }
    EXPECT_EQ(Dialogs::GetLastDialogFolder(), b);
    struct Case
    {
        const char* what;
        std::function<void()> show;
        wxString wanted;
    };
    int filter = 0;
    const Case cases[] = {
        {"open", [] { Dialogs::AskOpenFile(nullptr, "Open", "*.pdf"); }, b},
        {"open several", [] { Dialogs::AskOpenFiles(nullptr, "Open", "*.pdf"); }, b},
        {"save", [] { Dialogs::AskSaveFile(nullptr, "Save", "*.pdf"); }, a},
        {"save with a type", [&filter] { Dialogs::AskSaveFileWithFilter(nullptr, "Save", "*.pdf", "", "x", filter); },
         a},
        {"named folder", [&b] { Dialogs::AskOpenFile(nullptr, "Open", "*.pdf", b); }, b},
    };
    for (const Case& c : cases)
    {
        DialogScript script;
        NoteStart(script, start).Return(wxID_CANCEL);
        c.show();
        EXPECT_TRUE(script.Finished()) << c.what << ": " << script.Report();
        EXPECT_EQ(start, c.wanted) << c.what;
    }

    // A document whose folder went away: saving starts in the last folder.
    Dialogs::SetDialogDocumentFolder(a + "/gone");
    EXPECT_EQ(Dialogs::GetDialogStartFolder(true), b);
    // No document (a scan): the last folder used.
    Dialogs::SetDialogDocumentFolder("");
    EXPECT_EQ(Dialogs::GetDialogStartFolder(true), b);
}

TEST(Question, ThreeLabelledButtonsGiveYesNoOrCancel)
{
    struct Case
    {
        int pressed;
        int result;
    };
    for (const Case c :
         {Case{wxID_YES, wxYES}, Case{wxID_NO, wxNO}, Case{wxID_CANCEL, wxCANCEL}, Case{wxID_OK, wxCANCEL}})
    {
        DialogScript script;
        wxString yes, no, cancel, text;
        script.ExpectMessage()
            .Do([&](wxDialog* dialog) {
                auto* message = dynamic_cast<wxMessageDialogBase*>(dialog);
                yes = message->GetYesLabel();
                no = message->GetNoLabel();
                cancel = message->GetCancelLabel();
                text = message->GetMessage();
            })
            .Return(c.pressed);
        EXPECT_EQ(Dialogs::AskYesNoCancel("Save changes to a.pdf?", "LumivexPDF", "&Save", "Do&n't save", "&Cancel"),
                  c.result);
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_EQ(text, "Save changes to a.pdf?");
        // As the user reads them (GTK writes the mnemonic's mark as "_").
        auto plain = [](wxString label) {
            label.Replace("&", "");
            label.Replace("_", "");
            return label;
        };
        EXPECT_EQ(plain(yes), "Save");
        EXPECT_EQ(plain(no), "Don't save");
        EXPECT_EQ(plain(cancel), "Cancel");
    }
}
