/*
 * Builds the about window: a title band, a scrolling two-column tree of program facts and library
 * versions, and a bar with the Close button. The frame's constructor fills the themes and creates
 * the body, which makes the tree content, attaches it to the tree window and has it collect its
 * rows and lay out its cells. Only then is the width of the content known, so the frame sizes
 * itself last. Closing and the one-shot timer are passed on to the application object when there
 * is one. Later size events stack band, tree and button bar again.
 */
#include "libScanner/IntroFrame.h"

#include "libScanner/LibraryVersions.h"
#include "libScanner/ScannerEvents.h"
#include "libScanner/ScannerInterface.h"
#include "libUtility/Trace.h"
#include "libUtility/Version.h"
#include "libWindow/TreeElementTexte.h"
#include "libWindow/TreeElementTexteClick.h"
#include "libWindow/TreeElementTriangle.h"
#include "libWindow/TreeWindow.h"
#include "platform/ondemand/OnDemand.h"
#include "resources/ResourceLibrary.h"
#include "theme/Theme.h"

#include <SDL.h>
#include <avif/avif.h>
#include <cairo.h>
#include <curl/curl.h>
#include <exiv2/version.hpp>
#include <jconfig.h>
#include <jxl/decode.h>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <librsvg/rsvg.h>
#include <opencv2/core/utility.hpp>
#include <poppler/cpp/poppler-version.h>
#include <qpdf/QPDF.hh>
#include <sqlite3.h>
#include <tesseract/baseapi.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <wx/accel.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

extern "C" {
#include <libavutil/avutil.h>
}

#include <cstdio>

using namespace Lumivex::Introduction;
using namespace Lumivex::Window;

namespace
{
// Takes the three parts already unpacked; signed values from the callers become unsigned at the
// call, which is what %u needs.
wxString Dotted(unsigned major, unsigned minor, unsigned patch)
{
    return wxString::Format("%u.%u.%u", major, minor, patch);
}

// The first line of a library's own version text.
wxString FirstLine(const char* text)
{
    // A null text gives an empty string, which the table then shows as a name without a value.
    if (text == nullptr)
        return wxString();
    wxString line = wxString::FromUTF8(text).BeforeFirst('\n');
    // Drops trailing white space, such as a carriage return left before the cut, so that a caller
    // taking the last word does not get an empty one.
    line.Trim();
    return line;
}
}

wxString Lumivex::Introduction::AboutTitle()
{
    // The literals are joined by the preprocessor's output, so LUMIVEX_VERSION has to stay a
    // string literal, not a number or a variable.
    return "LUMIVEX " LUMIVEX_VERSION;
}

