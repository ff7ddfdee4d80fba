/*
 * Adds the viewer's own keys to the window element that the base class hands over. One table of
 * key names and field addresses serves both reading and writing, so a key added there is loaded
 * and saved alike. The two side panel rectangles are not in the table and need a line in each
 * direction.
 */
#include "settings/MainParam.h"

namespace Lumivex
{
namespace Viewer
{
CMainParam::CMainParam() = default;

CMainParam::~CMainParam() = default;

// The addresses point into this object, so the list must not outlive it.
std::vector<CConfigParam::Key> CMainParam::OwnWindowKeys()
{
    return {
        {"FacePertinence", &facePertinence},   {"windowMode", &windowMode},
        {"windowVisible", &windowVisible},     {"LastFilepath", &lastFilepath},
        {"VideoEditorPath", &videoEditorPath}, {"ImageEditorPath", &imageEditorPath},
        {"SlideFacePos", &slideFacePos},       {"SlideFolderPos", &slideFolderPos},
        {"typeAffichage", &typeAffichage},
    };
}

void CMainParam::ReadOwnWindowKeys(rapidxml::xml_node<>* window)
{
    ReadKeys(window, OwnWindowKeys());
    ReadRect(FindChild(window, "leftPosPanel"), "window", leftPosPanel);
    ReadRect(FindChild(window, "rightPosPanel"), "window", rightPosPanel);
}

void CMainParam::WriteOwnWindowKeys(rapidxml::xml_node<>* window)
{
    AddKeys(window, OwnWindowKeys());
    // Each side panel's rectangle sits in an element of its own, after the keys.
    AddRect(AddSection(window, "leftPosPanel"), "window", leftPosPanel);
    AddRect(AddSection(window, "rightPosPanel"), "window", rightPosPanel);
}
}
}
