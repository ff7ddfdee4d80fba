#pragma once

// Holder of the theme records that every program uses, filled from the XML
// theme file.

#include "theme/Theme.h"
#include "theme/ThemeScrollBar.h"
#include "theme/ThemeSlider.h"
#include "theme/ThemeThumbnail.h"
#include "theme/ThemeToolbar.h"
#include "theme/ThemeTree.h"
#include "theme/ThemeWindow.h"

#include <rapidxml.hpp>

class CThemeParam
{
public:
    CThemeParam() = default;
    CThemeParam(const CThemeParam&) = delete;
    CThemeParam& operator=(const CThemeParam&) = delete;
    virtual ~CThemeParam() = default;

    // Remembers the path and loads the file: an empty or missing file gives the
    // built-in defaults, and so does one that is not well-formed XML (with a
    // line on standard error). Always returns true.
    bool OpenFile(const wxString& path);

    // The three operations a container overrides; here they do nothing.
    // SaveTheme writes every record to the remembered path.
    virtual void LoadTheme() {}
    virtual void SaveTheme() {}
    virtual void InitDefaultTheme() {}

    void GetVideoControlTheme(CTheme* theme) const { Copy(themeVideoControl, theme); }
    void GetVideoToolbarTheme(CThemeToolbar* theme) const { Copy(themeVideoToolbar, theme); }
    void GetSliderVideoTheme(CThemeSlider* theme) const { Copy(themeSliderVideo, theme); }
    void GetBitmapWindowTheme(CThemeBitmapWindow* theme) const { Copy(themeBitmapWindow, theme); }
    void GetBitmapToolbarTheme(CThemeToolbar* theme) const { Copy(themeBitmapToolbar, theme); }
    void GetScrollTheme(CThemeScrollBar* theme) const { Copy(themeScroll, theme); }
    void GetPaneTheme(CThemePane* theme) const { Copy(themePane, theme); }
    void GetTreeTheme(CThemeTree* theme) const { Copy(themeTree, theme); }
    void GetSplitterTheme(CThemeSplitter* theme) const { Copy(themeSplitter, theme); }
    void GetClickToolbarTheme(CThemeToolbar* theme) const { Copy(themeClickToolbar, theme); }
    void GetThumbnailTheme(CThemeThumbnail* theme) const { Copy(themeThumbnail, theme); }

protected:
    template <class T>
    static void Copy(const T& from, T* to)
    {
        if (to != nullptr)
            *to = from;
    }

    rapidxml::xml_document<> xmlDocument;
    wxString themeFileName;

    CTheme themeVideoControl;
    CThemeToolbar themeVideoToolbar;
    CThemeSlider themeSliderVideo;
    CThemeBitmapWindow themeBitmapWindow;
    CThemeToolbar themeBitmapToolbar;
    CThemeScrollBar themeScroll;
    CThemePane themePane;
    CThemeTree themeTree;
    CThemeSplitter themeSplitter;
    CThemeToolbar themeClickToolbar;
    CThemeThumbnail themeThumbnail;
};
