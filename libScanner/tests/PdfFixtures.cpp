#include "libScanner/tests/PdfFixtures.h"

#include "platform/pdfwriter/PdfDocument.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

namespace PdfFixture
{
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
		return cv::imwrite(path, cv::Mat(height, width, CV_8UC3, cv::Scalar(colour.b, colour.g, colour.r)));
	}

	bool WriteColourPdf(const std::string& path, const std::vector<Rgb>& pages)
	{
		wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
		const std::string page = wxFileName::CreateTempFileName("lvfixture").ToStdString() + ".png";
		bool ok = true;
		for (const Rgb& colour : pages)
		{
			ok = ok && WriteColourPicture(page, colour, 210, 297);
			document.AddPage();
			ok = ok && document.Image(page, 0, 0, document.GetPageWidth(), document.GetPageHeight());
		}
		document.Close();
		ok = document.SaveAsFile(path) && ok;
		wxRemoveFile(page);
		return ok;
	}

	namespace
	{
		// A photograph-like picture: blurred colour fields, a few shapes, grain.
		cv::Mat MakePhoto(int width, int height, unsigned seed)
		{
			std::mt19937 random(seed);
			cv::Mat coarse(6, 8, CV_8UC3);
			for (int y = 0; y < coarse.rows; ++y)
				for (int x = 0; x < coarse.cols; ++x)
					coarse.at<cv::Vec3b>(y, x) = cv::Vec3b(random() % 256, random() % 256, random() % 256);
			cv::Mat photo;
			cv::resize(coarse, photo, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
			for (int i = 0; i < 12; ++i)
				cv::circle(photo, cv::Point(random() % width, random() % height), 20 + random() % (width / 6),
					cv::Scalar(random() % 256, random() % 256, random() % 256), cv::FILLED, cv::LINE_AA);
			cv::GaussianBlur(photo, photo, cv::Size(0, 0), 3.0);
			cv::Mat grain(height, width, CV_8UC3);
			cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(12));
			cv::Mat signedGrain;
			grain.convertTo(signedGrain, CV_16SC3);
			cv::Mat sum;
			photo.convertTo(sum, CV_16SC3);
			sum += signedGrain - cv::Scalar::all(0);
			sum.convertTo(photo, CV_8UC3);
			return photo;
		}

		const char* const kWords[] = {"page", "document", "scanner", "letter", "invoice", "number", "total",
			"account", "address", "meeting", "report", "the", "of", "and", "a", "to", "in", "is", "for", "with",
			"summary", "figure", "table", "section", "reference", "date", "signature", "amount", "reading"};

		void DrawText(cairo_t* cr, int page, double width, double height, double top)
		{
			std::mt19937 random(static_cast<unsigned>(page) * 7919u + 1u);
			cairo_set_source_rgb(cr, 0.05, 0.05, 0.1);
			cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
			cairo_set_font_size(cr, 10.0);
			for (double y = top; y < height - 56.0; y += 13.0)
			{
				std::string line;
				while (line.size() < 88)
					line += std::string(kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))]) + " ";
				cairo_move_to(cr, 56.0, y);
				cairo_show_text(cr, line.c_str());
			}
			cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
			cairo_set_font_size(cr, 9.0);
			const std::string footer = "Page " + std::to_string(page + 1);
			cairo_move_to(cr, width / 2.0 - 16.0, height - 30.0);
			cairo_show_text(cr, footer.c_str());
		}
	}

	bool WriteTextAndPhotoPdf(const std::string& path, int pages)
	{
		const double width = 595.276;
		const double height = 841.89;
		cairo_surface_t* pdf = cairo_pdf_surface_create(path.c_str(), width, height);
		cairo_t* cr = cairo_create(pdf);
		for (int page = 0; page < pages; ++page)
		{
			cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
			cairo_paint(cr);
			double textTop = 72.0;
			if (page % 2 == 1)
			{
				// 1600 x 1200 pixels across the page's width: about 200 dpi.
				const cv::Mat photo = MakePhoto(1600, 1200, static_cast<unsigned>(page));
				std::vector<uchar> jpeg;
				cv::imencode(".jpg", photo, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85});
				cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, photo.cols, photo.rows);
				cairo_surface_flush(image);
				cv::Mat view(photo.rows, photo.cols, CV_8UC4, cairo_image_surface_get_data(image),
					static_cast<size_t>(cairo_image_surface_get_stride(image)));
				cv::cvtColor(photo, view, cv::COLOR_BGR2BGRA);
				cairo_surface_mark_dirty(image);
				// The JPEG goes into the PDF as it is, as a scanned photograph does.
				auto* data = static_cast<unsigned char*>(malloc(jpeg.size()));
				memcpy(data, jpeg.data(), jpeg.size());
				cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, data, jpeg.size(), free, data);
				const double scale = (width - 112.0) / photo.cols;
				cairo_save(cr);
				cairo_translate(cr, 56.0, 56.0);
				cairo_scale(cr, scale, scale);
				cairo_set_source_surface(cr, image, 0, 0);
				cairo_paint(cr);
				cairo_restore(cr);
				cairo_surface_destroy(image);
				textTop = 56.0 + photo.rows * scale + 24.0;
			}
			DrawText(cr, page, width, height, textTop);
			cairo_show_page(cr);
		}
		cairo_destroy(cr);
		cairo_surface_finish(pdf);
		const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
		cairo_surface_destroy(pdf);
		return ok;
	}

	std::vector<Rgb> PageColours(const std::string& pdf)
	{
		std::vector<Rgb> colours;
		const wxString folder = wxFileName::CreateTempFileName("lvpages");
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
				return a.size() != b.size() ? a.size() < b.size() : a < b;
			});
			for (const std::string& name : names)
			{
				cv::Mat picture = cv::imread(name);
				if (picture.empty())
					continue;
				const cv::Vec3b centre = picture.at<cv::Vec3b>(picture.rows / 2, picture.cols / 2);
				colours.push_back(Rgb{centre[2], centre[1], centre[0]});
			}
		}
		wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
		return colours;
	}

	bool Near(const Rgb& a, const Rgb& b, int tolerance)
	{
		return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
			&& std::abs(a.b - b.b) <= tolerance;
	}

	std::string Describe(const std::vector<Rgb>& colours)
	{
		std::ostringstream text;
		for (const Rgb& colour : colours)
			text << colour.r << "," << colour.g << "," << colour.b << "; ";
		return text.str();
	}
}
