#include "settings/MainParam.h"

#include <wx/stdpaths.h>

namespace Lumivex
{
namespace Viewer
{
CMainParam* CMainParamInit::mainParam = nullptr;

CMainParam::CMainParam() = default;

CMainParam::~CMainParam() = default;

void CMainParam::GetDiaporamaParameter(bool& isFullscreen, int& transition, int& delay, bool& isForward) const
{
    isFullscreen = fullscreen;
    transition = effect;
    delay = delai;
    isForward = forward;
}

void CMainParam::SetDiaporamaParameter(const bool& isFullscreen, const int& transition, const int& delay,
                                       const bool& isForward)
{
    fullscreen = isFullscreen;
    effect = transition;
    delai = delay;
    forward = isForward;
}

void CMainParam::ReadParameters()
{
    rapidxml::xml_node<>* root = GetRootNode();
    if (root == nullptr)
        return;

    if (rapidxml::xml_node<>* section = FindChild(root, "Diaporama"))
    {
        ReadBool(section, "Fullscreen", fullscreen);
        ReadInt(section, "Effect", effect);
        ReadInt(section, "Delai", delai);
        ReadBool(section, "Forward", forward);
    }
    if (rapidxml::xml_node<>* section = FindChild(root, "Window"))
    {
        ReadBool(section, "Thumbnail", showThumbnail);
        ReadBool(section, "VideoThumbnail", showVideoThumbnail);
        ReadBool(section, "Infos", showInfos);
        ReadInt(section, "Position", position);
        ReadString(section, "LastFolder", lastFolder);
        ReadInt(section, "PositionCriteriaPreview", positionCriteriaPreview);
        ReadInt(section, "PositionPreviewFace", positionPreviewFace);
        ReadBool(section, "Filter", showFilter);
        ReadBool(section, "Folder", showFolder);
        ReadBool(section, "Face", showFace);
        ReadString(section, "LastRequest", lastRequest);
        ReadInt(section, "PositionPreviewThumbnail", positionPreviewThumbnail);
        ReadBool(section, "ThumbnailBottom", showThumbnailBottom);
        ReadInt(section, "PositionCriteriaFolder", positionCriteriaFolder);
        ReadInt(section, "FacePertinence", facePertinence);
        ReadInt(section, "windowMode", windowMode);
        ReadInt(section, "windowVisible", windowVisible);
        ReadString(section, "LastFilepath", lastFilepath);
        ReadString(section, "VideoEditorPath", videoEditorPath);
        ReadString(section, "ImageEditorPath", imageEditorPath);
        ReadInt(section, "SlideFacePos", slideFacePos);
        ReadInt(section, "SlideFolderPos", slideFolderPos);
        ReadInt(section, "typeAffichage", typeAffichage);
        ReadRect(FindChild(section, "leftPosPanel"), "window", leftPosPanel);
        ReadRect(FindChild(section, "rightPosPanel"), "window", rightPosPanel);
    }
    ReadRect(FindChild(root, "Position"), "window", mainWindowRect);
    if (rapidxml::xml_node<>* section = FindChild(root, "Criteria"))
    {
        ReadString(section, "Value", criteriaValue);
        ReadString(section, "TriangleValue", triangleValue);
    }
}

void CMainParam::WriteParameters()
{
    rapidxml::xml_node<>* root = BeginDocument();

    rapidxml::xml_node<>* section = AddSection(root, "Diaporama");
    AddBool(section, "Fullscreen", fullscreen);
    AddInt(section, "Effect", effect);
    AddInt(section, "Delai", delai);
    AddBool(section, "Forward", forward);

    section = AddSection(root, "Window");
    AddBool(section, "Thumbnail", showThumbnail);
    AddBool(section, "VideoThumbnail", showVideoThumbnail);
    AddBool(section, "Infos", showInfos);
    AddInt(section, "Position", position);
    AddString(section, "LastFolder", lastFolder);
    AddInt(section, "PositionCriteriaPreview", positionCriteriaPreview);
    AddInt(section, "PositionPreviewFace", positionPreviewFace);
    AddBool(section, "Filter", showFilter);
    AddBool(section, "Folder", showFolder);
    AddBool(section, "Face", showFace);
    AddString(section, "LastRequest", lastRequest);
    AddInt(section, "PositionPreviewThumbnail", positionPreviewThumbnail);
    AddBool(section, "ThumbnailBottom", showThumbnailBottom);
    AddInt(section, "PositionCriteriaFolder", positionCriteriaFolder);
    AddInt(section, "FacePertinence", facePertinence);
    AddInt(section, "windowMode", windowMode);
    AddInt(section, "windowVisible", windowVisible);
    AddString(section, "LastFilepath", lastFilepath);
    AddString(section, "VideoEditorPath", videoEditorPath);
    AddString(section, "ImageEditorPath", imageEditorPath);
    AddInt(section, "SlideFacePos", slideFacePos);
    AddInt(section, "SlideFolderPos", slideFolderPos);
    AddInt(section, "typeAffichage", typeAffichage);
    rapidxml::xml_node<>* panel = CreateXmlNode("leftPosPanel", wxString());
    AddRect(panel, "window", leftPosPanel);
    section->append_node(panel);
    panel = CreateXmlNode("rightPosPanel", wxString());
    AddRect(panel, "window", rightPosPanel);
    section->append_node(panel);

    section = AddSection(root, "Position");
    AddRect(section, "window", mainWindowRect);

    section = AddSection(root, "Criteria");
    AddString(section, "Value", criteriaValue);
    AddString(section, "TriangleValue", triangleValue);

    WriteDocumentToFile();
}

wxString CMainParamInit::GetConfigFilePath()
{
    return wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex/Lumivex.viewer.config";
}

void CMainParamInit::Initialize(CMainParam* settings)
{
    if (mainParam != nullptr || settings == nullptr)
        return;
    mainParam = settings;
    mainParam->OpenConfigFile(GetConfigFilePath());
}

CMainParam* CMainParamInit::GetMainParam()
{
    return mainParam;
}
}
}
