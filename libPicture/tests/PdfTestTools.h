#pragma once
// Helpers of the PDF tests: fixtures made with qpdf, page identities, and
// the peer tools (qpdf --check, pdftoppm) run with argument vectors.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

namespace PdfTestTools
{
// A PDF whose pages have MediaBox widths firstWidth, firstWidth + 1, ...
// so that pages can be told apart after they are moved.
void MakeNumberedPdf(const std::string& path, int pages, int firstWidth);
// The same with a content stream of about bytesPerPage bytes on every
// page that compression barely shrinks: a document whose writing takes many
// writes.
void MakeBulkyPdf(const std::string& path, int pages, int firstWidth, size_t bytesPerPage);
// The MediaBox widths of the pages, in order.
std::vector<int> PageWidths(const std::string& path);
// MediaBox width and height of page index.
void PageSize(const std::string& path, int index, double& width, double& height);
// Exit status of a program run with these arguments (no shell).
int Run(const std::vector<std::string>& argv, std::string* output = nullptr);
bool QpdfCheckPasses(const std::string& path);
// A copy encrypted by the qpdf command with AES-256; an empty user password
// leaves the document readable by anyone (an owner password only).
bool EncryptPdf(const std::string& source, const std::string& target, const std::string& userPassword,
                const std::string& ownerPassword);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// A fresh folder under the test's temporary folder.
std::string MakeFolder(const std::string& name);
}
