#pragma once
// The window filling the main frame: the document toolbar above the PDF
// viewer, and every document command. The document is always the working
// copy "local_pdf_file.pdf" among the working files (GetTempFilePath: the
// instance's own folder inside the per-user temp folder);
// a command that fails leaves it, and any file of the user, as it was.
#include "libWindow/WindowMain.h"

#include <wx/arrstr.h>

#include <vector>

class CPicture;
class CScannerFrame;

namespace Lumivex::Scanner
{
	class CToolbarPDF;
	class CViewerPDF;

	class CCentralWindow : public Lumivex::Window::CWindowMain
	{
	public:
		static constexpr int kOpenMode = 0;
		static constexpr int kAddMode = 1;

		CCentralWindow(wxWindow* parent, wxWindowID id, CScannerFrame* frame);
		~CCentralWindow() override;

		// The source chooser: 0 scan, 1 file, 2 several files; -1 when it
		// was cancelled. A given file is taken as the "File" answer without
		// asking (a file named on the command line).
		int OpenDocument(const int& mode, const wxString& given = wxString());
		wxString LoadFile(const wxString& path);
		wxString GetFilename() const;
		CPicture* LoadPicture();
		// The chosen files as one PDF "temporary_file.pdf" in temp, pages in
		// list order; its path (no file when nothing could be taken).
		wxString CombineFilesToPdf(const wxArrayString& files);
		// Pictures as PDF pages; the number of pages written (0: no file).
		int CreatePdfFromFiles(const wxArrayString& files, const wxString& outputPath);
		wxString OpenPictureAsPdf();

		wxString GetDocumentPath() const { return documentPath; }
		CViewerPDF* GetViewer() const { return viewer; }
		CToolbarPDF* GetToolbar() const { return toolbar; }
		static wxString GetWorkingCopyPath();

		void UpdateScreenRatio() override;
		void OnSize(wxSizeEvent& event) override;

	private:
		void OnOpen(wxCommandEvent& event);
		void OnScan(wxCommandEvent& event);
		void OnSave(wxCommandEvent& event);
		void OnAddPages(wxCommandEvent& event);
		void OnDeletePages(wxCommandEvent& event);
		void OnExtractPages(wxCommandEvent& event);
		void OnPrintPreview(wxCommandEvent& event);
		void OnQuit(wxCommandEvent& event);

		// Pictures written into one PDF with the given page options; the
		// number of pages. -1 when the user aborted before any page.
		int WritePicturesToPdf(const wxArrayString& files, const wxString& outputPath, const int& option,
			const int& quality);
		// The pages ticked in the page dialog of a document; false when it
		// was cancelled.
		bool ChoosePages(wxWindow* parent, const wxString& file, const wxString& title, std::vector<int>& pages);
		// The shown document has a file behind it; tells the user when not.
		bool HasDocument();
		// Makes a scan or an opened source the working copy and shows it.
		bool TakeAsWorkingCopy(const wxString& source);
		void ShowNoDocument();
		void ShowError(const wxString& message);

		CToolbarPDF* toolbar = nullptr;
		CViewerPDF* viewer = nullptr;
		int width = 0;
		int height = 0;
		wxString documentPath;
		CScannerFrame* frame;
	};

	// Copies source over target through a file written beside the target,
	// every write checked and the copy read back, then renamed over it: the
	// target is complete or unchanged. False (and no file left beside it)
	// on failure.
	bool CopyFileSafely(const wxString& source, const wxString& target);
}
