#pragma once
// Colour range, matrix coefficients, rotation and the full report of a
// video file, from the MediaInfo library loaded at run time.
#include <string>
#include <vector>

#include <wx/string.h>

#include "libPicture/Metadata.h"

class CMediaInfoReader
{
public:
    static wxString GetColorRange(const wxString& fileName);
    static wxString GetColorMatrix(const wxString& fileName);
    static int GetRotation(const wxString& fileName);
    static std::vector<CMetadata> GetMetadata(const wxString& fileName);
    static std::wstring CollapseSpaces(const std::wstring& text);

    // The report text cut into rows (lines end with "\r\n").
    static std::vector<CMetadata> ParseReport(const std::wstring& report);
    // A rotation text read as a decimal integer; 0 when it holds none.
    static int ParseRotation(const wxString& text);
    // Whether the library could be loaded (tries again while it is missing).
    static bool IsAvailable();
};
