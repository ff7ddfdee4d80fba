#include "settings/MainParam.h"

namespace Lumivex
{
namespace Viewer
{
CMainParam::CMainParam() = default;

CMainParam::~CMainParam() = default;

void CMainParam::ReadParameters()
{
    rapidxml::xml_node<>* root = GetRootNode();
    if (root == nullptr)
        return;

    ReadDiaporama(root);
    if (rapidxml::xml_node<>* section = FindChild(root, "Window"))
    {
        ReadSharedWindowKeys(section);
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
    ReadCriteria(root);
}

void CMainParam::WriteParameters()
{
    rapidxml::xml_node<>* root = BeginDocument();

    WriteDiaporama(root);

    rapidxml::xml_node<>* section = AddSection(root, "Window");
    WriteSharedWindowKeys(section);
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

    WriteCriteria(root);

    WriteDocumentToFile();
}
}
}
