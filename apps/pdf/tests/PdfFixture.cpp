// Writes the fixtures of the program's end-to-end tests with the project's
// own PDF writer: a PDF of solid-colour A4 pages, or one picture of a solid
// colour.
//
//   lv_pdf_fixture pdf <out.pdf> <colour>...      colours as RRGGBB
//   lv_pdf_fixture picture <out.png> <colour> [width height]
#include "platform/pdfwriter/PdfDocument.h"

#include <opencv2/imgcodecs.hpp>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
	bool ParseColour(const char* text, cv::Scalar& bgr)
	{
		char* end = nullptr;
		const unsigned long value = std::strtoul(text, &end, 16);
		if (end == text || *end != '\0' || std::string(text).size() != 6)
			return false;
		bgr = cv::Scalar(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
		return true;
	}
}

int main(int argc, char** argv)
{
	wxInitializer wx;
	wxInitAllImageHandlers();
	if (argc < 4)
	{
		std::fprintf(stderr, "usage: %s pdf <out.pdf> <RRGGBB>... | picture <out.png> <RRGGBB> [w h]\n", argv[0]);
		return 2;
	}
	const std::string mode = argv[1];
	if (mode == "picture")
	{
		cv::Scalar bgr;
		if (!ParseColour(argv[3], bgr))
			return 2;
		const int width = argc > 5 ? std::atoi(argv[4]) : 420;
		const int height = argc > 5 ? std::atoi(argv[5]) : 594;
		return cv::imwrite(argv[2], cv::Mat(height, width, CV_8UC3, bgr)) ? 0 : 1;
	}
	if (mode != "pdf")
		return 2;
	wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
	const wxString page = wxFileName::CreateTempFileName("lvfixture") + ".png";
	for (int i = 3; i < argc; ++i)
	{
		cv::Scalar bgr;
		if (!ParseColour(argv[i], bgr) || !cv::imwrite(page.ToStdString(), cv::Mat(297, 210, CV_8UC3, bgr)))
			return 2;
		document.AddPage();
		if (!document.Image(page, 0, 0, document.GetPageWidth(), document.GetPageHeight()))
			return 1;
	}
	document.Close();
	const bool written = document.SaveAsFile(argv[2]);
	wxRemoveFile(page);
	return written ? 0 : 1;
}
