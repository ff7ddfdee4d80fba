#include "libPicture/MediaInfoReader.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <mutex>

#include "libPicture/IsoBoxes.h"
#include "libUtility/utility.h"

namespace
{
// The wide-character entry points of MediaInfo's C interface.
using NewFn = void* (*)();
using DeleteFn = void (*)(void*);
using OpenFn = size_t (*)(void*, const wchar_t*);
using CloseFn = void (*)(void*);
using GetFn = const wchar_t* (*)(void*, int, size_t, const wchar_t*, int, int);
using InformFn = const wchar_t* (*)(void*, size_t);
using OptionFn = const wchar_t* (*)(void*, const wchar_t*, const wchar_t*);

const char* const kLibraryName = "libmediainfo.so.0";
const wchar_t* const kMissing = L"Unable to load MediaInfo.dll";
constexpr int kStreamVideo = 1;
constexpr int kInfoText = 1;
constexpr int kInfoName = 0;

struct MediaInfoLibrary
{
    void* module = nullptr;
    NewFn create = nullptr;
    DeleteFn destroy = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    GetFn get = nullptr;
    InformFn inform = nullptr;
    OptionFn option = nullptr;
    int loads = 0;
};

MediaInfoLibrary library;
std::mutex libraryMutex;

template <class T>
bool Resolve(void* module, const char* name, T& target)
{
    target = reinterpret_cast<T>(dlsym(module, name));
    return target != nullptr;
}

// Loaded once for the process; tried again at each query while missing.
const MediaInfoLibrary* LoadLibrary()
{
    std::lock_guard<std::mutex> lock(libraryMutex);
    if (library.module)
        return &library;
    void* module = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return nullptr;
    MediaInfoLibrary loaded;
    loaded.module = module;
    const bool complete =
        Resolve(module, "MediaInfo_New", loaded.create) && Resolve(module, "MediaInfo_Delete", loaded.destroy) &&
        Resolve(module, "MediaInfo_Open", loaded.open) && Resolve(module, "MediaInfo_Close", loaded.close) &&
        Resolve(module, "MediaInfo_Get", loaded.get) && Resolve(module, "MediaInfo_Inform", loaded.inform) &&
        Resolve(module, "MediaInfo_Option", loaded.option);
    if (!complete)
    {
        dlclose(module);
        return nullptr;
    }
    loaded.loads = library.loads + 1;
    library = loaded;
    return &library;
}

std::wstring Copy(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

wxString GetVideoValue(const wxString& fileName, const wchar_t* parameter)
{
    const MediaInfoLibrary* lib = LoadLibrary();
    if (!lib)
        return wxString(kMissing);
    if (!CMediaInfoReader::CanQuery(fileName))
        return wxString();
    void* handle = lib->create();
    if (!handle)
        return wxString();
    const std::wstring name = ConvertToStdWstring(fileName);
    lib->open(handle, name.c_str());
    const std::wstring value = Copy(lib->get(handle, kStreamVideo, 0, parameter, kInfoText, kInfoName));
    lib->close(handle);
    wxString result(value);
    lib->destroy(handle);
    return result;
}

bool IsTrailingSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}
}

bool CMediaInfoReader::CanQuery(const wxString& fileName)
{
    Lumivex::Picture::Iso::FileBoxSource boxes(ConvertToUTF8(fileName));
    if (!Lumivex::Picture::Iso::LooksLikeIsoMedia(boxes))
        return true;
    Lumivex::Picture::Iso::Rules rules;
    rules.tables = true;
    rules.sizeZeroToEnd = true;
    if (Lumivex::Picture::Iso::BoxesFit(boxes, rules))
        return true;
    fprintf(stderr, "MediaInfo: %s: its boxes do not add up; not read\n",
            static_cast<const char*>(fileName.utf8_str()));
    return false;
}

bool CMediaInfoReader::IsAvailable()
{
    return LoadLibrary() != nullptr;
}

wxString CMediaInfoReader::GetColorRange(const wxString& fileName)
{
    return GetVideoValue(fileName, L"colour_range");
}

wxString CMediaInfoReader::GetColorMatrix(const wxString& fileName)
{
    return GetVideoValue(fileName, L"matrix_coefficients");
}

int CMediaInfoReader::GetRotation(const wxString& fileName)
{
    return ParseRotation(GetVideoValue(fileName, L"Rotation"));
}

int CMediaInfoReader::ParseRotation(const wxString& text)
{
    if (text.empty())
        return 0;
    const std::string narrow = ConvertToUTF8(text);
    errno = 0;
    char* end = nullptr;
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
            section = line;
            continue;
        }
        std::wstring key = line.substr(0, colon);
        while (!key.empty() && IsTrailingSpace(key.back()))
            key.pop_back();
        CMetadata row;
        row.key = wxString(section + L"." + key);
        row.value = colon + 2 <= line.size() ? wxString(line.substr(colon + 2)) : wxString();
        rows.push_back(row);
    }
    return rows;
}

std::vector<CMetadata> CMediaInfoReader::GetMetadata(const wxString& fileName)
{
    const MediaInfoLibrary* lib = LoadLibrary();
    if (!lib)
        return ParseReport(kMissing);
    if (!CanQuery(fileName))
        return {};
    void* handle = lib->create();
    if (!handle)
        return {};
    lib->option(handle, L"Info_Version", L"0.7.13;MediaInfoDLL_Example_MSVC;0.7.13");
    // Lines of the report end as the parser expects on every platform.
    lib->option(handle, L"LineSeparator", L"\r\n");
    const std::wstring name = ConvertToStdWstring(fileName);
    lib->open(handle, name.c_str());
    const std::wstring report = Copy(lib->inform(handle, 0));
    lib->close(handle);
    lib->destroy(handle);
    return ParseReport(report);
}

std::wstring CMediaInfoReader::CollapseSpaces(const std::wstring& text)
{
    std::wstring result;
    bool pendingSpace = false;
    for (wchar_t c : text)
    {
        if (c == L' ')
        {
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
