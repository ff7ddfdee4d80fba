#pragma once

#include "theme/ThemeParam.h"

#include <vector>

namespace Lumivex::Viewer
{
// The theme container both programs use: the shared records plus the
// toolbars of the viewer windows, the picture information band, folder
// items and the zoom band of thumbnail grids.
class CMainTheme : public CThemeParam
{
public:
    CMainTheme() = default;
    ~CMainTheme() override = default;

    void LoadTheme() override;
    void SaveTheme() override;
    void InitDefaultTheme() override;
    // SaveTheme with its outcome: false when the file could not be
    // written (also said on standard error).
    bool WriteThemeFile();

    void GetInfosToolbarTheme(CThemeToolbar* theme) const { Copy(themeInfosToolbar, theme); }
    void GetMainToolbarTheme(CThemeToolbar* theme) const { Copy(themeMainToolbar, theme); }
    void GetPreviewToolbarTheme(CThemeToolbar* theme) const { Copy(themePreviewToolbar, theme); }
    void GetFiltreToolbarTheme(CThemeToolbar* theme) const { Copy(themeFiltreToolbar, theme); }
    void GetExtraToolbarTheme(CThemeToolbar* theme) const { Copy(themeExtraToolbar, theme); }
    void GetThumbnailToolbarTheme(CThemeToolbar* theme) const { Copy(themeThumbnailToolbar, theme); }
    void GetBitmapInfosTheme(CThemeBitmapInfos* theme) const { Copy(themeBitmapInfos, theme); }
    void GetThumbnailToolbarZoomTheme(CThemeToolBarZoom* theme) const { Copy(themeThumbnailToolbarZoom, theme); }

protected:
    CThemeToolbar themeInfosToolbar;
    CThemeToolbar themeMainToolbar;
    CThemeToolbar themePreviewToolbar;
    CThemeToolbar themeFiltreToolbar;
    // In no section of the file; keeps its constructed values.
    CThemeToolbar themeExtraToolbar;
    CThemeToolbar themeThumbnailToolbar;
    CThemeBitmapInfos themeBitmapInfos;
    CThemeFolder themeFolder;
    CThemeToolBarZoom themeThumbnailToolbarZoom;

private:
    struct Entry
    {
        const char* name;
        CThemeXml* record;
        void (CMainTheme::*setDefaults)();
    };
    struct Section
    {
        const char* name;
        std::vector<Entry> entries;
    };
    // Sections and entries in the order the file holds them.
    std::vector<Section> Layout();

    // One routine per entry of the file: the built-in values.
    void DefaultMainToolbar();
    void DefaultPreviewToolbar();
    void DefaultInfosToolbar();
    void DefaultFiltreToolbar();
    void DefaultThumbnailToolbar();
    void DefaultBitmapToolbar();
    void DefaultVideoToolbar();
    void DefaultClickToolbar();
    void DefaultVideoControl();
    void DefaultSliderVideo();
    void DefaultBitmapWindow();
    void DefaultScroll();
    void DefaultPane();
    void DefaultTree();
    void DefaultSplitter();
    void DefaultThumbnail();
    void DefaultBitmapInfos();
    void DefaultThumbnailToolbarZoom();
    void DefaultFolder();
};
}
