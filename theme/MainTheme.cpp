/*
 * Reads and writes the viewer's theme as XML and holds the built-in values for its records.
 * Layout() is the one table that ties an XML name to a record and to the routine with its
 * defaults; LoadTheme() and WriteThemeFile() both walk it, so the two agree on the file's
 * structure. Loading takes each entry from the already parsed xmlDocument and falls back to the
 * entry's routine when it is absent, while InitDefaultTheme() calls the routines without any file.
 * Writing rebuilds the same xmlDocument and leaves it empty, so a document has to be parsed again
 * before the next load.
 */
#include "theme/MainTheme.h"

#include "libUtility/utility.h"

#include <rapidxml_print.hpp>

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

using namespace Lumivex::Viewer;

namespace
{
using Node = rapidxml::xml_node<>;

const wxColour kWhite(255, 255, 255);

// A null node gives null back, so a missing root or section needs no check in the caller: the null
// passes down and each entry below counts as absent. Names are compared with regard to case.
Node* FirstChild(Node* node, const char* name)
{
    return node == nullptr ? nullptr : node->first_node(name, std::strlen(name), true);
}

// Values shared by the band of every toolbar routine; width < 0 leaves
// the toolbar's width alone.
void SetBand(CThemeToolbar& t, const wxColour& back, const wxColour& band, int position, int height, int width,
             int margeX)
{
    t.colorBack = back;
    // Both ends get the same colour; a toolbar that needs two different ones has to set one of
    // them after this call.
    t.colorTop = band;
    t.colorBottom = band;
    t.position = position;
    t.height = height;
    // 0 still counts as a width; the bitmap and video toolbars pass -1 and so keep the width their
    // record already has.
    if (width >= 0)
        t.width = width;
    t.margeX = margeX;
    t.margeY = 0;
}

// The colours and the font face are shared by the seven toolbars that call this, so a change here
// reaches all of them. The five numbers are plain ints, and swapping two compiles without a
// warning: 30, 40, 10, 1, 4 means 30 wide, 40 high, font size 10, showButtonOnly 1 and
// rectangleSize 4.
void SetButton(CThemeToolbarButton& b, int tailleX, int tailleY, int fontSize, int showButtonOnly, int rectangleSize)
{
    b.tailleX = tailleX;
    b.tailleY = tailleY;
    b.lineColorTop = wxColour(222, 222, 222);
    b.lineColorBottom = wxColour(156, 156, 156);
    b.actifTop = wxColour(255, 255, 255);
    b.actifBottom = wxColour(223, 223, 223);
    b.themeFont.Set(kWhite, "Verdana", fontSize, 4);
    b.showButtonOnly = showButtonOnly;
    b.rectangleSize = rectangleSize;
}

// Shared by the information and thumbnail toolbars, which differ only in rectangleSize. The normal
// and the active font get the same values, so the active state differs by its colours alone.
void SetTexte(CThemeToolbarTexte& t, int rectangleSize)
{
    t.tailleX = 120;
    t.tailleY = 30;
    t.actifTop = wxColour(48, 48, 48);
    t.actifBottom = wxColour(128, 128, 128);
    t.rectTop = wxColour(222, 222, 222);
    t.rectBottom = wxColour(156, 156, 156);
    t.rectangleSize = rectangleSize;
    t.themeFont.Set(kWhite, "Verdana", 12, 4);
    t.themeFontActif.Set(kWhite, "Verdana", 12, 4);
}
}

