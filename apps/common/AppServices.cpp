#include "apps/common/AppServices.h"

#include <clocale>
#include <cstdio>

#include <opencv2/core/ocl.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <sqlite3.h>
#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include "filters/FilterRegistry.h"
#include "libFiltre/OpenCLFilter.h"
#include "libOpenGL/OpenCLContext.h"
#include "libPicture/LibPicture.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Trace.h"
#include "libUtility/XrcFolder.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"

namespace Lumivex::App
{
void InitDatabaseAndLocale()
{
    if (sqlite3_config(SQLITE_CONFIG_SERIALIZED) == SQLITE_OK)
        LUMIVEX_TRACE("SQLite in serialized mode\n");
    // The process locale comes from the environment; numbers are always
    // read and written with a '.' (settings files, FFmpeg option texts).
    const char* name = std::setlocale(LC_ALL, "");
    LUMIVEX_TRACE("Locale name = %s\n", name != nullptr ? name : "");
    if (std::setlocale(LC_NUMERIC, "en_US.UTF-8") == nullptr)
        std::setlocale(LC_NUMERIC, "C");
    std::fflush(stdout);
    sqlite3_initialize();
}

void InitPictureServices()
{
    wxInitAllImageHandlers();
    Lumivex::Picture::CLibPicture::InitFreeImage();
}

void InitFolders()
{
    GetResourcesFolder();
    GetDocumentFolder();
    Lumivex::Picture::CLibPicture::InitDe265();
}

CLumivexConfigParam* CreateSettings(bool& firstRun)
{
    firstRun = !CConfigParamInit::ConfigFileExists();
    auto* settings = new CLumivexConfigParam;
    CConfigParamInit::Initialize(settings);
    return settings;
}

void InitResourcesAndFilters(CLumivexConfigParam* settings, bool firstRun)
{
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    wxXmlResource::Get()->InitAllHandlers();
    CFilterRegistry::Init();
    // On a first run OpenCL is on only where a GPU offers it: on a CPU
    // device the effects run slower than on the CPU engine. Asking starts
    // the OpenCL runtime, so it is asked when the setting is first read (an
    // effect, a picture drawn), not at start.
    if (firstRun)
        settings->DecideOpenCLSupportWhenRead([] {
            if (!CFilterRegistry::InitOpenCLFlag() || !Lumivex::OpenCL::HasOpenCLGpuDevice())
                return 0;
            return MakeOpenCLContext() ? 1 : 0;
        });
    else if (settings->GetOpenCLSupport() && !settings->GetOpenCLOpenGLInteropSupport())
        ProbeOpenCL(settings);
}

bool MakeOpenCLContext()
{
    if (!cv::ocl::haveOpenCL())
    {
        // Not an error: every effect also runs on the CPU.
        LUMIVEX_TRACE("OpenCL is not available\n");
    }
    else
    {
        cv::ocl::Context context;
        // A machine without a GPU device is no error: OpenCV's complaint
        // about it is silenced, and the CPU is asked next.
        const auto logLevel = cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
        bool made = context.create(cv::ocl::Device::TYPE_GPU);
        cv::utils::logging::setLogLevel(logLevel);
        OpenGL::SetOpenCLContextMade(false);
        if (!made)
            made = context.create(cv::ocl::Device::TYPE_CPU);
        OpenGL::SetOpenCLContextMade(made);
        LUMIVEX_TRACE("%d OpenCL devices are detected.\n", made ? static_cast<int>(context.ndevices()) : 0);
        for (size_t i = 0; made && i < context.ndevices(); ++i)
        {
            const cv::ocl::Device& device = context.device(i);
            LUMIVEX_TRACE("name: %s\n", device.name().c_str());
            LUMIVEX_TRACE("OpenCL_C_Version: %s\n", device.OpenCL_C_Version().c_str());
        }
    }
    std::fflush(stdout);
    return OpenGL::IsOpenCLContextMade();
}

void ProbeOpenCL(CLumivexConfigParam* settings)
{
    if (!MakeOpenCLContext())
        settings->SetOpenCLSupport(0);
}

bool LoadDialogLayouts(int language)
{
    return LoadXrcFolder(JoinPath(JoinPath(GetResourcesFolder(), wxString::Format("%d", language)), "msw"));
}

void ReleasePictureServices()
{
    Lumivex::Picture::CLibPicture::UninitDe265();
    Lumivex::Picture::CLibPicture::UninitFreeImage();
}
}