// Rows come back in display order, as CInfoAbout::Init adds them to the tree without sorting.
std::vector<std::pair<wxString, wxString>> Lumivex::Introduction::LinkedLibraryVersions()
{
    // A library opened on demand is asked for its version only when it is
    // there: the about window must not end the program over one.
    const auto when = [](const char* library, const auto& version) -> wxString {
        // An empty answer means the library can be used. The version function is passed in
        // uncalled and runs only in that case; otherwise the row says what is missing.
        const std::string missing = Lumivex::OnDemand::MissingLibrary({library});
        return missing.empty() ? wxString(version()) : "not available (" + wxString::FromUTF8(missing) + ")";
    };
    std::vector<std::pair<wxString, wxString>> rows;
    // CInfoAbout::Init looks for this exact name to turn the row into a link, so both texts must
    // change together.
    rows.emplace_back("LibCairo",
                      wxString(cairo_version_string()) + " - Mozilla Public License (MPL) - Click to see licence");
    rows.emplace_back("SQLite", sqlite3_libversion());
    rows.emplace_back("Exiv 2", wxString(Exiv2::versionString()));
    rows.emplace_back("FFMpeg", when("avutil", [] { return av_version_info(); }));
    // The text is the library's name, a space and the number; only the last word is kept.
    rows.emplace_back("wxWidgets", wxGetLibraryVersionInfo().GetVersionString().AfterLast(' '));
    // This number is a constant of the header, packed in decimal with three digits for each lower
    // part: 2001005 gives 2, then 2001 % 1000 = 1, then 5, shown as "2.1.5".
    rows.emplace_back("Turbo JPEG",
                      Dotted(LIBJPEG_TURBO_VERSION_NUMBER / 1000000, LIBJPEG_TURBO_VERSION_NUMBER / 1000 % 1000,
                             LIBJPEG_TURBO_VERSION_NUMBER % 1000));
    rows.emplace_back("FreeImage", when("freeimage", [] { return FreeImageVersion(); }));
    rows.emplace_back("SDL 2", when("SDL2", [] {
                          SDL_version sdl;
                          SDL_GetVersion(&sdl);
                          return Dotted(sdl.major, sdl.minor, sdl.patch);
                      }));
    rows.emplace_back("libde265", when("de265", [] { return de265_get_version(); }));
    rows.emplace_back("heif", when("heif", [] { return heif_get_version(); }));
    rows.emplace_back("Avif", when("avif", [] { return avifVersion(); }));
    // Packed in decimal like the Turbo JPEG number, but asked of the library at run time: 8002
    // becomes "0.8.2".
    rows.emplace_back("JPEG XL", when("jxl", [] {
                          const uint32_t jxl = JxlDecoderVersion();
                          return Dotted(jxl / 1000000, jxl / 1000 % 1000, jxl % 1000);
                      }));
    // Packed in bytes, not in decimal: 0x010300 gives 1, 3 and 0, shown as "1.3.0".
    const int webp = WebPGetDecoderVersion();
    rows.emplace_back("WebP", Dotted(webp >> 16, (webp >> 8) & 0xff, webp & 0xff));
    rows.emplace_back("libpng", PngVersion());
    rows.emplace_back("libtiff", FirstLine(TIFFGetVersion()).AfterLast(' '));
    rows.emplace_back("Libraw", when("raw", [] { return LibRawVersion(); }));
    rows.emplace_back("librsvg", Dotted(rsvg_major_version, rsvg_minor_version, rsvg_micro_version));
    rows.emplace_back("QPDF", wxString(QPDF::QPDFVersion()));
    rows.emplace_back("libPoppler", wxString(poppler::version_string()));
    rows.emplace_back("Tesseract", when("tesseract", [] { return tesseract::TessBaseAPI::Version(); }));
    rows.emplace_back("Leptonica", when("lept", [] { return LeptonicaVersion(); }));
    rows.emplace_back("OpenCV", wxString(cv::getVersionString()));
    rows.emplace_back("libcurl", when("curl", [] {
                          const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
                          return curl != nullptr ? wxString(curl->version) : wxString();
                      }));
    return rows;
}

// ---- Title band ----

CTitleIntro::CTitleIntro(wxWindow* parent, wxWindowID id, const CThemeIntroLogo& theme)
    : CWindowMain("CTitleIntro", parent, id), themeIntroLogo(theme)
{
    themeIntroLogo.colorBack = theme.colorBack;
    Connect(wxEVT_PAINT, wxPaintEventHandler(CTitleIntro::OnPaint));
}

// Only repaints. The band's height depends on the text but is set by the frame's OnSize, so a
// title set later gets its new height at the next size event.
void CTitleIntro::SetTitle(const wxString& text)
{
    title = text;
    Refresh();
}

// Measured with a client DC because the frame asks during layout, outside any paint event.
int CTitleIntro::GetPreferredHeight()
{
    wxClientDC dc(this);
    return GetSizeTexte(&dc, title, themeIntroLogo.themeFont).GetHeight();
}

int CTitleIntro::TextX(wxDC& dc)
{
    const wxSize size = GetSizeTexte(&dc, title, themeIntroLogo.themeFont);
    // Centres the text: 400 wide in a band of 600 starts at 100. Text wider than the band gives a
    // negative start, so both ends are cut equally.
    return (GetWindowWidth() - size.GetWidth()) / 2;
}

void CTitleIntro::OnPaint(wxPaintEvent&)
{
    // Created before the size test on purpose: a paint handler must make its paint DC even when it
    // draws nothing, or some platforms keep sending paint events.
    wxPaintDC dc(this);
    if (GetWindowWidth() < 1 || GetWindowHeight() < 1)
        return;
    FillRect(&dc, wxRect(0, 0, GetWindowWidth(), GetWindowHeight()), themeIntroLogo.colorBack);
    DrawTexte(&dc, title, TextX(dc), 0, themeIntroLogo.themeFont);
}

// ---- Information tree ----

