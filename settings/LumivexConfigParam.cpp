/*
 * Keeps the general settings in one object and stores them through a single table of sections that
 * serves both reading and writing. The OpenCL setting can be left open: a stored function is run
 * by the first GetOpenCLSupport, and its result becomes the value. One mutex, deciding, covers the
 * whole run of that function, while lock guards only the function and the value. CConfigParamInit
 * publishes one object for the process and loads the file into it.
 */
#include "settings/LumivexConfigParam.h"

#include <wx/filefn.h>
#include <wx/stdpaths.h>

// Not owned: nothing here deletes the object, so it must live as long as anyone uses the pointer.
CLumivexConfigParam* CConfigParamInit::configParam = nullptr;

// These texts stay in force until the file holds a value for their keys.
CLumivexConfigParam::CLumivexConfigParam() : url("http://ip-api.com"), hardwareDecoder("none"), hardwareEncoder("none")
{
}

CLumivexConfigParam::~CLumivexConfigParam() = default;

// Key names are matched with case and need to be unique only within their section: "NumLibrary"
// occurs in three, each time with another field.
std::vector<CConfigParam::Section> CLumivexConfigParam::Sections()
{
    return {
        {"ImageLibrary",
         {{"NumLibrary", &numLibraryPicture},
          {"OpenCLNumIndex", &openCLNumIndex},
          {"OpenCLPlatformName", &openCLPlatformName},
          {"LoadFromBinaries", &loadFromBinaries},
          {"NumInterpolation", &numInterpolation},
          {"OpenCLSupport", &openCLSupport},
          {"openCLOpenGLInteropSupport", &openCLOpenGLInteropSupport},
          {"detectOrientation", &detectOrientation},
          {"autoContrast", &autoContrast},
          {"openCLFaceSupport", &openCLFaceSupport},
          {"useSuperResolution", &useSuperResolution},
          {"numSuperResolution", &numSuperResolution}}},
        {"VideoLibrary",
         {{"NumLibrary", &numLibraryVideo},
          {"HardwareDecoder", &hardwareDecoder},
          {"HardwareEncoder", &hardwareEncoder},
          {"SoundVolume", &soundVolume}}},
        {"EffectLibrary",
         {{"NumLibrary", &numLibraryEffect},
          {"NumEffect", &numEffect},
          {"NbProcessThumbnail", &nbProcessThumbnail},
          {"NbProcessExif", &nbProcessExif},
          {"NbProcessFace", &nbProcessFace},
          {"GpsFileByMinute", &gpsFileByMinute},
          {"videoFaceDetection", &videoFaceDetection},
          {"FaceDetection", &faceDetection},
          {"FastFaceDetection", &fastFaceDetection}}},
        {"Database", {{"InMemory", &inMemory}, {"Language", &language}}},
        {"Diaporama",
         {{"Time", &diaporamaTime},
          {"Effect", &diaporamaEffect},
          {"Fullscreen", &diaporamaFullscreen},
          {"MusicDiaporama", &musicDiaporama}}},
        {"Geolocalisation", {{"Url", &url}}},
        {"Thumbnail",
         {{"Quality", &thumbnailQuality},
          {"IconeCache", &iconeCache},
          {"FacePictureSize", &facePictureSize},
          {"BufferCache", &bufferCache}}},
        {"Icon", {{"Ratio", &ratio}}},
        {"Window", {{"Mode", &windowMode}}},
    };
}

void CLumivexConfigParam::ReadParameters()
{
    ReadSections(GetRootNode(), Sections());
}

// The function runs on the thread that asks first. It must not call this method or
// GetOpenCLSupportIfDecided on the same object, as deciding is held meanwhile and is not
// recursive.
bool CLumivexConfigParam::GetOpenCLSupport() const
{
    // A reader on another thread waits for a decision under way.
    std::lock_guard<std::mutex> deciding(openCLDecision->deciding);
    std::function<int()> decide;
    {
        std::lock_guard<std::mutex> guard(openCLDecision->lock);
        // Swapping with an empty function takes the decision out, so it runs once; an empty result
        // means that none is pending and the stored value holds.
        decide.swap(openCLDecision->decide);
        if (!decide)
            return openCLSupport != 0;
    }
    // Outside the value's lock: the decision may set other settings.
    const int decided = decide();
    std::lock_guard<std::mutex> guard(openCLDecision->lock);
    // The value is filled in late behind a const getter, which is valid as long as the object
    // itself was not created const.
    const_cast<CLumivexConfigParam*>(this)->openCLSupport = decided;
    return decided != 0;
}

bool CLumivexConfigParam::GetOpenCLSupportIfDecided() const
{
    // Waits for a decision under way but never starts one. The function is already swapped out
    // while it runs, so without this lock the old value would pass as decided. The order, deciding
    // before lock, is the same as in GetOpenCLSupport.
    std::lock_guard<std::mutex> deciding(openCLDecision->deciding);
    std::lock_guard<std::mutex> guard(openCLDecision->lock);
    return !openCLDecision->decide && openCLSupport != 0;
}

void CLumivexConfigParam::SetOpenCLSupport(const int& value)
{
    std::lock_guard<std::mutex> guard(openCLDecision->lock);
    // An explicit value cancels a pending decision, which would otherwise replace it at the next
    // read.
    openCLDecision->decide = nullptr;
    openCLSupport = value;
}

void CLumivexConfigParam::DecideOpenCLSupportWhenRead(std::function<int()> decide)
{
    std::lock_guard<std::mutex> guard(openCLDecision->lock);
    openCLDecision->decide = std::move(decide);
}

void CLumivexConfigParam::WriteParameters()
{
    // Called for its effect: it settles a pending decision first, so that the file receives the
    // decided value and any other setting the decision changes.
    GetOpenCLSupport();
    AddSections(BeginDocument(), Sections());
    WriteDocumentToFile();
}

wxString CConfigParamInit::GetConfigFilePath()
{
    return wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex/Lumivex.config";
}

void CConfigParamInit::Initialize(CLumivexConfigParam* settings)
{
    // Only the first object that is not null is taken; later calls neither replace it nor read the
    // file again.
    if (configParam != nullptr || settings == nullptr)
        return;
    configParam = settings;
    configParam->OpenConfigFile(GetConfigFilePath());
}

bool CConfigParamInit::ConfigFileExists()
{
    return wxFileExists(GetConfigFilePath());
}

// Null until Initialize has been given an object.
CLumivexConfigParam* CConfigParamInit::GetConfigParam()
{
    return configParam;
}
