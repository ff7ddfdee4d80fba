#pragma once
// What the viewer and the scanner layout settings have in common: the slide
// show, the shared keys of the "Window" section, the main window's rectangle
// and the "Criteria" section.
#include <wx/gdicmn.h>

#include "settings/ConfigParam.h"

namespace Lumivex
{
class CLayoutParam : public CConfigParam
{
public:
    CLayoutParam();
    ~CLayoutParam() override;

    // The four slide-show values together.
    void GetDiaporamaParameter(bool& fullscreen, int& effect, int& delai, bool& forward) const;
    void SetDiaporamaParameter(const bool& fullscreen, const int& effect, const int& delai, const bool& forward);
    int GetDelai() const { return delai; }
    bool IsFullscreen() const { return fullscreen; }
    bool IsForward() const { return forward; }

    bool GetShowThumbnail() const { return showThumbnail; }
    void SetShowThumbnail(const bool& value) { showThumbnail = value; }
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

    // Position: the main window's rectangle.
    wxRect GetPositionWindow() const { return mainWindowRect; }
    void SetPositionWindow(const wxRect& value) { mainWindowRect = value; }

    // Criteria
    wxString GetCriteriaValue() const { return criteriaValue; }
    void SetCriteriaValue(const wxString& value) { criteriaValue = value; }
    wxString GetTriangleValue() const { return triangleValue; }
    void SetTriangleValue(const wxString& value) { triangleValue = value; }

    // The file both layouts share: "Diaporama", "Window" (the shared keys,
    // then the layout's own), "Position" and "Criteria".
    void ReadParameters() override;
    void WriteParameters() override;

protected:
    // positionRectName: the element that holds the main window's rectangle
    // inside "Position"; the two layouts name it apart.
    explicit CLayoutParam(const char* positionRectName);

    // The layout's own keys of the "Window" section, after the shared ones.
    virtual void ReadOwnWindowKeys(rapidxml::xml_node<>* window);
    virtual void WriteOwnWindowKeys(rapidxml::xml_node<>* window);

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

private:
    std::vector<Key> DiaporamaKeys();
    // The keys of "Window" both layouts share, in file order.
    std::vector<Key> SharedWindowKeys();
    std::vector<Key> CriteriaKeys();

    const char* positionRectName;
};

// Path of the layout settings file that both layouts read.
wxString GetLayoutConfigFilePath();

// Publishes one layout settings object of the process.
template <class Param>
class CLayoutParamInit
{
public:
    CLayoutParamInit() = delete;
    // First call only: publishes settings, then reads the settings file into it.
    static void Initialize(Param* settings)
    {
        if (instance != nullptr || settings == nullptr)
            return;
        instance = settings;
        instance->OpenConfigFile(GetConfigFilePath());
    }
    static Param* GetMainParam() { return instance; }
    static wxString GetConfigFilePath() { return GetLayoutConfigFilePath(); }

private:
    static inline Param* instance = nullptr;
};
}