CInfoAbout::CInfoAbout(const CThemeTree& theme, CTreeElementControlInterface* control)
{
    CTreeControlTheme(theme, control);
    // Scaled from the theme passed in, not from the stored copy, so the ratio is applied once.
    themeTree.rowHeight = CTheme::ScaleValue(theme.rowHeight);
}

CInfoAbout::~CInfoAbout()
{
    ClearData();
}

int CInfoAbout::TextWidth(const wxString& text) const
{
    // A one-pixel bitmap is enough to give the memory DC something to measure with, so widths can
    // be found without a window. The margin added below keeps neighbouring columns apart.
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    return CWindowMain::GetSizeTexte(&dc, text, themeTree.themeTexte.themeFont).GetWidth() + marge;
}

void CInfoAbout::Init()
{
    // Makes a second call replace the rows instead of adding them again.
    ClearData();
    auto add = [this](const CTreeDataTree::preorder_iterator& parent, const wxString& key, const wxString& value) {
        auto* data = new CTreeData();
        data->SetKey(key);
        data->SetValue(value);
        treeData.add_child(parent, data);
    };
    auto* info = new CTreeData();
    info->SetKey("Information");
    info->SetParent(true);
    // Inserting before the end puts the node at the top level, after the groups already there; the
    // rows below it are added as its children.
    CTreeDataTree::preorder_iterator top = treeData.insert_before(treeData.end(), info);
    add(top, "Developer", "The Lumivex developers");
    // The one version of the build, as the title band shows it.
    add(top, "Version", LUMIVEX_VERSION);
    add(top, "Copyright", "2025 - 2026");

    auto* libraries = new CTreeData();
    libraries->SetKey("External Library");
    libraries->SetParent(true);
    CTreeDataTree::preorder_iterator group = treeData.insert_before(treeData.end(), libraries);
    for (const auto& [name, version] : LinkedLibraryVersions())
    {
        // This row gets the link type of data, which CreateChildTree recognises by its class and
        // gives a clickable value cell. The other rows stay plain text.
        if (name == "LibCairo")
        {
            auto* link = new CTreeDataLink();
            link->SetKey(name);
            link->SetValue(version);
            link->SetLinkPath("mpl11.pdf");
            link->SetLinkType(1);
            treeData.add_child(group, link);
        }
        else
        {
            add(group, name, version);
        }
    }
    // Comes last because the cells are made from the finished tree; rows added afterwards would
    // have none.
    CreateElement();
}

// Lays the tree out in two passes: the first walks every node to find the column widths, the
// second creates the cells line by line with those widths.
void CInfoAbout::CreateElement()
{
    ClearElements();
    // Reset first, since the pass below only ever raises them; a new layout could otherwise never
    // become narrower.
    widthKey = 0;
    widthValue = 0;
    const int row = GetRowHeight();
    // Column widths first, so that every value cell starts at one column.
    for (CTreeDataTree::preorder_iterator it = treeData.begin(); it != treeData.end(); ++it)
    {
        const int depth = CTreeDataTree::depth(it);
        // Reserves the indent plus one triangle at every depth. With rows of 20 and a margin of 5,
        // a top-level key needs 25 plus its text, and a child 50 plus its text.
        widthKey = std::max(widthKey, (depth + 1) * (row + marge) + TextWidth((*it)->GetKey()));
        if (!(*it)->GetValue().empty())
            widthValue = std::max(widthValue, TextWidth((*it)->GetValue()));
    }
    int line = 0;
    // Steps through the top level only, as a sibling iterator does not descend; children are
    // handled by CreateChildTree.
    for (CTreeDataTree::sibling_iterator it(treeData.begin().node); it.node != treeData.end().node; ++it)
    {
        CTreeData* data = *it;
        CreatePositionElement(0, line * row, line, 0, row, row, ELEMENT_TRIANGLE, CreateTriangleElement(row, row, true),
                              data, false);
        const int keyWidth = widthKey - row - marge;
        CreatePositionElement(row + marge, line * row, line, 0, keyWidth, row, ELEMENT_TEXTE,
                              CreateTexteElement(keyWidth, row, data->GetKey()), data, false);
        ++line;
        CreateChildTree(it, line, 1);
    }
    nbRow = line;
    columnWidths = {widthKey, widthValue};
}

