#pragma once
// Colour range, matrix coefficients, rotation and the full report of a
// video file, from the MediaInfo library, which runs in a helper process
// with a memory and a time limit (platform/mediainfo): no file can stall
// or exhaust the program through it. A file the helper could not read
// within its limits gives empty values and no rows.
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "libPicture/Metadata.h"

class CMediaInfoReader
{
public:
    static wxString GetColorRange(const wxString& fileName);
    static wxString GetColorMatrix(const wxString& fileName);
    static int GetRotation(const wxString& fileName);
    // The colour range and the matrix coefficients, asked together.
    static std::pair<wxString, wxString> GetColorTags(const wxString& fileName);
    static std::vector<CMetadata> GetMetadata(const wxString& fileName);
    static std::wstring CollapseSpaces(const std::wstring& text);

    // The report text cut into rows (lines end with "\r\n").
    static std::vector<CMetadata> ParseReport(const std::wstring& report);
    // A rotation text read as a decimal integer; 0 when it holds none.
    static int ParseRotation(const wxString& text);
    // Whether the helper runs and loads the library (asked anew each time).
    static bool IsAvailable();
    // The helper's address space and time for every query from now on (a
    // gigabyte and ten seconds at start).
    static void SetLimits(int64_t bytes, int seconds);

    // Runs a query on a thread of its own and gives back its future: a
    // slow file never holds the caller, who waits for the answer only when
    // it needs it, and only as long as it chooses. The query must own what
    // it reads (a copy of the file name).
    template <class Query>
    static auto InBackground(Query query) -> std::shared_future<decltype(query())>
    {
        std::packaged_task<decltype(query())()> task(std::move(query));
        std::shared_future<decltype(query())> answer = task.get_future().share();
        std::thread(std::move(task)).detach();
        return answer;
    }
};
