#pragma once
// Layout settings of the scanner windows. Nothing publishes an instance in
// either program, so the windows that ask keep their own values.
#include <wx/gdicmn.h>

#include "settings/ConfigParam.h"

namespace Lumivex
{
namespace Scanner
{
class CMainParam : public CConfigParam
{
public:
    CMainParam();
    ~CMainParam() override;

    void ReadParameters() override;
    void WriteParameters() override;

    void GetDiaporamaParameter(bool& fullscreen, int& effect, int& delai, bool& forward) const;
    void SetDiaporamaParameter(const bool& fullscreen, const int& effect, const int& delai, const bool& forward);
    int GetDelai() const { return delai; }
    bool IsFullscreen() const { return fullscreen; }
    bool IsForward() const { return forward; }

    // Window
    bool GetShowThumbnail() const { return showThumbnail; }
    void SetShowThumbnail(const bool& value) { showThumbnail = value; }
    void GetShowVideoThumbnail(bool& value) const { value = showVideoThumbnail; }
    void SetShowVideoThumbnail(const bool& value) { showVideoThumbnail = value; }
    bool GetShowInfos() const { return showInfos; }
    void SetShowInfos(const bool& value) { showInfos = value; }
    int GetPosition() const { return position; }
    void SetPosition(const int& value) { position = value; }
    wxString GetLastFolder() const { return lastFolder; }
    void SetLastFolder(const wxString& value) { lastFolder = value; }
    int GetPositionCriteriaPreview() const { return positionCriteriaPreview; }
    void SetPositionCriteriaPreview(const int& value) { positionCriteriaPreview = value; }
    int GetPositionPreviewFace() const { return positionPreviewFace; }
    void SetPositionPreviewFace(const int& value) { positionPreviewFace = value; }
    bool GetShowFilter() const { return showFilter; }
    void SetShowFilter(const bool& value) { showFilter = value; }
    bool GetShowFolder() const { return showFolder; }
    void SetShowFolder(const bool& value) { showFolder = value; }
    bool GetShowFace() const { return showFace; }
    void SetShowFace(const bool& value) { showFace = value; }
    wxString GetLastRequest() const { return lastRequest; }
    void SetLastRequest(const wxString& value) { lastRequest = value; }
    int GetPositionPreviewThumbnail() const { return positionPreviewThumbnail; }
    void SetPositionPreviewThumbnail(const int& value) { positionPreviewThumbnail = value; }
    bool GetShowThumbnailBottom() const { return showThumbnailBottom; }
    void SetShowThumbnailBottom(const bool& value) { showThumbnailBottom = value; }
    int GetPositionCriteriaFolder() const { return positionCriteriaFolder; }
    void SetPositionCriteriaFolder(const int& value) { positionCriteriaFolder = value; }
    double GetFacePertinence() const { return facePertinence; }
    void SetFacePertinence(const double& value) { facePertinence = value; }
    // The scanner windows never take fixed values.
    bool GetFixedValue() const { return false; }

    // Position
    wxRect GetPositionWindow() const { return mainWindowRect; }
    void SetPositionWindow(const wxRect& value) { mainWindowRect = value; }

    // Criteria
    wxString GetCriteriaValue() const { return criteriaValue; }
    void SetCriteriaValue(const wxString& value) { criteriaValue = value; }
    wxString GetTriangleValue() const { return triangleValue; }
    void SetTriangleValue(const wxString& value) { triangleValue = value; }

private:
    double facePertinence = 0.0;
    wxString lastFolder;
    wxRect mainWindowRect{0, 0, 800, 800};
    bool showThumbnail = true;
    bool showVideoThumbnail = true;
    int position = 0;
    bool showInfos = true;
    bool showFace = false;
    bool fullscreen = true;
    int delai = 3;
    int effect = 0;
    bool forward = true;
    wxString criteriaValue;
    wxString triangleValue;
    int positionCriteriaPreview = 400;
    bool showFilter = true;
    wxString lastRequest;
    bool showFolder = true;
    bool showThumbnailBottom = true;
    int positionPreviewThumbnail = 0;
    int positionCriteriaFolder = 0;
    int positionPreviewFace = 300;
};

class CMainParamInit
{
public:
    CMainParamInit() = delete;
    static void Initialize(CMainParam* settings);
    static CMainParam* GetMainParam();
    static wxString GetConfigFilePath();

private:
    static CMainParam* mainParam;
};
}
}
