// PDF documents like those a user opens, written with cairo.
#include "libPicture/tests/DocumentFixture.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace DocumentFixture
{
namespace
{
// cairo measures PDF pages in points of 1/72 inch: 210 mm / 25.4 * 72 = 595.276.
constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;

// A photograph-like picture: blurred colour fields, a few shapes, grain.
cv::Mat MakePhoto(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    // Only 8 x 6 random cells; the cubic enlargement below turns them into smooth colour fields.
    cv::Mat coarse(6, 8, CV_8UC3);
    for (int y = 0; y < coarse.rows; ++y)
        for (int x = 0; x < coarse.cols; ++x)
            coarse.at<cv::Vec3b>(y, x) = cv::Vec3b(random() % 256, random() % 256, random() % 256);
    cv::Mat photo;
    cv::resize(coarse, photo, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    // At width 1600 the radius runs from 20 to 285. The width must be at least 6, or the remainder
    // by width / 6 divides by zero.
    for (int i = 0; i < 12; ++i)
        cv::circle(photo, cv::Point(random() % width, random() % height), 20 + random() % (width / 6),
                   cv::Scalar(random() % 256, random() % 256, random() % 256), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(photo, photo, cv::Size(0, 0), 3.0);
    // Signed 16-bit, because the noise is negative half of the time. The conversion back to 8 bits
    // clamps: 250 + 12 = 262 becomes 255.
    cv::Mat grain(height, width, CV_16SC3);
    cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(12));
    cv::Mat sum;
    photo.convertTo(sum, CV_16SC3);
    sum += grain;
    sum.convertTo(photo, CV_8UC3);
    return photo;
}

// A surface of the picture whose JPEG the PDF embeds as it is, as a
// scanned photograph is; `id` lets cairo write one image for every use.
cairo_surface_t* JpegSurface(const cv::Mat& photo, int quality, const std::string& id)
{
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", photo, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, photo.cols, photo.rows);
    cairo_surface_flush(image);
    // A view over cairo's own memory with cairo's stride. It already has the size and type
    // cvtColor produces, so the conversion writes straight into the surface; RGB24 pixels take
    // four bytes each. Direct access like this has to stand between the flush above and the
    // mark_dirty below.
    cv::Mat view(photo.rows, photo.cols, CV_8UC4, cairo_image_surface_get_data(image),
                 static_cast<size_t>(cairo_image_surface_get_stride(image)));
    cv::cvtColor(photo, view, cv::COLOR_BGR2BGRA);
    cairo_surface_mark_dirty(image);
    // The surface keeps this pointer and releases it with free, so the bytes need a malloc block
    // of their own: the vector's memory goes away when this function returns.
    auto* data = static_cast<unsigned char*>(malloc(jpeg.size()));
    memcpy(data, jpeg.data(), jpeg.size());
    cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, data, jpeg.size(), free, data);
    if (!id.empty())
    {
        // Copied without a terminating zero, as cairo is given the length.
        auto* name = static_cast<unsigned char*>(malloc(id.size()));
        memcpy(name, id.data(), id.size());
        cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_UNIQUE_ID, name, id.size(), free, name);
    }
    return image;
}

// The picture across the page's width under a margin; the height it took.
double PaintPhoto(cairo_t* cr, cairo_surface_t* image, int width)
{
    // The 112 points are two side margins of 56. For 1600 pixels the scale is 483.276 / 1600 =
    // 0.302, so a 1200-pixel height takes about 362 points.
    const double scale = (kA4Width - 112.0) / width;
    cairo_save(cr);
    // Translated before scaling, so that the margin is 56 points and not 56 scaled pixels. The
    // save and restore keep both from the text drawn later.
    cairo_translate(cr, 56.0, 56.0);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return cairo_image_surface_get_height(image) * scale;
}

const char* const kWords[] = {"page",      "document", "scanner",   "letter", "invoice", "number", "total", "account",
                              "address",   "meeting",  "report",    "the",    "of",      "and",    "a",     "to",
                              "in",        "is",       "for",       "with",   "summary", "figure", "table", "section",
                              "reference", "date",     "signature", "amount", "reading"};

// Fills the page from the baseline `top` down to the bottom margin, 13 points a line: a top of 72
// gives 55 lines. A top below the margin gives the footer alone.
void DrawText(cairo_t* cr, int page, double top)
{
    // Each page seeds its own generator, so its words do not depend on how many pages came before.
    std::mt19937 random(static_cast<unsigned>(page) * 7919u + 1u);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.1);
    cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10.0);
    for (double y = top; y < kA4Height - 56.0; y += 13.0)
    {
        std::string line;
        // Words are added whole until 88 characters are reached, so a line ends up with 88 to 97
        // of them, trailing space included.
        while (line.size() < 88)
            line += std::string(kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))]) + " ";
        cairo_move_to(cr, 56.0, y);
        cairo_show_text(cr, line.c_str());
    }
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 9.0);
    const std::string footer = "Page " + std::to_string(page + 1);
    cairo_move_to(cr, kA4Width / 2.0 - 16.0, kA4Height - 30.0);
    cairo_show_text(cr, footer.c_str());
}

