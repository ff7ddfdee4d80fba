#include "settings/ScannerParam.h"

namespace Lumivex
{
namespace Scanner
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
        // Stored as a real but read as a whole number.
        int pertinence = static_cast<int>(facePertinence);
        if (FindChild(section, "FacePertinence"))
        {
            ReadInt(section, "FacePertinence", pertinence);
            facePertinence = pertinence;
        }
    }
    ReadRect(FindChild(root, "Position"), "Window", mainWindowRect);
    ReadCriteria(root);
}

void CMainParam::WriteParameters()
{
    rapidxml::xml_node<>* root = BeginDocument();

    WriteDiaporama(root);

    rapidxml::xml_node<>* section = AddSection(root, "Window");
    WriteSharedWindowKeys(section);
    AddFloat(section, "FacePertinence", facePertinence);

    section = AddSection(root, "Position");
    AddRect(section, "Window", mainWindowRect);

    WriteCriteria(root);

    WriteDocumentToFile();
}
}
}
