// Typesets a plain-text licence as an A4 PDF (the about window's licence
// link opens it). Used at build time:  lvlicencepdf <text file> <out.pdf>
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Folds a text file into lines of at most 100 bytes and draws them top to bottom on A4 pages with
// cairo. Each line is read and wrapped before the PDF surface is created, so an unreadable input
// leaves no output file behind. Sizes are in points, 72 to the inch, the unit of cairo's PDF
// surfaces.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 50.0;
constexpr double kFontSize = 8.5;
constexpr double kLineHeight = 10.5;
constexpr size_t kColumns = 100;

// Long lines broken at the last blank before the column limit.
std::vector<std::string> Wrap(const std::string& line)
{
    std::vector<std::string> parts;
    std::string rest = line;
    while (rest.size() > kColumns)
    {
        // The search starts at index 100, so a blank just after 100 characters still allows a full
        // part. With no blank, or only a leading one, the cut is hard at 100: 250 characters
        // without a blank give parts of 100, 100 and 50.
        size_t cut = rest.rfind(' ', kColumns);
        if (cut == std::string::npos || cut == 0)
            cut = kColumns;
        parts.push_back(rest.substr(0, cut));
        // A blank at the cut is dropped, since the line break replaces it; a hard cut loses
        // nothing.
        rest = rest.substr(cut + (rest[cut] == ' ' ? 1 : 0));
    }
    // An empty line yields one empty part, so it keeps its height on the page.
    parts.push_back(rest);
    return parts;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <licence.txt> <out.pdf>\n", argv[0]);
        return 2;
    }
    std::ifstream input(argv[1]);
    if (!input)
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(input, line);)
    {
        for (char& c : line)
            if (c == '\t')
                c = ' ';
        for (const std::string& part : Wrap(line))
            lines.push_back(part);
    }

    cairo_surface_t* surface = cairo_pdf_surface_create(argv[2], kPageWidth, kPageHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
    double y = kMargin;
    for (const std::string& line : lines)
    {
        // Tested before advancing, so no baseline falls below 791.89. The first is at 60.5 and the
        // 70th at 785; the next would be 795.5 and opens a new page.
        if (y + kLineHeight > kPageHeight - kMargin)
        {
            cairo_show_page(cr);
            y = kMargin;
        }
        y += kLineHeight;
        cairo_move_to(cr, kMargin, y);
        cairo_show_text(cr, line.c_str());
    }
    // The loop emits a page only when the next line overflows it, so the last one is emitted here.
    cairo_show_page(cr);
    // Cairo keeps the first error of a context, so one check covers the drawing calls, but it has
    // to come before the destroy.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // Finishing writes out the rest of the file, so the surface's status is complete only after
    // this and has to be read before the surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t written = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS || written != CAIRO_STATUS_SUCCESS)
    {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        // A partly written PDF is removed so that it can't be taken for a finished one.
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
