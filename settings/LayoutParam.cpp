#include "settings/LayoutParam.h"

#include <wx/stdpaths.h>

namespace Lumivex
{
wxString GetLayoutConfigFilePath()
{
    return wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex/Lumivex.viewer.config";
}

CLayoutParam::CLayoutParam() = default;

CLayoutParam::~CLayoutParam() = default;

void CLayoutParam::GetDiaporamaParameter(bool& isFullscreen, int& transition, int& delay, bool& isForward) const
{
    isFullscreen = fullscreen;
    transition = effect;
    delay = delai;
    isForward = forward;
}

void CLayoutParam::SetDiaporamaParameter(const bool& isFullscreen, const int& transition, const int& delay,
                                         const bool& isForward)
{
    fullscreen = isFullscreen;
    effect = transition;
    delai = delay;
    forward = isForward;
}

void CLayoutParam::ReadDiaporama(rapidxml::xml_node<>* root)
{
    rapidxml::xml_node<>* section = FindChild(root, "Diaporama");
    if (section == nullptr)
        return;
    ReadBool(section, "Fullscreen", fullscreen);
    ReadInt(section, "Effect", effect);
    ReadInt(section, "Delai", delai);
    ReadBool(section, "Forward", forward);
}

void CLayoutParam::ReadSharedWindowKeys(rapidxml::xml_node<>* window)
{
    ReadBool(window, "Thumbnail", showThumbnail);
    ReadBool(window, "VideoThumbnail", showVideoThumbnail);
    ReadBool(window, "Infos", showInfos);
    ReadInt(window, "Position", position);
    ReadString(window, "LastFolder", lastFolder);
    ReadInt(window, "PositionCriteriaPreview", positionCriteriaPreview);
    ReadInt(window, "PositionPreviewFace", positionPreviewFace);
    ReadBool(window, "Filter", showFilter);
    ReadBool(window, "Folder", showFolder);
    ReadBool(window, "Face", showFace);
    ReadString(window, "LastRequest", lastRequest);
    ReadInt(window, "PositionPreviewThumbnail", positionPreviewThumbnail);
    ReadBool(window, "ThumbnailBottom", showThumbnailBottom);
    ReadInt(window, "PositionCriteriaFolder", positionCriteriaFolder);
}

void CLayoutParam::ReadCriteria(rapidxml::xml_node<>* root)
{
    rapidxml::xml_node<>* section = FindChild(root, "Criteria");
    if (section == nullptr)
        return;
    ReadString(section, "Value", criteriaValue);
    ReadString(section, "TriangleValue", triangleValue);
}

void CLayoutParam::WriteDiaporama(rapidxml::xml_node<>* root)
{
    rapidxml::xml_node<>* section = AddSection(root, "Diaporama");
    AddBool(section, "Fullscreen", fullscreen);
    AddInt(section, "Effect", effect);
    AddInt(section, "Delai", delai);
    AddBool(section, "Forward", forward);
}

void CLayoutParam::WriteSharedWindowKeys(rapidxml::xml_node<>* window)
{
    AddBool(window, "Thumbnail", showThumbnail);
    AddBool(window, "VideoThumbnail", showVideoThumbnail);
    AddBool(window, "Infos", showInfos);
    AddInt(window, "Position", position);
    AddString(window, "LastFolder", lastFolder);
    AddInt(window, "PositionCriteriaPreview", positionCriteriaPreview);
    AddInt(window, "PositionPreviewFace", positionPreviewFace);
    AddBool(window, "Filter", showFilter);
    AddBool(window, "Folder", showFolder);
    AddBool(window, "Face", showFace);
    AddString(window, "LastRequest", lastRequest);
    AddInt(window, "PositionPreviewThumbnail", positionPreviewThumbnail);
    AddBool(window, "ThumbnailBottom", showThumbnailBottom);
    AddInt(window, "PositionCriteriaFolder", positionCriteriaFolder);
}

void CLayoutParam::WriteCriteria(rapidxml::xml_node<>* root)
{
    rapidxml::xml_node<>* section = AddSection(root, "Criteria");
    AddString(section, "Value", criteriaValue);
    AddString(section, "TriangleValue", triangleValue);
}
}
