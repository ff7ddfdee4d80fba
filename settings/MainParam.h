/*
 * Stores the viewer's layout values and extends the settings that the layout base class already
 * handles. The base calls the two protected overrides with its window element, and these move the
 * fields below to and from the file. The setters change memory only and check no range. The holder
 * at the end gives the viewer a published object of its own, separate from the scanner's.
 */
#pragma once
// Layout settings of the viewer windows, file "Lumivex/Lumivex.viewer.config"
// in the per-user folder.
#include "settings/LayoutParam.h"

namespace Lumivex
{
namespace Viewer
{
class CMainParam : public CLayoutParam
{
public:
    CMainParam();
    ~CMainParam() override;

    // The field is inherited from the base class, and this class offers no setter for it.
    bool GetShowVideoThumbnail() const { return showVideoThumbnail; }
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

protected:
    // Reached through the base class, which supplies the element; callers do not use the pair
    // directly. Whatever one reads the other has to write under the same name, or the value is
    // lost at the next save.
    void ReadOwnWindowKeys(rapidxml::xml_node<>* window) override;
    void WriteOwnWindowKeys(rapidxml::xml_node<>* window) override;

private:
    // Not const, because the table holds writable addresses of the fields.
    std::vector<Key> OwnWindowKeys();

    int facePertinence = 70;
    int typeAffichage = 0;
    int windowMode = 1;
    int windowVisible = 1015;
    // Empty until a file or a setter gives a rectangle.
    wxRect leftPosPanel{0, 0, 0, 0};
    wxRect rightPosPanel{0, 0, 0, 0};
    wxString lastFilepath;
    wxString videoEditorPath;
    wxString imageEditorPath;
    int slideFacePos = 3;
    int slideFolderPos = 3;
};

// Publishes the one viewer settings object of the process.
class CMainParamInit : public CLayoutParamInit<CMainParam>
{
};
}
}
