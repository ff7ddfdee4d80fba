/*
 * Draws pages of known text and supplies the folders and text clean-up that the OCR tests need
 * around them. A test renders KnownLines into a page, stores it in a folder from MakeFolder, has
 * it recognised with the data in TessdataFolder and compares the TextLines of the result with
 * KnownLines. The rendered page owns its pixels, so it does not depend on the cairo surface it was
 * drawn on.
 */
#include "libScanner/tests/OcrTestSupport.h"

#include "libScanner/TesseractFrontEnd.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"

#include <cairo.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace OcrTest
{
// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<std::string>& KnownLines()
{
    static const std::vector<std::string> lines = {"Lumivex reads this page", "The quick brown fox jumps",
                                                   "over the lazy dog in 2026"};
    return lines;
}

// The height follows the number of lines: three give 120 + 3 x 110 = 450 pixels, with baselines at
// 120, 230 and 340.
TextPage RenderTextPage(const std::vector<std::string>& lines, bool inverted)
{
    const int width = 1400;
    const int lineHeight = 110;
    const int height = 120 + lineHeight * static_cast<int>(lines.size());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // Paper and ink are opposite greys: inverted gives paper 0 and ink 1, else paper 1 and ink 0.
    const double paper = inverted ? 0.0 : 1.0;
    cairo_set_source_rgb(cr, paper, paper, paper);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1.0 - paper, 1.0 - paper, 1.0 - paper);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 56);

    TextPage page;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const double x = 80;
        const double baseline = 120 + lineHeight * static_cast<double>(i);
        cairo_text_extents_t extents;
        // The extents are relative to the pen position. y_bearing is negative for ink above the
        // baseline, so adding it to the baseline gives the top of the box; adding 0.5 rounds the
        // sizes to whole pixels.
        cairo_text_extents(cr, lines[i].c_str(), &extents);
        cairo_move_to(cr, x, baseline);
        cairo_show_text(cr, lines[i].c_str());
        page.lines.emplace_back(static_cast<int>(x + extents.x_bearing), static_cast<int>(baseline + extents.y_bearing),
                                static_cast<int>(extents.width + 0.5), static_cast<int>(extents.height + 0.5));
    }
    cairo_destroy(cr);
    // Cairo must finish its drawing before the surface's memory is read directly.
    cairo_surface_flush(surface);
    // Cairo's ARGB32 lies in memory as blue, green, red, alpha here.
    const cv::Mat view(height, width, CV_8UC4, cairo_image_surface_get_data(surface),
                       static_cast<size_t>(cairo_image_surface_get_stride(surface)));
    // The view borrows the surface's memory, which is freed on the next line, so the page needs a
    // copy.
    page.bgra = view.clone();
    cairo_surface_destroy(surface);
    return page;
}

std::string TessdataFolder()
{
    return ConvertToStdString(Lumivex::Scanner::TesseractDataFolder());
}

std::string SystemTessdataFolder()
{
    return TessdataFolder();
}

// mkdtemp replaces the six X in place and creates the folder, so the pattern has to be writable
// and end in them. An empty string means that no folder was made.
std::string MakeFolder(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/lumivex-" + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// Names are sorted because readdir promises no order. A folder that cannot be opened gives the
// same empty list as an empty one.
std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A line such as "  over the dog \r" becomes "over the dog"; one holding just blanks or a form
// feed is dropped.
std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        const size_t first = line.find_first_not_of(" \t\r\f");
        if (first == std::string::npos)
            continue;
        const size_t last = line.find_last_not_of(" \t\r\f");
        lines.push_back(line.substr(first, last - first + 1));
    }
    return lines;
}
}