// Takes over both objects. The context goes first, then finishing the surface writes out the rest
// of the file, and the status is read between finishing and destroying because the surface may be
// gone afterwards.
bool Finish(cairo_surface_t* pdf, cairo_t* cr)
{
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    return ok;
}
}

bool WriteTextAndPhotoPdf(const std::string& path, int pages)
{
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), kA4Width, kA4Height);
    cairo_t* cr = cairo_create(pdf);
    for (int page = 0; page < pages; ++page)
    {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_paint(cr);
        double textTop = 72.0;
        // The index starts at 0, so the second, fourth and later even-numbered pages get a
        // photograph.
        if (page % 2 == 1)
        {
            // 1600 x 1200 pixels across the page's width: about 200 dpi.
            cairo_surface_t* image = JpegSurface(MakePhoto(1600, 1200, static_cast<unsigned>(page)), 85, "");
            // The text begins 24 points under the picture: 56 + 362 + 24, about 442 points from
            // the top.
            textTop = 56.0 + PaintPhoto(cr, image, 1600) + 24.0;
            cairo_surface_destroy(image);
        }
        DrawText(cr, page, textTop);
        cairo_show_page(cr);
    }
    return Finish(pdf, cr);
}

// A page of a letter as a scanner gives it at 150 dpi: slightly grey
// paper, lines of dark word blocks, a little sensor noise.
cv::Mat MakeScan(int page)
{
    std::mt19937 random(static_cast<unsigned>(page) * 104729u + 17u);
    // A4 at 150 dots an inch: 210 / 25.4 * 150 = 1240 across and 1754 down.
    cv::Mat scan(1754, 1240, CV_8UC3, cv::Scalar(236, 240, 242));
    for (int y = 160; y < 1600; y += 34)
    {
        int x = 130;
        while (x < 1080)
        {
            // Words are 30 to 139 pixels wide and cut off at column 1110. Since x stays below 1080
            // here, at least 31 pixels remain and the rectangle is never empty.
            const int word = 30 + static_cast<int>(random() % 110);
            cv::rectangle(scan, cv::Rect(x, y, std::min(word, 1110 - x), 16), cv::Scalar(40, 38, 36), cv::FILLED);
            x += word + 14;
        }
    }
    cv::GaussianBlur(scan, scan, cv::Size(0, 0), 1.2);
    cv::Mat grain(scan.size(), CV_16SC3);
    cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(3));
    cv::Mat sum;
    scan.convertTo(sum, CV_16SC3);
    sum += grain;
    sum.convertTo(scan, CV_8UC3);
    return scan;
}

bool WriteScannedPdf(const std::string& path, int pages)
{
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), kA4Width, kA4Height);
    cairo_t* cr = cairo_create(pdf);
    for (int page = 0; page < pages; ++page)
    {
        const cv::Mat scan = MakeScan(page);
        cairo_surface_t* image = JpegSurface(scan, 75, "");
        cairo_save(cr);
        // Width and height are scaled separately so that the scan fills the page exactly; both
        // come to about 0.48. No white is painted first, as the scan covers everything.
        cairo_scale(cr, kA4Width / scan.cols, kA4Height / scan.rows);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(image);
        cairo_show_page(cr);
    }
    return Finish(pdf, cr);
}

bool WriteSlowPdf(const std::string& path, int pages)
{
    cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), kA4Width, kA4Height);
    cairo_t* cr = cairo_create(pdf);
    const int side = 4000;
    // Made once before the loop and given an identifier, so that all pages refer to the same 4000
    // x 4000 image instead of adding one each.
    cairo_surface_t* image = JpegSurface(MakePhoto(side, side, 7u), 90, "lumivex-slow-photo");
    for (int page = 0; page < pages; ++page)
    {
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_paint(cr);
        PaintPhoto(cr, image, side);
        cairo_show_page(cr);
    }
    cairo_surface_destroy(image);
    return Finish(pdf, cr);
}
}
