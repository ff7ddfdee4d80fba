#pragma once
// The about window: a title band with a large centred text above a tree
// of the program's information and the libraries it runs on, one of them
// with a licence file that opens on a click, and a Close button. Closing it
// (the button, Escape or the close box) only hides it.
#include "libWindow/TreeControl.h"
#include "libWindow/TreeWithScrollbar.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeParam.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <utility>
#include <vector>

class ISCannerInterface;
class wxButton;
class wxPanel;

namespace Lumivex::Introduction
{
// Built-in colours and fonts only; no theme file is read.
class CIntroTheme : public CThemeParam
{
public:
    CIntroTheme() = default;
    ~CIntroTheme() override = default;
    void LoadTheme() override {}
    void SaveTheme() override {}
    void InitDefaultTheme() override {}
    void GetIntroLogoTheme(CThemeIntroLogo* theme) const { *theme = themeIntroLogo; }

private:
    CThemeIntroLogo themeIntroLogo;
};

class CTitleIntro : public Lumivex::Window::CWindowMain
{
public:
    CTitleIntro(wxWindow* parent, wxWindowID id, const CThemeIntroLogo& theme);
    ~CTitleIntro() override = default;
    void SetTitle(const wxString& text);
    const wxString& GetTitle() const { return title; }
    void UpdateScreenRatio() override { Resize(); }
    int GetPreferredHeight() override;
    void Resize() override { Refresh(); }
    // Where the text is drawn: centred, from a negative x when wider.
    int TextX(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    wxString title;
    CThemeIntroLogo themeIntroLogo;
};

// The title band's text: the program with the version of the build.
wxString AboutTitle();

// Name and version of each library the program runs on, read from the
// libraries themselves.
std::vector<std::pair<wxString, wxString>> LinkedLibraryVersions();

class CInfoAbout : public Lumivex::Window::CTreeControl
{
public:
    CInfoAbout(const CThemeTree& theme, Lumivex::Window::CTreeElementControlInterface* control);
    ~CInfoAbout() override;
    void Init();
    void CreateElement();
    void SlidePosChange(Lumivex::Window::CTreeElement*, const int&, Lumivex::Window::CTreeElementValue*,
                        const wxString&) override
    {
    }
    void ClickOnElement(Lumivex::Window::CPositionElement* element, wxWindow* window, const int& x, const int& y,
                        const int& posX, const int& posY) override;
    void UpdateScreenRatio() override;

private:
    void CreateChildTree(Lumivex::Window::CTreeDataTree::sibling_iterator& parent, int& line, const int& depth);
    int TextWidth(const wxString& text) const;
    int marge = 5;
    int widthKey = 0;
    int widthValue = 0;
};

class CMyCentralWindowIntro : public Lumivex::Window::CTreeWithScrollbar
{
public:
    CMyCentralWindowIntro(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll, const CThemeTree& theme);
    ~CMyCentralWindowIntro() override;
    CInfoAbout* GetInfoAbout() const { return infoAbout; }

private:
    CInfoAbout* infoAbout = nullptr;
};

class MyFrameIntro : public wxFrame
{
public:
    MyFrameIntro(const wxString& title, const wxString& text, const wxPoint& position, const wxSize& size,
                 ISCannerInterface* application);
    ~MyFrameIntro() override;
    CTitleIntro* GetTitleIntro() const { return titleIntro; }
    CMyCentralWindowIntro* GetBody() const { return body; }
    wxButton* GetCloseButton() const { return closeButton; }

private:
    void OnClose(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnTimer(wxTimerEvent& event);
    CTitleIntro* titleIntro = nullptr;
    CMyCentralWindowIntro* body = nullptr;
    wxPanel* buttonBar = nullptr;
    wxButton* closeButton = nullptr;
    ISCannerInterface* application;
    wxTimer* timer = nullptr;
};
}
