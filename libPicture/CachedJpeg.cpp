/*
 * Keeps decoded JPEGs in a map, with a list of their names ordered from least to most recently
 * used. A load finds or decodes the picture, moves its name to the back of the list and drops the
 * front entry once the list outgrows the configured capacity. The SQL method at the end is
 * separate: it stores a picture's raw pixels as a blob.
 */
#include "libPicture/CachedJpeg.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "libPicture/LibPicture.h"
#include "libUtility/Picture.h"
#include "resources/SqlResource.h"
#include "settings/LumivexConfigParam.h"

using Lumivex::Picture::CLibPicture;

namespace
{
// Lock order: the cache mutex first, then the list mutex.
std::map<wxString, wxImage> pictures;
std::vector<wxString> uses;
std::mutex cacheMutex;
std::mutex listMutex;

int Capacity()
{
    CLumivexConfigParam* config = CConfigParamInit::GetConfigParam();
    return config ? config->GetBufferCache() : 100;
}
}

wxImage LoadCachedJpeg(const wxString& fileName)
{
    const int capacity = Capacity();
    // A capacity of zero or less turns the cache off.
    if (capacity <= 0)
        return CLibPicture::LoadwxImageJpeg(fileName);
    wxImage result;
    size_t used = 0;
    {
        std::lock_guard<std::mutex> cacheLock(cacheMutex);
        auto it = pictures.find(fileName);
        if (it == pictures.end())
        {
            // Decoding under the lock makes other callers wait, but keeps two threads from
            // decoding the same file. A failed decode is stored too, as an invalid image.
            it = pictures.emplace(fileName, CLibPicture::LoadwxImageJpeg(fileName)).first;
            result = it->second;
            std::lock_guard<std::mutex> listLock(listMutex);
            uses.push_back(fileName);
            used = uses.size();
        }
        else
        {
            result = it->second;
            std::lock_guard<std::mutex> listLock(listMutex);
            uses.erase(std::remove(uses.begin(), uses.end(), fileName), uses.end());
            uses.push_back(fileName);
            used = uses.size();
        }
    }
    // With a capacity of 100, the 101st file makes used 101 and the front name goes.
    if (used <= static_cast<size_t>(capacity))
        return result;
    wxString oldest;
    {
        // The list lock ends with this block: taking the cache mutex while holding it would
        // reverse the lock order and could deadlock.
        std::lock_guard<std::mutex> listLock(listMutex);
        if (uses.empty())
            return result;
        oldest = uses.front();
        uses.erase(uses.begin());
    }
    std::lock_guard<std::mutex> cacheLock(cacheMutex);
    pictures.erase(oldest);
    return result;
}

void RemoveCachedJpeg(const wxString& fileName)
{
    std::lock_guard<std::mutex> cacheLock(cacheMutex);
    pictures.erase(fileName);
    std::lock_guard<std::mutex> listLock(listMutex);
    uses.erase(std::remove(uses.begin(), uses.end(), fileName), uses.end());
}

void Lumivex::Sqlite::CSqlResource::InsertBitmap(const wxString& idName, const wxString& mimeType, const wxString& path)
{
    CLibPicture library;
    std::unique_ptr<CPicture> picture(new CPicture());
    // Not the placeholder: a file that gives no picture stores nothing.
    if (library.ReadPicture(path, false, 0, picture.get()))
    {
        cv::Mat matrix = picture->GetMatrix();
        // The blob is read as one run of width * height * 4 bytes, so 100 x 50 pixels take 20000;
        // rows with gaps must be joined first.
        if (!matrix.isContinuous())
            matrix = matrix.clone();
        const int width = picture->GetWidth();
        const int height = picture->GetHeight();
        CSqlValues values{idName, mimeType, width, height, 32};
        ExecuteRequestWithBlob(
            "INSERT INTO BitmapResource (idName, mimeType, width, height, depth, data) VALUES (?, ?, ?, ?, ?, ?)",
            values, matrix.data, width * height * 4);
    }
}