// The names are the element names in the theme file: after a rename, entries in existing files are
// no longer found and take their defaults. Their order decides the order of writing, but not of
// reading, which searches by name. A new record needs its line here to be loaded and saved.
// "Thumbnail" may name both a section and an entry, since an entry is looked up within its
// section. The pointers lead to members of this object, so the table must not outlive it.
std::vector<CMainTheme::Section> CMainTheme::Layout()
{
    return {
        {"Main",
         {{"MainToolbar", &themeMainToolbar, &CMainTheme::DefaultMainToolbar},
          {"DefaultSplitterTheme", &themeSplitter, &CMainTheme::DefaultSplitter},
          {"DefaultScrollTheme", &themeScroll, &CMainTheme::DefaultScroll},
          {"DefaultPaneTheme", &themePane, &CMainTheme::DefaultPane},
          {"DefaultTreeTheme", &themeTree, &CMainTheme::DefaultTree},
          {"DefaultClickToolbarTheme", &themeClickToolbar, &CMainTheme::DefaultClickToolbar}}},
        {"VideoPreview",
         {{"VideoControl", &themeVideoControl, &CMainTheme::DefaultVideoControl},
          {"VideoToolbar", &themeVideoToolbar, &CMainTheme::DefaultVideoToolbar},
          {"SliderVideo", &themeSliderVideo, &CMainTheme::DefaultSliderVideo}}},
        {"BitmapPreview",
         {{"BitmapWindow", &themeBitmapWindow, &CMainTheme::DefaultBitmapWindow},
          {"BitmapToolbar", &themeBitmapToolbar, &CMainTheme::DefaultBitmapToolbar}}},
        {"PreviewWindow",
         {{"PreviewToolbar", &themePreviewToolbar, &CMainTheme::DefaultPreviewToolbar},
          {"BitmapInfos", &themeBitmapInfos, &CMainTheme::DefaultBitmapInfos}}},
        {"Thumbnail",
         {{"Thumbnail", &themeThumbnail, &CMainTheme::DefaultThumbnail},
          {"ThumbnailToolbarZoom", &themeThumbnailToolbarZoom, &CMainTheme::DefaultThumbnailToolbarZoom},
          {"ThumbnailToolbar", &themeThumbnailToolbar, &CMainTheme::DefaultThumbnailToolbar}}},
        {"InfoVideoPicture",
         {{"InfosToolbar", &themeInfosToolbar, &CMainTheme::DefaultInfosToolbar},
          {"FiltreToolbar", &themeFiltreToolbar, &CMainTheme::DefaultFiltreToolbar}}},
        {"CategoryFolder", {{"Folder", &themeFolder, &CMainTheme::DefaultFolder}}},
    };
}

// Expects xmlDocument to be parsed already. With an empty document the root is null, and so is
// each section and entry, which gives the whole table its defaults.
void CMainTheme::LoadTheme()
{
    Node* root = FirstChild(&xmlDocument, "Theme");
    for (const Section& section : Layout())
    {
        Node* sectionNode = FirstChild(root, section.name);
        for (const Entry& entry : section.entries)
        {
            Node* entryNode = FirstChild(sectionNode, entry.name);
            // The choice is made for each entry on its own: a file with DefaultTreeTheme but no
            // Folder loads the tree and gives the folder its default routine. The routine does not
            // run before LoadXML(), so an entry that is present but incomplete gets no defaults
            // from here.
            if (entryNode != nullptr)
                entry.record->LoadXML(entryNode);
            else
                (this->*entry.setDefaults)();
        }
    }
}

// The result is dropped here; a failed write shows only as the message on standard error. Callers
// that need to know use WriteThemeFile().
void CMainTheme::SaveTheme()
{
    WriteThemeFile();
}

