#pragma once
// PDF documents like those a user opens, written with cairo.
#include <string>

namespace DocumentFixture
{
// A4 pages like those of a long document: text pages (a column of words in
// a real font) and, every second page, a photograph of the page's width (a
// JPEG of smooth shapes and grain, a different one each time, embedded as
// it is). The content follows from the page number.
bool WriteTextAndPhotoPdf(const std::string& path, int pages);
// A4 pages as a scanner makes them: each page one JPEG (a 150-dpi scan of
// a letter, a different one each time) covering the whole page.
bool WriteScannedPdf(const std::string& path, int pages);
// A4 pages that each show the same 16-megapixel photograph (one image in
// the file, so the file stays small): every page takes a while to render.
bool WriteSlowPdf(const std::string& path, int pages);
}
