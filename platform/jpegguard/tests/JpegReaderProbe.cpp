// Reads each JPEG given through OpenCV, FreeImage and the picture library's
// own reader and prints one line per reader with what it gave (the size and
// a hash of the pixels, or the failure); first a line telling whose
// jpeg_read_header the process's libraries reach. With --pdf, renders the
// first page of a PDF through poppler instead. Built twice, with and
// without the guard of poppler's JPEG source, for JpegSourceGuardTest.
#include "libPicture/LibPicture.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "resources/ResourceLibrary.h"

#include <dlfcn.h>

#include <opencv2/imgcodecs.hpp>
#include <wx/init.h>
// After wxWidgets: FreeImage's header defines names wxWidgets reads.
#include <FreeImage.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
uint64_t Hash(const uint8_t* bytes, size_t size, uint64_t hash = 1469598103934665603ull)
{
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

std::string Describe(const cv::Mat& matrix)
{
    if (matrix.empty())
        return "nothing";
    uint64_t hash = Hash(nullptr, 0);
    for (int row = 0; row < matrix.rows; ++row)
        hash = Hash(matrix.ptr(row), matrix.cols * matrix.elemSize(), hash);
    char text[96];
    snprintf(text, sizeof(text), "%dx%d type %d hash %016llx", matrix.cols, matrix.rows, matrix.type(),
             static_cast<unsigned long long>(hash));
    return text;
}

void MarkHere()
{
}

// "program" when the libraries' calls of jpeg_read_header reach the
// program's own definition, otherwise the file that holds the one they reach.
std::string GuardPlace()
{
    Dl_info reached;
    Dl_info self;
    void* function = dlsym(RTLD_DEFAULT, "jpeg_read_header");
    if (function == nullptr || dladdr(function, &reached) == 0)
        return "none";
    if (dladdr(reinterpret_cast<void*>(&MarkHere), &self) != 0 && self.dli_fbase == reached.dli_fbase)
        return "program";
    const char* name = reached.dli_fname ? strrchr(reached.dli_fname, '/') : nullptr;
    return name ? name + 1 : "unknown";
}

void ReadWithOpenCV(const std::string& name, const std::string& path)
{
    printf("%s opencv: %s\n", name.c_str(), Describe(cv::imread(path, cv::IMREAD_UNCHANGED)).c_str());
}

void ReadWithFreeImage(const std::string& name, const std::string& path)
{
    FIBITMAP* bitmap = FreeImage_Load(FIF_JPEG, path.c_str(), JPEG_DEFAULT);
    if (bitmap == nullptr)
    {
        printf("%s freeimage: nothing\n", name.c_str());
        return;
    }
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const unsigned rowBytes = FreeImage_GetLine(bitmap);
    uint64_t hash = Hash(nullptr, 0);
    for (unsigned row = 0; row < height; ++row)
        hash = Hash(FreeImage_GetScanLine(bitmap, static_cast<int>(row)), rowBytes, hash);
    printf("%s freeimage: %ux%u bpp %u hash %016llx\n", name.c_str(), width, height, FreeImage_GetBPP(bitmap),
           static_cast<unsigned long long>(hash));
    FreeImage_Unload(bitmap);
}

void ReadWithLibrary(const std::string& name, const std::string& path)
{
    for (const bool thumbnail : {false, true})
    {
        Lumivex::Picture::CLibPicture library;
        CPicture picture;
        const bool read = library.ReadPicture(wxString::FromUTF8(path), thumbnail, 0, &picture);
        printf("%s lumivex%s: read %d damaged %d %s\n", name.c_str(), thumbnail ? " thumbnail" : "", read ? 1 : 0,
               library.WasLastReadDamaged() ? 1 : 0, Describe(read ? picture.GetMatrix() : cv::Mat()).c_str());
    }
}
}

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 2;
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    Lumivex::Picture::CLibPicture::InitFreeImage();
    printf("jpeg_read_header: %s\n", GuardPlace().c_str());
    int first = 1;
    const bool pdf = argc > 1 && strcmp(argv[1], "--pdf") == 0;
    if (pdf)
        ++first;
    for (int i = first; i < argc; ++i)
    {
        const std::string path = argv[i];
        const std::string name = path.substr(path.find_last_of('/') + 1);
        if (pdf)
        {
            Lumivex::Picture::CLibPicture library;
            CPicture page;
            const bool read = library.ReadPicture(wxString::FromUTF8(path), false, 0, &page);
            printf("%s page: read %d %s\n", name.c_str(), read ? 1 : 0,
                   Describe(read ? page.GetMatrix() : cv::Mat()).c_str());
            continue;
        }
        ReadWithOpenCV(name, path);
        ReadWithFreeImage(name, path);
        ReadWithLibrary(name, path);
    }
    fflush(stdout);
    Lumivex::Picture::CLibPicture::UninitFreeImage();
    CResourceLibrary::CloseResourceDatabase();
    return 0;
}
