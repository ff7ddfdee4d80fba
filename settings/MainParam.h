#pragma once
// Layout settings of the viewer windows, file "Lumivex/Lumivex.viewer.config"
// in the per-user folder.
#include <wx/gdicmn.h>

#include "settings/ConfigParam.h"

namespace Lumivex
{
namespace Viewer
{
class CMainParam : public CConfigParam
{
public:
    CMainParam();
    ~CMainParam() override;

    void ReadParameters() override;
    void WriteParameters() override;

    // Diaporama: the four slide-show values together.
    void GetDiaporamaParameter(bool& fullscreen, int& effect, int& delai, bool& forward) const;
    void SetDiaporamaParameter(const bool& fullscreen, const int& effect, const int& delai, const bool& forward);
    int GetDelai() const { return delai; }
    bool IsFullscreen() const { return fullscreen; }
    bool IsForward() const { return forward; }

    // Window
    bool GetShowThumbnail() const { return showThumbnail; }
    void SetShowThumbnail(const bool& value) { showThumbnail = value; }
    bool GetShowVideoThumbnail() const { return showVideoThumbnail; }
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
    int GetFacePertinence() const { return facePertinence; }
    void SetFacePertinence(const int& value) { facePertinence = value; }
    int GetWindowMode() const { return windowMode; }
    void SetWindowMode(const int& value) { windowMode = value; }
    int GetWindowVisible() const { return windowVisible; }
    void SetWindowVisible(const int& value) { windowVisible = value; }
    wxString GetLastFilepath() const { return lastFilepath; }
    void SetLastFilepath(const wxString& value) { lastFilepath = value; }
    wxString GetVideoEditorPath() const { return videoEditorPath; }
    void SetVideoEditorPath(const wxString& value) { videoEditorPath = value; }
    wxString GetImageEditorPath() const { return imageEditorPath; }
    void SetImageEditorPath(const wxString& value) { imageEditorPath = value; }
    int GetSlideFacePos() const { return slideFacePos; }
    void SetSlideFacePos(const int& value) { slideFacePos = value; }
    int GetSlideFolderPos() const { return slideFolderPos; }
    void SetSlideFolderPos(const int& value) { slideFolderPos = value; }
    int GetTypeAffichage() const { return typeAffichage; }
    void SetTypeAffichage(const int& value) { typeAffichage = value; }
    wxRect GetLeftPanelPos() const { return leftPosPanel; }
    void SetLeftPanelPos(const wxRect& value) { leftPosPanel = value; }
    wxRect GetRightPanelPos() const { return rightPosPanel; }
    void SetRightPanelPos(const wxRect& value) { rightPosPanel = value; }

    // Position: the main window's rectangle.
    wxRect GetPositionWindow() const { return mainWindowRect; }
    void SetPositionWindow(const wxRect& value) { mainWindowRect = value; }

    // Criteria
    wxString GetCriteriaValue() const { return criteriaValue; }
    void SetCriteriaValue(const wxString& value) { criteriaValue = value; }
    wxString GetTriangleValue() const { return triangleValue; }
    void SetTriangleValue(const wxString& value) { triangleValue = value; }

private:
    int facePertinence = 70;
    wxString lastFolder;
    wxRect mainWindowRect{0, 0, 800, 800};
    bool showThumbnail = true;
    bool showVideoThumbnail = true;
    int typeAffichage = 0;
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
    int windowMode = 1;
    int windowVisible = 1015;
    wxRect leftPosPanel{0, 0, 0, 0};
    wxRect rightPosPanel{0, 0, 0, 0};
    wxString lastFilepath;
    wxString videoEditorPath;
    wxString imageEditorPath;
    int slideFacePos = 3;
    int slideFolderPos = 3;
};

// Publishes the one viewer settings object of the process.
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
