#pragma once
// Colour range, matrix coefficients, rotation and the full report of a
// video file, from the MediaInfo library loaded at run time.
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
    static std::vector<CMetadata> GetMetadata(const wxString& fileName);
    static std::wstring CollapseSpaces(const std::wstring& text);

    // The report text cut into rows (lines end with "\r\n").
    static std::vector<CMetadata> ParseReport(const std::wstring& report);
    // A rotation text read as a decimal integer; 0 when it holds none.
    static int ParseRotation(const wxString& text);
    // Whether the library could be loaded (tries again while it is missing).
    static bool IsAvailable();
    // Whether the file may be given to MediaInfo: a QuickTime or ISO media
    // file whose boxes, or whose sample tables, claim more than the file
    // holds is not (MediaInfo walks such a table for minutes). The queries
    // above give an empty value and no rows for such a file, at once.
    static bool CanQuery(const wxString& fileName);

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
