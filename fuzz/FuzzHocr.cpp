// The hOCR reader of the OCR panel on an untrusted file (Tesseract writes
// these files, but a user can also open one of any origin).
#include <stdexcept>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"
#include "libScanner/OcrWnd.h"

namespace lumivexfuzz
{
void FuzzHocr(const uint8_t* data, size_t size)
{
    StartLibraries();
    const std::string path = WriteInput("input.hocr", data, size);
    try
    {
        for (Lumivex::Scanner::COcrLine* line :
             Lumivex::Scanner::COcrWnd::ReadHocrFile(wxString::FromUTF8(path.c_str())))
            delete line;
    }
    catch (const std::runtime_error&)
    {
        // A malformed file is reported to the OCR run by this exception.
    }
}
}