bool CMainTheme::WriteThemeFile()
{
    // Drops what an earlier parse left behind; otherwise the new declaration and root would be
    // appended after the old ones and the file would have two Theme elements.
    xmlDocument.clear();
    Node* decl = xmlDocument.allocate_node(rapidxml::node_declaration);
    decl->append_attribute(xmlDocument.allocate_attribute("version", "1.0"));
    // Texts are stored as UTF-8, and the file says so.
    decl->append_attribute(xmlDocument.allocate_attribute("encoding", "UTF-8"));
    // Appended before the root because an XML declaration has to stand first in the file.
    xmlDocument.append_node(decl);
    Node* root = CThemeXml::NewNode(xmlDocument, "Theme", "");
    xmlDocument.append_node(root);

    for (const Section& section : Layout())
    {
        Node* sectionNode = CThemeXml::NewNode(xmlDocument, section.name, "");
        for (const Entry& entry : section.entries)
        {
            // An entry is written even when its values equal the defaults, so a file saved here
            // names each entry of Layout() and a later load does not fall back to the default
            // routines.
            Node* entryNode = CThemeXml::NewNode(xmlDocument, entry.name, "");
            entry.record->SaveXML(xmlDocument, entryNode);
            sectionNode->append_node(entryNode);
        }
        root->append_node(sectionNode);
    }

    // Opening with trunc empties an existing file at once, before anything is printed. Binary mode
    // keeps line ends as they are printed on each platform.
    std::ofstream out(ConvertToStdString(themeFileName), std::ios::binary | std::ios::trunc);
    bool written = false;
    if (out)
    {
        rapidxml::print(std::ostream_iterator<char>(out), xmlDocument);
        // Closed before the state is read, because the last buffered bytes are written here and an
        // error such as a full disk may show only now.
        out.close();
        written = !out.fail();
    }
    if (!written)
        std::cerr << "Could not write theme file " << themeFileName.utf8_string() << std::endl;
    // Frees the nodes on success and failure alike. Calling LoadTheme() after this without a new
    // parse would find no root and reset the records to their defaults.
    xmlDocument.clear();
    return written;
}

void CMainTheme::InitDefaultTheme()
{
    // The information band and the folder items keep their constructed values
    // here; only a file without their entries gives them their routines.
    DefaultScroll();
    // DefaultPane() and DefaultTree() read a height before they overwrite it, so they give the
    // cross and the triangle their constructed heights only on the first run over fresh records.
    DefaultPane();
    DefaultTree();
    DefaultSplitter();
    DefaultThumbnail();
    DefaultClickToolbar();
    DefaultFiltreToolbar();
    DefaultMainToolbar();
    DefaultVideoControl();
    DefaultVideoToolbar();
    DefaultSliderVideo();
    DefaultBitmapWindow();
    DefaultBitmapToolbar();
    DefaultPreviewToolbar();
    DefaultInfosToolbar();
    DefaultThumbnailToolbarZoom();
    DefaultThumbnailToolbar();
}

void CMainTheme::DefaultMainToolbar()
{
    // The one toolbar with position 1; the others use 2. The button's height of 60 equals the
    // band's, as it does in the preview, filter, thumbnail and click toolbars, so a change to one
    // usually calls for the other.
    SetBand(themeMainToolbar, wxColour(30, 30, 30), wxColour(50, 54, 63), 1, 60, 60, 5);
    SetButton(themeMainToolbar.themeButton, 80, 60, 8, 0, 2);
}

void CMainTheme::DefaultPreviewToolbar()
{
    SetBand(themePreviewToolbar, wxColour(30, 30, 30), wxColour(50, 54, 63), 2, 60, 60, 5);
    SetButton(themePreviewToolbar.themeButton, 60, 60, 8, 0, 2);
}

void CMainTheme::DefaultInfosToolbar()
{
    SetBand(themeInfosToolbar, wxColour(30, 30, 30), wxColour(61, 65, 73), 2, 30, 120, 0);
    // This toolbar sets texts instead of buttons; its button record, if it has one, is not touched
    // here. The texts' height of 30 equals the band's.
    SetTexte(themeInfosToolbar.themeTexte, 2);
}

void CMainTheme::DefaultFiltreToolbar()
{
    SetBand(themeFiltreToolbar, wxColour(30, 30, 30), wxColour(29, 29, 29), 2, 40, 60, 5);
    SetButton(themeFiltreToolbar.themeButton, 30, 40, 10, 1, 4);
}

