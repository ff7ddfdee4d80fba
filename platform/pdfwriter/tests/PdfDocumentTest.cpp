// The PDF writer: pictures placed at a given size or at their natural size
// under the image scale, checked with pdfimages' resolution report.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <wx/image.h>
#include <wx/init.h>

#include "libPicture/tests/PdfTestTools.h"
#include "libPicture/tests/WriteFaults.h"
#include "platform/pdfwriter/PdfDocument.h"
#include "tests/guiharness/TestEnvironment.h"

using namespace PdfTestTools;

namespace
{
// wxWidgets' base library with every image handler.
LUMIVEX_TEST_WX(None, Toolkit);

struct PlacedImage
{
    int width = 0;
    int height = 0;
    int object = 0;
    double xPpi = 0;
    double yPpi = 0;
};

// The images of a PDF as pdfimages lists them, in order of placement.
std::vector<PlacedImage> ListImages(const std::string& pdf)
{
    std::string text;
    EXPECT_EQ(Run({"pdfimages", "-list", pdf}, &text), 0);
    std::vector<PlacedImage> images;
    std::istringstream lines(text);
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip)
    {
    }
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::vector<std::string> column;
        for (std::string field; fields >> field;)
            column.push_back(field);
        if (column.size() < 14 || column[2] != "image")
            continue;
        images.push_back({std::stoi(column[3]), std::stoi(column[4]), std::stoi(column[10]), std::stod(column[12]),
                          std::stod(column[13])});
    }
    return images;
}

std::string Picture(const std::string& folder, const std::string& name, int width, int height)
{
    const std::string path = folder + "/" + name;
    cv::Mat pixels(height, width, CV_8UC3, cv::Scalar(30, 120, 220));
    EXPECT_TRUE(cv::imwrite(path, pixels));
    return path;
}

TEST(PdfWriter, NaturalSizeFollowsTheImageScale)
{
    const std::string folder = MakeFolder("natural");
    const std::string jpeg = Picture(folder, "a.jpg", 300, 150);
    const std::string png = Picture(folder, "b.png", 200, 100);

    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    document.AddPage();
    // 72 dpi until a scale is set.
    EXPECT_TRUE(document.Image(png, 0, 0, 0, 0, "image/png"));
    document.SetImageScale(300.0 / 72.0);
    EXPECT_DOUBLE_EQ(document.GetImageScale(), 300.0 / 72.0);
    EXPECT_TRUE(document.Image(jpeg, 10, 10, 0, 0, "image/jpeg"));
    // One side given: the other keeps the proportions (2 in wide, 1 high).
    document.AddPage();
    EXPECT_TRUE(document.Image(jpeg, 10, 10, 50.8, 0, "image/jpeg"));
    EXPECT_TRUE(document.Image(png, 10, 100, 0, 25.4, "image/png"));
    EXPECT_FALSE(document.Image(png, 10, 100, -5, 10, "image/png"));
    const std::string pdf = folder + "/natural.pdf";
    ASSERT_TRUE(document.SaveAsFile(pdf));
    EXPECT_TRUE(QpdfCheckPasses(pdf));

    const std::vector<PlacedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 4u);
    const double expected[][2] = {{72, 72}, {300, 300}, {150, 150}, {100, 100}};
    for (size_t i = 0; i < images.size(); ++i)
    {
        EXPECT_NEAR(images[i].xPpi, expected[i][0], 1.5) << i;
        EXPECT_NEAR(images[i].yPpi, expected[i][1], 1.5) << i;
    }
}

TEST(PdfWriter, APictureIsEmbeddedOnceUntilItsFileChanges)
{
    const std::string folder = MakeFolder("reuse");
    const std::string path = Picture(folder, "work.jpg", 120, 60);
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    document.AddPage();
    ASSERT_TRUE(document.Image(path, 0, 0, 100, 50, "image/jpeg"));
    document.AddPage();
    ASSERT_TRUE(document.Image(path, 0, 0, 100, 50, "image/jpeg"));
    // The same working file, rewritten with another picture.
    Picture(folder, "work.jpg", 90, 60);
    document.AddPage();
    ASSERT_TRUE(document.Image(path, 0, 0, 100, 50, "image/jpeg"));
    const std::string pdf = folder + "/reuse.pdf";
    ASSERT_TRUE(document.SaveAsFile(pdf));

    const std::vector<PlacedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].object, images[1].object);
    EXPECT_EQ(images[1].width, 120);
    EXPECT_NE(images[2].object, images[0].object);
    EXPECT_EQ(images[2].width, 90);
}

