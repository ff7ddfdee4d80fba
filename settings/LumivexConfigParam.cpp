#include "settings/LumivexConfigParam.h"

#include <wx/filefn.h>
#include <wx/stdpaths.h>

CLumivexConfigParam* CConfigParamInit::configParam = nullptr;

CLumivexConfigParam::CLumivexConfigParam()
    : url("http://ip-api.com"), hardwareDecoder("none"), hardwareEncoder("none")
{
}

CLumivexConfigParam::~CLumivexConfigParam() = default;

void CLumivexConfigParam::ReadParameters()
{
    rapidxml::xml_node<>* root = GetRootNode();
    if (root == nullptr)
        return;

    if (rapidxml::xml_node<>* section = FindChild(root, "ImageLibrary"))
    {
        ReadInt(section, "NumLibrary", numLibraryPicture);
        ReadInt(section, "OpenCLNumIndex", openCLNumIndex);
        ReadString(section, "OpenCLPlatformName", openCLPlatformName);
        ReadInt(section, "LoadFromBinaries", loadFromBinaries);
        ReadInt(section, "NumInterpolation", numInterpolation);
        ReadInt(section, "OpenCLSupport", openCLSupport);
        ReadInt(section, "openCLOpenGLInteropSupport", openCLOpenGLInteropSupport);
        ReadInt(section, "detectOrientation", detectOrientation);
        ReadInt(section, "autoContrast", autoContrast);
        ReadInt(section, "openCLFaceSupport", openCLFaceSupport);
        ReadInt(section, "useSuperResolution", useSuperResolution);
        ReadInt(section, "numSuperResolution", numSuperResolution);
    }
    if (rapidxml::xml_node<>* section = FindChild(root, "VideoLibrary"))
    {
        ReadInt(section, "NumLibrary", numLibraryVideo);
        ReadString(section, "HardwareDecoder", hardwareDecoder);
        ReadString(section, "HardwareEncoder", hardwareEncoder);
        ReadInt(section, "SoundVolume", soundVolume);
    }
    if (rapidxml::xml_node<>* section = FindChild(root, "EffectLibrary"))
    {
        ReadInt(section, "NumLibrary", numLibraryEffect);
        ReadInt(section, "NumEffect", numEffect);
        ReadInt(section, "NbProcessThumbnail", nbProcessThumbnail);
        ReadInt(section, "NbProcessExif", nbProcessExif);
        ReadInt(section, "NbProcessFace", nbProcessFace);
        ReadInt(section, "GpsFileByMinute", gpsFileByMinute);
        ReadInt(section, "videoFaceDetection", videoFaceDetection);
        ReadInt(section, "FaceDetection", faceDetection);
        ReadInt(section, "FastFaceDetection", fastFaceDetection);
    }
    if (rapidxml::xml_node<>* section = FindChild(root, "Database"))
    {
        ReadInt(section, "InMemory", inMemory);
        ReadInt(section, "Language", language);
    }
    if (rapidxml::xml_node<>* section = FindChild(root, "Diaporama"))
    {
        ReadInt(section, "Time", diaporamaTime);
        ReadInt(section, "Effect", diaporamaEffect);
        ReadInt(section, "Fullscreen", diaporamaFullscreen);
        ReadString(section, "MusicDiaporama", musicDiaporama);
    }
    if (rapidxml::xml_node<>* section = FindChild(root, "Geolocalisation"))
        ReadString(section, "Url", url);
    if (rapidxml::xml_node<>* section = FindChild(root, "Thumbnail"))
    {
        ReadInt(section, "Quality", thumbnailQuality);
        ReadInt(section, "IconeCache", iconeCache);
        ReadInt(section, "FacePictureSize", facePictureSize);
        ReadInt(section, "BufferCache", bufferCache);
    }
    if (rapidxml::xml_node<>* section = FindChild(root, "Icon"))
        ReadFloat(section, "Ratio", ratio);
    if (rapidxml::xml_node<>* section = FindChild(root, "Window"))
        ReadInt(section, "Mode", windowMode);
}

void CLumivexConfigParam::WriteParameters()
{
    rapidxml::xml_node<>* root = BeginDocument();

    rapidxml::xml_node<>* section = AddSection(root, "ImageLibrary");
    AddInt(section, "NumLibrary", numLibraryPicture);
    AddInt(section, "OpenCLNumIndex", openCLNumIndex);
    AddString(section, "OpenCLPlatformName", openCLPlatformName);
    AddInt(section, "LoadFromBinaries", loadFromBinaries);
    AddInt(section, "NumInterpolation", numInterpolation);
    AddInt(section, "OpenCLSupport", openCLSupport);
    AddInt(section, "openCLOpenGLInteropSupport", openCLOpenGLInteropSupport);
    AddInt(section, "detectOrientation", detectOrientation);
    AddInt(section, "autoContrast", autoContrast);
    AddInt(section, "openCLFaceSupport", openCLFaceSupport);
    AddInt(section, "useSuperResolution", useSuperResolution);
    AddInt(section, "numSuperResolution", numSuperResolution);

    section = AddSection(root, "VideoLibrary");
    AddInt(section, "NumLibrary", numLibraryVideo);
    AddString(section, "HardwareDecoder", hardwareDecoder);
    AddString(section, "HardwareEncoder", hardwareEncoder);
    AddInt(section, "SoundVolume", soundVolume);

    section = AddSection(root, "EffectLibrary");
    AddInt(section, "NumLibrary", numLibraryEffect);
    AddInt(section, "NumEffect", numEffect);
    AddInt(section, "NbProcessThumbnail", nbProcessThumbnail);
    AddInt(section, "NbProcessExif", nbProcessExif);
    AddInt(section, "NbProcessFace", nbProcessFace);
    AddInt(section, "GpsFileByMinute", gpsFileByMinute);
    AddInt(section, "videoFaceDetection", videoFaceDetection);
    AddInt(section, "FaceDetection", faceDetection);
    AddInt(section, "FastFaceDetection", fastFaceDetection);

    section = AddSection(root, "Database");
    AddInt(section, "InMemory", inMemory);
    AddInt(section, "Language", language);

    section = AddSection(root, "Diaporama");
    AddInt(section, "Time", diaporamaTime);
    AddInt(section, "Effect", diaporamaEffect);
    AddInt(section, "Fullscreen", diaporamaFullscreen);
    AddString(section, "MusicDiaporama", musicDiaporama);

    section = AddSection(root, "Geolocalisation");
    AddString(section, "Url", url);

    section = AddSection(root, "Thumbnail");
    AddInt(section, "Quality", thumbnailQuality);
    AddInt(section, "IconeCache", iconeCache);
    AddInt(section, "FacePictureSize", facePictureSize);
    AddInt(section, "BufferCache", bufferCache);

    section = AddSection(root, "Icon");
    AddFloat(section, "Ratio", ratio);

    section = AddSection(root, "Window");
    AddInt(section, "Mode", windowMode);

    WriteDocumentToFile();
}

wxString CConfigParamInit::GetConfigFilePath()
{
    return wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex/Lumivex.config";
}

void CConfigParamInit::Initialize(CLumivexConfigParam* settings)
{
    if (configParam != nullptr || settings == nullptr)
        return;
    configParam = settings;
    configParam->OpenConfigFile(GetConfigFilePath());
}

bool CConfigParamInit::ConfigFileExists()
{
    return wxFileExists(GetConfigFilePath());
}

CLumivexConfigParam* CConfigParamInit::GetConfigParam()
{
    return configParam;
}