void CMainTheme::DefaultThumbnailToolbar()
{
    SetBand(themeThumbnailToolbar, wxColour(30, 30, 30), wxColour(50, 54, 63), 2, 30, 30, 5);
    SetButton(themeThumbnailToolbar.themeButton, 30, 30, 10, 1, 4);
    SetTexte(themeThumbnailToolbar.themeTexte, 0);
    // Only the size of this slider is set; its colours and font keep the values they have, unlike
    // those of the bitmap toolbar's slider.
    themeThumbnailToolbar.themeSlider.width = 200;
    themeThumbnailToolbar.themeSlider.height = 30;
}

void CMainTheme::DefaultBitmapToolbar()
{
    // The -1 leaves the width as it is. Back and band share one colour, which is repeated for the
    // slider's background below; the three have to change together to stay alike.
    SetBand(themeBitmapToolbar, wxColour(45, 48, 56), wxColour(45, 48, 56), 2, 40, -1, 5);
    SetButton(themeBitmapToolbar.themeButton, 30, 30, 10, 1, 4);
    CThemeSlider& slider = themeBitmapToolbar.themeSlider;
    slider.width = 200;
    slider.height = 30;
    slider.rectangleHeight = 10;
    slider.themeFont.colorFont = kWhite;
    slider.colorBack = wxColour(45, 48, 56);
}

void CMainTheme::DefaultVideoToolbar()
{
    // As in the bitmap toolbar, -1 keeps the present width. The band is 70 high for buttons of 60.
    SetBand(themeVideoToolbar, wxColour(30, 30, 30), wxColour(29, 29, 29), 2, 70, -1, 5);
    SetButton(themeVideoToolbar.themeButton, 60, 60, 10, 1, 4);
}

void CMainTheme::DefaultClickToolbar()
{
    SetBand(themeClickToolbar, wxColour(30, 30, 30), wxColour(29, 29, 29), 2, 10, 60, 5);
    SetButton(themeClickToolbar.themeButton, 60, 10, 10, 0, 4);
}

void CMainTheme::DefaultVideoControl()
{
    themeVideoControl.colorBack = wxColour(0, 0, 0);
}

void CMainTheme::DefaultSliderVideo()
{
    themeSliderVideo.rectangleHeight = 10;
    themeSliderVideo.rectanglePast = wxColour(0, 0, 128);
    themeSliderVideo.rectangleNext = wxColour(48, 128, 254);
    // Only the colour of the font is set further down; its face and size keep the values they
    // already have.
    themeSliderVideo.themeFont.colorFont = kWhite;
    themeSliderVideo.colorBack = wxColour(128, 128, 128);
}

void CMainTheme::DefaultBitmapWindow()
{
    themeBitmapWindow.colorBack = wxColour(0, 0, 0);
    themeBitmapWindow.colorScreen = wxColour(50, 54, 63);
    themeBitmapWindow.colorFullscreen = wxColour(0, 0, 0);
}

void CMainTheme::DefaultScroll()
{
    themeScroll.rectangleSize = 10;
    themeScroll.colorBack = wxColour(29, 29, 29);
    themeScroll.colorTriangle = wxColour(74, 74, 74);
    themeScroll.colorTriangleActif = wxColour(128, 128, 128);
    themeScroll.colorBar = wxColour(50, 54, 63);
    themeScroll.colorBarActif = wxColour(128, 128, 128);
    themeScroll.marge = 2;
}

void CMainTheme::DefaultPane()
{
    CThemeTitleBar& bar = themePane.themeTitleBar;
    themePane.height = 20;
    bar.croixWidth = 15;
    // The cross takes the bar's height as it stands before the bar gets its own.
    bar.croixHeight = bar.height;
    // From here on the constructed height is lost: if the routine ran again on the same record,
    // the cross would take 30 from the line above.
    bar.height = 30;
    bar.marge = 5;
    bar.themeFont.colorFont = kWhite;
    bar.themeFont.fontSize = 14;
}