// wxWidgets' JPEG reader, counting the pictures it decodes.
class CountingJpegHandler : public wxJPEGHandler
{
public:
    bool LoadFile(wxImage* image, wxInputStream& stream, bool verbose, int index) override
    {
        ++decoded;
        return wxJPEGHandler::LoadFile(image, stream, verbose, index);
    }
    static inline int decoded = 0;
};

// A JPEG is embedded from its header and data alone: however large, its
// pixels are never decoded. Grey and colour JPEGs alike.
TEST(PdfWriter, AJpegIsEmbeddedWithoutBeingDecoded)
{
    wxImage::RemoveHandler("JPEG file");
    wxImage::AddHandler(new CountingJpegHandler);
    const std::string folder = MakeFolder("undecoded");
    const std::string colour = Picture(folder, "colour.jpg", 640, 480);
    const std::string grey = folder + "/grey.jpg";
    ASSERT_TRUE(cv::imwrite(grey, cv::Mat(200, 100, CV_8UC1, cv::Scalar(90))));
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    document.AddPage();
    EXPECT_TRUE(document.Image(colour, 10, 10, 100, 0, "image/jpeg"));
    EXPECT_TRUE(document.Image(grey, 10, 120, 0, 50, "image/jpeg"));
    const std::string pdf = folder + "/undecoded.pdf";
    ASSERT_TRUE(document.SaveAsFile(pdf));
    EXPECT_EQ(CountingJpegHandler::decoded, 0);
    EXPECT_TRUE(QpdfCheckPasses(pdf));
    const std::vector<PlacedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].width, 640);
    EXPECT_EQ(images[0].height, 480);
    EXPECT_EQ(images[1].width, 100);
    // 100 x 200 pixels over 50 mm high: 101.6 pixels an inch.
    EXPECT_NEAR(images[1].yPpi, 101.6, 1.5);
    ASSERT_EQ(PdfTestTools::Run({"pdfimages", "-j", pdf, folder + "/image"}), 0);
    std::ifstream in(colour, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ifstream out(folder + "/image-000.jpg", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>()), original);
    wxImage::RemoveHandler("JPEG file");
    wxImage::AddHandler(new wxJPEGHandler);
}

// A disk full for a spell while the document is written: false, and no
// part of a document is left at the path.
TEST(PdfWriter, AFailedWriteLeavesNoFile)
{
    const std::string folder = MakeFolder("spell");
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    for (int page = 0; page < 4; ++page)
    {
        // Noise: pictures of some 100 KB each.
        cv::Mat pixels(300, 400, CV_8UC3);
        cv::randu(pixels, cv::Scalar::all(0), cv::Scalar::all(255));
        const std::string jpeg = folder + "/noise" + std::to_string(page) + ".jpg";
        ASSERT_TRUE(cv::imwrite(jpeg, pixels));
        document.AddPage();
        ASSERT_TRUE(document.Image(jpeg, 0, 0, 100, 75, "image/jpeg"));
    }
    const std::string pdf = folder + "/spell.pdf";
    bool saved = true;
    {
        WriteFaults::WriteFailureSpell spell(8192, 2);
        saved = document.SaveAsFile(pdf);
    }
    EXPECT_GT(WriteFaults::WriteFailureSpell::Failed(), 0);
    EXPECT_FALSE(saved);
    EXPECT_NE(access(pdf.c_str(), F_OK), 0) << "a partial document was left";
    ASSERT_TRUE(document.SaveAsFile(pdf));
    EXPECT_TRUE(QpdfCheckPasses(pdf));
}
}
