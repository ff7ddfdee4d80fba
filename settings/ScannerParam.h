#pragma once
// Layout settings of the scanner windows. Nothing publishes an instance in
// either program, so the windows that ask keep their own values.
#include "settings/LayoutParam.h"

namespace Lumivex
{
namespace Scanner
{
class CMainParam : public CLayoutParam
{
public:
    CMainParam();
    ~CMainParam() override;

    void GetShowVideoThumbnail(bool& value) const { value = showVideoThumbnail; }
    double GetFacePertinence() const { return facePertinence; }
    void SetFacePertinence(const double& value) { facePertinence = value; }
    // The scanner windows never take fixed values.
    bool GetFixedValue() const { return false; }

protected:
    void ReadOwnWindowKeys(rapidxml::xml_node<>* window) override;
    void WriteOwnWindowKeys(rapidxml::xml_node<>* window) override;

private:
    double facePertinence = 0.0;
};

// Never given an instance in either program.
class CMainParamInit : public CLayoutParamInit<CMainParam>
{
};
}
}
