#pragma once
// Shared pieces of the OCR tests: a page of known text lines drawn with
// cairo in DejaVu Sans, the tessdata folder beside the programs, fresh
// folders. The outside tools run through PdfTestTools::Run.
#include <opencv2/core.hpp>
#include <wx/string.h>

#include "libPicture/tests/PdfTestTools.h"

#include <string>
#include <vector>

namespace OcrTest
{
// The three lines every recognition test reads.
const std::vector<std::string>& KnownLines();

struct TextPage
{
    cv::Mat bgra;                 // the page, 8-bit BGRA
    std::vector<cv::Rect> lines;  // the ink of each line, page pixels
};
// Black text on white, or white on black when inverted.
TextPage RenderTextPage(const std::vector<std::string>& lines, bool inverted);

// Tesseract's own data folder, which the OCR tab reads
// (TesseractDataFolder); the tesseract command reads the same.
std::string TessdataFolder();
std::string SystemTessdataFolder();
// A fresh folder under the test's temporary folder.
std::string MakeFolder(const std::string& name);
std::vector<std::string> ListFolder(const std::string& folder);
// The non-empty lines of a text, each trimmed.
std::vector<std::string> TextLines(const std::string& text);
}
