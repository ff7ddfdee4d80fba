/*
 * Maps slide-show, window and criteria values to the elements of a settings file. Three private
 * lists tie element names to fields, and both the reading and the writing pass use them, so they
 * agree on the format. A derived layout supplies the name of its rectangle element and overrides
 * two hooks to add keys of its own to the "Window" section. OpenConfigFile and SaveConfigFile of
 * the base class start the two passes.
 */
#include "settings/LayoutParam.h"

#include <wx/stdpaths.h>

namespace Lumivex
{
wxString GetLayoutConfigFilePath()
{
    return wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex/Lumivex.viewer.config";
}

CLayoutParam::CLayoutParam() : CLayoutParam("window")
{
}

// Only the pointer is kept, so the name must outlive the object, as a string literal does.
CLayoutParam::CLayoutParam(const char* positionRect) : positionRectName(positionRect)
{
}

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

// The lists point into this object and are built anew for each pass. Renaming a key makes the
// value in existing files unreadable, and the default stays.
std::vector<CConfigParam::Key> CLayoutParam::DiaporamaKeys()
{
    return {{"Fullscreen", &fullscreen}, {"Effect", &effect}, {"Delai", &delai}, {"Forward", &forward}};
}

std::vector<CConfigParam::Key> CLayoutParam::SharedWindowKeys()
{
    return {
        {"Thumbnail", &showThumbnail},
        {"VideoThumbnail", &showVideoThumbnail},
        {"Infos", &showInfos},
        {"Position", &position},
        {"LastFolder", &lastFolder},
        {"PositionCriteriaPreview", &positionCriteriaPreview},
        {"PositionPreviewFace", &positionPreviewFace},
        {"Filter", &showFilter},
        {"Folder", &showFolder},
        {"Face", &showFace},
        {"LastRequest", &lastRequest},
        {"PositionPreviewThumbnail", &positionPreviewThumbnail},
        {"ThumbnailBottom", &showThumbnailBottom},
        {"PositionCriteriaFolder", &positionCriteriaFolder},
    };
}

std::vector<CConfigParam::Key> CLayoutParam::CriteriaKeys()
{
    return {{"Value", &criteriaValue}, {"TriangleValue", &triangleValue}};
}

void CLayoutParam::ReadOwnWindowKeys(rapidxml::xml_node<>*)
{
}

void CLayoutParam::WriteOwnWindowKeys(rapidxml::xml_node<>*)
{
}

void CLayoutParam::ReadParameters()
{
    rapidxml::xml_node<>* root = GetRootNode();
    if (root == nullptr)
        return;

    ReadKeys(FindChild(root, "Diaporama"), DiaporamaKeys());
    // Tested here, unlike the other sections, so that the hook below never receives null when
    // reading.
    if (rapidxml::xml_node<>* window = FindChild(root, "Window"))
    {
        ReadKeys(window, SharedWindowKeys());
        ReadOwnWindowKeys(window);
    }
    ReadRect(FindChild(root, "Position"), positionRectName, mainWindowRect);
    ReadKeys(FindChild(root, "Criteria"), CriteriaKeys());
}

void CLayoutParam::WriteParameters()
{
    rapidxml::xml_node<>* root = BeginDocument();

    AddKeys(AddSection(root, "Diaporama"), DiaporamaKeys());
    rapidxml::xml_node<>* window = AddSection(root, "Window");
    AddKeys(window, SharedWindowKeys());
    // The hook appends to the same element, so its names must differ from the shared ones: a
    // lookup finds only the first.
    WriteOwnWindowKeys(window);
    AddRect(AddSection(root, "Position"), positionRectName, mainWindowRect);
    AddKeys(AddSection(root, "Criteria"), CriteriaKeys());

    // The result is not lost: SaveConfigFile picks it up from the base class.
    WriteDocumentToFile();
}
}
