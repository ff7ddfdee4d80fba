#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "libPicture/LibPicture.h"
#include "libPicture/MediaInfoReader.h"
#include "libUtility/FileUtility.h"
#include "resources/ResourceLibrary.h"

namespace lumivexfuzz
{
namespace
{
std::string MakeScratch()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivex-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        perror("mkdtemp");
        abort();
    }
    // Left behind only when the fuzzer stops on a finding.
    static std::string removeAtExit;
    removeAtExit = pattern;
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(removeAtExit, ignored);
    });
    return pattern;
}
}

const std::string& ScratchFolder()
{
    static const std::string folder = MakeScratch();
    return folder;
}

void ClearScratch()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

std::string WriteInput(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = ScratchFolder() + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        perror(path.c_str());
        abort();
    }
    if (size > 0 && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
    return path;
}

void SilenceStandardOutput()
{
    if (std::getenv("LUMIVEX_FUZZ_VERBOSE") != nullptr)
        return;
    // libFuzzer reports on standard error; the libraries' trace lines on
    // standard output would only slow the run down.
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0)
        return;
    fflush(stdout);
    dup2(null, STDOUT_FILENO);
    close(null);
}

// Also run by the fuzzers, which have no gtest, so the tests' wx layer cannot start this.
void StartLibraries()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceStandardOutput();
    if (!wxInitialize())
        abort();
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxLog::EnableLogging(false);
    wxInitAllImageHandlers();
    // One input at a time on one thread: OpenCV's worker pool only costs
    // each input its start-up and hand-over.
    cv::setNumThreads(1);
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    Lumivex::Picture::CLibPicture::InitFreeImage();
    Lumivex::Picture::CLibPicture::InitDe265();
    // libFuzzer stops at a 2 GB allocation (scripts/fuzz.sh), whatever the
    // machine holds: a read may take no more than that here.
    Lumivex::Picture::CLibPicture::SetMemoryBudget(int64_t(2) << 30);
    // MediaInfo's helper ends a slow input sooner than the programs' limit
    // would: a run tries many.
    CMediaInfoReader::SetLimits(int64_t(1) << 30, 3);
    atexit([] {
        Lumivex::Picture::CLibPicture::UninitDe265();
        Lumivex::Picture::CLibPicture::UninitFreeImage();
        CResourceLibrary::CloseResourceDatabase();
        wxUninitialize();
    });
}
}