// Creates the cells of one level of children and calls itself for a child that has its own. On
// return, line is the first free one.
void CInfoAbout::CreateChildTree(CTreeDataTree::sibling_iterator& parent, int& line, const int& depth)
{
    const int row = GetRowHeight();
    const int indent = depth * (row + marge);
    for (CTreeDataTree::sibling_iterator child = CTreeDataTree::children_begin(parent);
         child != CTreeDataTree::children_end(parent); ++child)
    {
        CTreeData* data = *child;
        // The actual children decide, not the parent flag of the data. A node treated as a group
        // shows its key only, even if it has a value.
        if (CTreeDataTree::child_count(child) > 0)
        {
            CreatePositionElement(indent, line * row, line, 0, row, row, ELEMENT_TRIANGLE,
                                  CreateTriangleElement(row, row, true), data, false);
            CreatePositionElement(
                indent + row + marge, line * row, line, 0, widthKey - indent - row - marge, row, ELEMENT_TEXTE,
                CreateTexteElement(widthKey - indent - row - marge, row, data->GetKey()), data, false);
            ++line;
            CreateChildTree(child, line, depth + 1);
            continue;
        }
        // A leaf has no triangle, so its key starts where one would be and runs to the end of the
        // key column.
        CreatePositionElement(indent, line * row, line, 0, widthKey - indent, row, ELEMENT_TEXTE,
                              CreateTexteElement(widthKey - indent, row, data->GetKey()), data, false);
        if (!data->GetValue().empty())
        {
            // The link test must come before the plain case, because a link is also a CTreeData
            // and would otherwise be shown as ordinary text. Value cells have x 0, counted from
            // their own column.
            if (auto* link = dynamic_cast<CTreeDataLink*>(data))
                CreatePositionElement(0, line * row, line, 1, widthValue, row, ELEMENT_TEXTECLICK,
                                      CreateTexteClickElement(widthValue, row, data->GetValue(), link->GetLinkPath(),
                                                              link->GetLinkType()),
                                      data);
            else
                CreatePositionElement(0, line * row, line, 1, widthValue, row, ELEMENT_TEXTE,
                                      CreateTexteElement(widthValue, row, data->GetValue()), data, false);
        }
        ++line;
    }
}

void CInfoAbout::ClickOnElement(CPositionElement* element, wxWindow* window, const int& x, const int& y, const int&,
                                const int&)
{
    // Only the value cells act: key cells and triangles keep the groups open.
    if (element == nullptr || element->GetColumn() != 1 || element->GetTreeElement() == nullptr)
        return;
    // The coordinates arrive as const references; ClickElement is given local copies to work on.
    int cellX = x;
    int cellY = y;
    element->GetTreeElement()->ClickElement(window, cellX, cellY);
}

void CInfoAbout::UpdateScreenRatio()
{
    LUMIVEX_TRACE("CInfoAbout::UpdateScreenRatio()\n");
    if (treeElementControl != nullptr)
        treeElementControl->UpdateTreeControl();
}

// ---- Body ----

CMyCentralWindowIntro::CMyCentralWindowIntro(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll,
                                             const CThemeTree& theme)
    : CTreeWithScrollbar("CMyCentralWindowIntro", parent, id, themeScroll, theme)
{
    // The tree window is handed over as the control to notify and must know the content in turn.
    // The update follows Init, when rows and widths exist.
    infoAbout = new CInfoAbout(theme, treeWindow);
    treeWindow->SetTreeControl(infoAbout);
    infoAbout->Init();
    treeWindow->UpdateTreeControl();
}

CMyCentralWindowIntro::~CMyCentralWindowIntro()
{
    // The tree window still exists while this body runs, so it has to let go of the content first;
    // it would otherwise hold a pointer to a deleted object.
    if (treeWindow != nullptr)
        treeWindow->SetTreeControl(nullptr);
    delete infoAbout;
}

// ---- Frame ----

