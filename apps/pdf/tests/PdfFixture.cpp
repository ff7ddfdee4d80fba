// Writes the fixtures of the program's end-to-end tests with the project's
// own PDF writer: a PDF of solid-colour A4 pages, or one picture of a solid
// colour.
//
//   lv_pdf_fixture pdf <out.pdf> <RRGGBB>...
//   lv_pdf_fixture picture <out.png> <RRGGBB> [width height]
//   lv_pdf_fixture document <out.pdf> <pages>   (text and photo pages)
//   lv_pdf_fixture slow <out.pdf> <pages>       (pages slow to render)
//   lv_pdf_fixture scanned <out.pdf> <pages>    (one JPEG a page, as a scanner writes)
#include "libPicture/tests/DocumentFixture.h"
#include "libScanner/tests/PdfFixtures.h"

#include <wx/image.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // Run by the scripts, not by gtest, so the tests' wx layer (a gtest environment) never starts here.
    wxInitializer wx;
    wxInitAllImageHandlers();
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s pdf <out.pdf> <RRGGBB>... | picture <out.png> <RRGGBB> [w h]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "document")
        return DocumentFixture::WriteTextAndPhotoPdf(argv[2], std::atoi(argv[3])) ? 0 : 1;
    if (mode == "slow")
        return DocumentFixture::WriteSlowPdf(argv[2], std::atoi(argv[3])) ? 0 : 1;
    if (mode == "scanned")
        return DocumentFixture::WriteScannedPdf(argv[2], std::atoi(argv[3])) ? 0 : 1;
    std::vector<PdfFixture::Rgb> colours;
    for (int i = 3; i < argc && (mode == "pdf" || i == 3); ++i)
    {
        PdfFixture::Rgb colour;
        if (!PdfFixture::ParseColour(argv[i], colour))
            return 2;
        colours.push_back(colour);
    }
    if (mode == "picture")
    {
        const int width = argc > 5 ? std::atoi(argv[4]) : 420;
        const int height = argc > 5 ? std::atoi(argv[5]) : 594;
        return PdfFixture::WriteColourPicture(argv[2], colours[0], width, height) ? 0 : 1;
    }
    if (mode != "pdf")
        return 2;
    return PdfFixture::WriteColourPdf(argv[2], colours) ? 0 : 1;
}
