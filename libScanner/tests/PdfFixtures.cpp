/*
 * Makes solid-colour pictures and PDF files and reads a PDF back as one colour per page, so that
 * tests can compare documents by the order of their pages. WriteColourPdf stretches a picture from
 * WriteColourPicture over each page; PageColours renders a file with pdftoppm and samples the
 * middle of each page. Near and Describe then compare such colours within a tolerance and print
 * them.
 */
#include "libScanner/tests/PdfFixtures.h"

#include "platform/pdfwriter/PdfDocument.h"

#include <opencv2/imgcodecs.hpp>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace PdfFixture
{
// The digits are checked first because strtoul alone would also take signs, a 0x prefix or fewer
// digits. ff8000 gives 255, 128, 0; a rejected text leaves colour untouched.
bool ParseColour(const std::string& text, Rgb& colour)
{
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
    colour = Rgb{int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff)};
    return true;
}

bool WriteColourPicture(const std::string& path, const Rgb& colour, int width, int height)
{
    // OpenCV stores blue first, hence the reversed channels.
    return cv::imwrite(path, cv::Mat(height, width, CV_8UC3, cv::Scalar(colour.b, colour.g, colour.r)));
}

bool WriteColourPdf(const std::string& path, const std::vector<Rgb>& pages)
{
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    // One picture file serves all pages and is overwritten for each. The added extension tells
    // OpenCV to write PNG.
    const std::string page = wxFileName::CreateTempFileName("lvfixture").ToStdString() + ".png";
    bool ok = true;
    for (const Rgb& colour : pages)
    {
        ok = ok && WriteColourPicture(page, colour, 210, 297);
        document.AddPage();
        ok = ok && document.Image(page, 0, 0, document.GetPageWidth(), document.GetPageHeight());
    }
    document.Close();
    // The save stands before the && so that it runs even after an earlier failure, which ok still
    // reports.
    ok = document.SaveAsFile(path) && ok;
    wxRemoveFile(page);
    return ok;
}

// At 10 dpi an A4 page is about 83 x 117 pixels, enough to sample its middle.
std::vector<Rgb> PageColours(const std::string& pdf)
{
    std::vector<Rgb> colours;
    const wxString folder = wxFileName::CreateTempFileName("lvpages");
    // CreateTempFileName creates a file; it is removed so that a folder can take its name.
    wxRemoveFile(folder);
    wxMkdir(folder);
    wxArrayString output;
    wxArrayString errors;
    const wxString command = "pdftoppm -r 10 -png \"" + wxString::FromUTF8(pdf) + "\" \"" + folder + "/p\"";
    if (wxExecute(command, output, errors, wxEXEC_SYNC) == 0)
    {
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files, "p-*.png", wxDIR_FILES);
        std::vector<std::string> names;
        for (const wxString& file : files)
            names.push_back(file.ToStdString());
        // p-1 ... p-10 in page order.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            // Shorter names go first, so that p-2 comes before p-10, which plain text order would
            // reverse.
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        for (const std::string& name : names)
        {
            cv::Mat picture = cv::imread(name);
            // A page that cannot be read is left out, which shortens the list.
            if (picture.empty())
                continue;
            const cv::Vec3b centre = picture.at<cv::Vec3b>(picture.rows / 2, picture.cols / 2);
            colours.push_back(Rgb{centre[2], centre[1], centre[0]});
        }
    }
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    return colours;
}

// Each channel may differ by up to the tolerance, inclusive: with 40, 255,0,0 and 215,40,0 are
// near, 214,0,0 is not.
bool Near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(const std::vector<Rgb>& colours)
{
    std::ostringstream text;
    for (const Rgb& colour : colours)
        text << colour.r << "," << colour.g << "," << colour.b << "; ";
    return text.str();
}
}