MyFrameIntro::MyFrameIntro(const wxString& title, const wxString& text, const wxPoint& position, const wxSize& size,
                           ISCannerInterface* app)
    : wxFrame(nullptr, wxID_ANY, title, position, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxCLIP_CHILDREN),
      application(app)
{
    // Declared outside the block because the scroll theme is read again for the window's width,
    // while the CIntroTheme that fills them is needed only inside it.
    CThemeScrollBar scrollTheme;
    CThemeTree treeTheme;
    CThemeIntroLogo logoTheme;
    {
        CIntroTheme theme;
        theme.GetScrollTheme(&scrollTheme);
        theme.GetTreeTheme(&treeTheme);
        theme.GetIntroLogoTheme(&logoTheme);
        body = new CMyCentralWindowIntro(this, wxID_ANY, scrollTheme, treeTheme);
        titleIntro = new CTitleIntro(this, wxID_ANY, logoTheme);
    }
    titleIntro->SetTitle(text);

    buttonBar = new wxPanel(this, wxID_ANY);
    // The button and the Escape key share this id, so both end in Close() and then in OnClose.
    closeButton = new wxButton(buttonBar, wxID_CLOSE, _("&Close"));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    row->Add(closeButton, 0, wxALL, 5);
    buttonBar->SetSizerAndFit(row);
    closeButton->SetDefault();

    // Wide enough for the widest row, within the screen.
    const int wanted = body->GetInfoAbout()->GetControlWidth() +
                       CTheme::ScaleValue(scrollTheme.rectangleSize + 2 * scrollTheme.marge) + 10;
    const int screen = wxGetClientDisplayRect().GetWidth();
    const wxSize client = GetClientSize();
    // The screen limit is applied last and so wins: a client width of 500 with 900 wanted becomes
    // 900, but 800 on a screen of 800. The height is kept.
    SetClientSize(std::min(std::max(client.GetWidth(), wanted), screen), client.GetHeight());

    wxAcceleratorEntry escape(wxACCEL_NORMAL, WXK_ESCAPE, wxID_CLOSE);
    // An accelerator arrives as a menu command, not as a button click, which is why the id is
    // bound for both event types below.
    SetAcceleratorTable(wxAcceleratorTable(1, &escape));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);

    timer = new wxTimer(this, Lumivex::Scanner::kIntroTimerId);
    // Connected after the children are created, since OnSize uses the band, body and button bar
    // without testing for null.
    Connect(wxEVT_CLOSE_WINDOW, wxCloseEventHandler(MyFrameIntro::OnClose));
    Connect(wxEVT_SIZE, wxSizeEventHandler(MyFrameIntro::OnSize));
    Connect(Lumivex::Scanner::kIntroTimerId, wxEVT_TIMER, wxTimerEventHandler(MyFrameIntro::OnTimer));
    // Fires once, 200 ms later, when the event loop is running; the handler is connected before
    // the start.
    timer->StartOnce(200);
}

MyFrameIntro::~MyFrameIntro()
{
    // The timer is not a child window, so the frame must free it itself, stopped first so that it
    // cannot fire for a frame being destroyed.
    if (timer->IsRunning())
        timer->Stop();
    delete timer;
}

// The event is not skipped, so the default handling, which would destroy the frame, does not run.
// Without an application a close that can be vetoed only hides the window, ready to be shown
// again.
void MyFrameIntro::OnClose(wxCloseEvent& event)
{
    if (application != nullptr)
        application->HideAbout();
    else if (event.CanVeto())
        Show(false);
}

void MyFrameIntro::OnSize(wxSizeEvent& event)
{
    const wxSize size = event.GetSize();
    const wxSize client = GetClientSize();
    // Falls back to the size in the event while the client area is reported as empty.
    const int width = client.GetWidth() > 0 ? client.GetWidth() : size.GetWidth();
    const int height = client.GetHeight() > 0 ? client.GetHeight() : size.GetHeight();
    const int titleHeight = titleIntro->GetPreferredHeight();
    const int barHeight = buttonBar->GetBestSize().GetHeight();
    titleIntro->SetSize(0, 0, width, titleHeight);
    // The body gets what band and bar leave: with a height of 400, a band of 40 and a bar of 35 it
    // is 325 high. In a very low window it becomes 0, never negative.
    body->SetSize(0, titleHeight, width, std::max(0, height - titleHeight - barHeight), wxSIZE_AUTO);
    buttonBar->SetSize(0, height - barHeight, width, barHeight);
    // Lets the stretch spacer take up the new width, which keeps the Close button at the right
    // edge.
    buttonBar->Layout();
}

void MyFrameIntro::OnTimer(wxTimerEvent&)
{
    if (application != nullptr)
        application->OnAboutTimer();
}
