#pragma once
// Fixtures of the program's tests, written with the project's own PDF
// writer and OpenCV, and read back with poppler's command-line tools.
#include <string>
#include <vector>

namespace PdfFixture
{
struct Rgb
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// A PDF of solid-colour A4 pages.
bool WriteColourPdf(const std::string& path, const std::vector<Rgb>& pages);
// A picture of one colour (the extension decides the format).
bool WriteColourPicture(const std::string& path, const Rgb& colour, int width = 420, int height = 594);
// Colours as RRGGBB.
bool ParseColour(const std::string& text, Rgb& colour);

// The centre colour of every page, through pdftoppm; empty when the
// file cannot be rendered.
std::vector<Rgb> PageColours(const std::string& pdf);
bool Near(const Rgb& a, const Rgb& b, int tolerance = 40);
// "r,g b; ..." for messages.
std::string Describe(const std::vector<Rgb>& colours);
}
