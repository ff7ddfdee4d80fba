/*
 * Asks the MediaInfo helper for single values or a full report on a video file and turns its UTF-8
 * answers into wide text, integers or rows. Every single-value getter ends in GetVideoValues, so
 * the failures of those queries are handled in one place, while the report text is cut up by
 * ParseReport. A query that fails for another reason than a missing library writes its reason to
 * stderr and gives empty data. No state is kept here: SetLimits hands its values to the platform
 * layer.
 */
#include "libPicture/MediaInfoReader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "libUtility/utility.h"
#include "platform/mediainfo/MediaInfoProcess.h"

namespace
{
namespace MediaInfo = Lumivex::Platform::MediaInfo;

const wchar_t* const kMissing = L"Unable to load MediaInfo.dll";

void SayWhyNotRead(const wxString& fileName, const MediaInfo::Answer& answer)
{
    fprintf(stderr, "MediaInfo: %s: %s; not read\n", static_cast<const char*>(fileName.utf8_str()), answer.why.c_str());
}

// On both failure paths the result still has one entry per parameter, because GetColorTags and
// GetVideoValue index it without a check.
std::vector<wxString> GetVideoValues(const wxString& fileName, const std::vector<std::string>& parameters)
{
    const MediaInfo::Answer answer = MediaInfo::VideoValues(ConvertToUTF8(fileName), parameters);
    if (answer.outcome == MediaInfo::Answer::Outcome::Missing)
        return std::vector<wxString>(parameters.size(), wxString(kMissing));
    if (answer.outcome != MediaInfo::Answer::Outcome::Answered)
    {
        SayWhyNotRead(fileName, answer);
        return std::vector<wxString>(parameters.size());
    }
    std::vector<wxString> values;
    for (const std::string& value : answer.values)
        values.push_back(wxString::FromUTF8(value.c_str()));
    return values;
}

wxString GetVideoValue(const wxString& fileName, const char* parameter)
{
    return GetVideoValues(fileName, {parameter}).front();
}

bool IsTrailingSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}
}

bool CMediaInfoReader::IsAvailable()
{
    return MediaInfo::Available();
}

void CMediaInfoReader::SetLimits(int64_t bytes, int seconds)
{
    MediaInfo::Limits limits;
    limits.bytes = bytes;
    limits.seconds = seconds;
    MediaInfo::SetLimits(limits);
}

std::pair<wxString, wxString> CMediaInfoReader::GetColorTags(const wxString& fileName)
{
    const std::vector<wxString> values = GetVideoValues(fileName, {"colour_range", "matrix_coefficients"});
    return {values[0], values[1]};
}

wxString CMediaInfoReader::GetColorRange(const wxString& fileName)
{
    return GetVideoValue(fileName, "colour_range");
}

wxString CMediaInfoReader::GetColorMatrix(const wxString& fileName)
{
    return GetVideoValue(fileName, "matrix_coefficients");
}

int CMediaInfoReader::GetRotation(const wxString& fileName)
{
    // The missing-library message begins with a letter, so it parses as 0, just like an empty
    // answer.
    return ParseRotation(GetVideoValue(fileName, "Rotation"));
}

int CMediaInfoReader::ParseRotation(const wxString& text)
{
    if (text.empty())
        return 0;
    const std::string narrow = ConvertToUTF8(text);
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    // Parsing stops at the first character that is no digit: "90.000" gives 90 and "-90" gives
    // -90.
    const long value = std::strtol(narrow.c_str(), &end, 10);
    // No digits, or a number beyond int: no rotation we can use.
    if (end == narrow.c_str() || errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

std::vector<CMetadata> CMediaInfoReader::ParseReport(const std::wstring& report)
{
    std::vector<CMetadata> rows;
    std::wstring section;
    size_t start = 0;
    for (;;)
    {
        // Only text closed by "\r\n" counts as a line; what follows the last one makes no row.
        const size_t end = report.find(L"\r\n", start);
        if (end == std::wstring::npos)
            break;
        const std::wstring line = report.substr(start, end - start);
        start = end + 2;
        if (line.empty())
            continue;
        const size_t colon = line.find(L':');
        if (colon == std::wstring::npos)
        {
            // A line without a colon names the section of the rows after it, up to the next such
            // line.
            section = line;
            continue;
        }
        // Cutting at the first colon leaves later ones in the value: under section "Video",
        // "Duration   : 00:01:02" gives key "Video.Duration" and value "00:01:02".
        std::wstring key = line.substr(0, colon);
        while (!key.empty() && IsTrailingSpace(key.back()))
            key.pop_back();
        CMetadata row;
        row.key = wxString(section + L"." + key);
        // The value starts after the colon and one space. For "Title :" the colon is at 6 and the
        // size is 7, so substr(8) would throw; the check gives an empty value instead.
        row.value = colon + 2 <= line.size() ? wxString(line.substr(colon + 2)) : wxString();
        rows.push_back(row);
    }
    return rows;
}

std::vector<CMetadata> CMediaInfoReader::GetMetadata(const wxString& fileName)
{
    const MediaInfo::Answer answer = MediaInfo::Report(ConvertToUTF8(fileName));
    if (answer.outcome == MediaInfo::Answer::Outcome::Missing)
        return ParseReport(kMissing);
    if (answer.outcome != MediaInfo::Answer::Outcome::Answered)
    {
        SayWhyNotRead(fileName, answer);
        return {};
    }
    return ParseReport(wxString::FromUTF8(answer.report.c_str()).ToStdWstring());
}

std::wstring CMediaInfoReader::CollapseSpaces(const std::wstring& text)
{
    std::wstring result;
    bool pendingSpace = false;
    for (wchar_t c : text)
    {
        if (c == L' ')
        {
            // A space is only noted here and written before the next other character, so leading
            // and trailing spaces vanish: "  a  b " gives "a b". Tabs and line breaks pass
            // unchanged.
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace)
            result.push_back(L' ');
        pendingSpace = false;
        result.push_back(c);
    }
    return result;
}