void CMainTheme::DefaultTree()
{
    themeTree.bgColorOne = wxColour(45, 48, 56);
    themeTree.bgColorActif = wxColour(255, 255, 255);
    themeTree.bgColorTwo = wxColour(80, 84, 91);
    // The slide and the text below are 20 high like the row, and the check box of 15 fits within
    // it, so a smaller row calls for a look at all three.
    themeTree.rowHeight = 20;
    themeTree.margeX = 5;

    themeTree.themeCheckBox.width = 15;
    themeTree.themeCheckBox.height = 15;

    CThemeTreeSlide& slide = themeTree.themeSlide;
    slide.width = 250;
    slide.height = 20;
    slide.themeFont.Set(kWhite, "Verdana", 10);
    slide.rectanglePast = wxColour(0, 0, 128);
    slide.rectangleNext = wxColour(48, 128, 254);

    themeTree.themeTexte.width = 20;
    themeTree.themeTexte.height = 20;
    themeTree.themeTexte.themeFont.Set(kWhite, "Verdana", 10);

    CThemeTreeTriangle& triangle = themeTree.themeTriangle;
    // Like the pane's cross: the height as it stands before it is set.
    triangle.elementHeight = triangle.height;
    triangle.elementWidth = 10;
    triangle.marge = 2;
    triangle.width = 10;
    // The same holds as for the pane: a second run would read this 10 and give it to elementHeight
    // in place of the constructed height.
    triangle.height = 10;
    triangle.color = wxColour(0, 0, 0);
}

// Empty but needed: Layout() names a routine for each entry, and LoadTheme() calls it through that
// pointer when the file lacks the splitter.
void CMainTheme::DefaultSplitter()
{
    // The splitter keeps its constructed values.
}

void CMainTheme::DefaultThumbnail()
{
    CThemeIcone& cell = themeThumbnail.themeIcone;
    cell.width = 200;
    cell.height = 200;
    cell.showOnlyThumbnail = 0;
    cell.colorBack = wxColour(40, 44, 53);
    cell.colorTop = wxColour(80, 84, 91);
    // Top and bottom are equal for a normal cell, while a selected one runs from 205 down to 171.
    cell.colorBottom = wxColour(80, 84, 91);
    cell.colorSelectTop = wxColour(205, 205, 205);
    cell.colorSelectBottom = wxColour(171, 171, 171);
    cell.themeFont.colorFont = kWhite;
    themeThumbnail.colorBack = wxColour(50, 54, 63);

    CThemeInfosSeparationBar& bar = themeThumbnail.themeInfosSeparationBar;
    bar.colorBack = wxColour(80, 84, 91);
    bar.colorTop = wxColour(45, 45, 48);
    bar.colorBottom = wxColour(45, 45, 48);
    // Sets the whole font, where the cell above changes just the colour and keeps its face and
    // size.
    bar.themeFont.Set(kWhite, "Verdana", 10, 4);
    bar.height = 40;
}

// A load without a BitmapInfos entry ends with these values, while InitDefaultTheme() leaves the
// constructed ones, so the two ways to a default theme differ for this record.
void CMainTheme::DefaultBitmapInfos()
{
    themeBitmapInfos.themeFont.Set(kWhite, "Verdana", 16, 0);
    themeBitmapInfos.colorBack = wxColour(61, 65, 73);
}

void CMainTheme::DefaultThumbnailToolbarZoom()
{
    CThemeToolBarZoom& zoom = themeThumbnailToolbarZoom;
    // The active font differs from the normal one in its colour alone; face and size are equal, so
    // a change to one has to be made in both to keep them alike.
    zoom.themeFontActif.Set(wxColour(48, 128, 254), "Verdana", 12, 0);
    zoom.themeFont.Set(kWhite, "Verdana", 12, 0);
    zoom.colorBack = wxColour(29, 29, 29);
    zoom.height = 30;
    zoom.checkboxHeight = 20;
    zoom.checkboxWidth = 20;
}

// Reached through the table when the file has no Folder entry; like the information band, the
// folder is not part of InitDefaultTheme().
void CMainTheme::DefaultFolder()
{
    themeFolder.colorBack = wxColour(74, 74, 74);
    themeFolder.colorFont = kWhite;
}
