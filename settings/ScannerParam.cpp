/*
 * Reads and writes the one key that the scanner adds to the layout settings.
 */
#include "settings/ScannerParam.h"

namespace Lumivex
{
namespace Scanner
{
CMainParam::CMainParam() : CLayoutParam("Window")
{
}

CMainParam::~CMainParam() = default;

void CMainParam::ReadOwnWindowKeys(rapidxml::xml_node<>* window)
{
    // Stored as a real but read as a whole number.
    int pertinence = static_cast<int>(facePertinence);
    // Without this test a missing element would still cut the field: 0.75 would become 0 through
    // the int copy.
    if (FindChild(window, "FacePertinence"))
    {
        ReadInt(window, "FacePertinence", pertinence);
        facePertinence = pertinence;
    }
}

void CMainParam::WriteOwnWindowKeys(rapidxml::xml_node<>* window)
{
    AddFloat(window, "FacePertinence", facePertinence);
}
}
}
