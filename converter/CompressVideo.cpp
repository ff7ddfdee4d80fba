/*
 * Shows the progress of a video compression in a dialog and takes the user's wish to cancel.
 * SetText, SetPos and SetPicture touch no control: they queue events to the dialog, whose handlers
 * then update labels, gauge and picture on the UI thread. A pending flag allows one picture at a
 * time in the queue, and the box size is kept in members so that the sender can shrink a frame
 * without asking a window. The picture handler composes an off-screen bitmap, which the paint
 * handler copies to the dialog. Cancelling only lowers a flag and leaves the dialog open.
 */
#include "converter/CompressVideo.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "libPicture/LibPicture.h"
#include "libUtility/ValueEvent.h"

#include <opencv2/imgproc.hpp>

namespace
{
// A layout that gives the picture area no size of its own shows it at this.
constexpr int DefaultPictureWidth = 344;
constexpr int DefaultPictureHeight = 240;

// Gives nullptr when the id is absent or belongs to another type of control, which is why the
// handlers test their pointers.
template <class T>
T* Find(wxWindow* parent, const char* id)
{
    return dynamic_cast<T*>(parent->FindWindow(XRCID(id)));
}
}

CompressVideo::CompressVideo(wxWindow* parent, int degrees) : rotation(degrees)
{
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "CompressVideo"))
        wxLogError("The layout \"CompressVideo\" is missing.");
    // The lookups have to follow LoadDialog, which creates the controls.
    gauge = Find<wxGauge>(this, "ID_GAUGEPRG");
    progressText = Find<wxStaticText>(this, "ID_STPROGRESS");
    elapsedText = Find<wxStaticText>(this, "ID_STTIMEELAPSED");
    frameText = Find<wxStaticText>(this, "ID_STFRAME");
    missingText = Find<wxStaticText>(this, "ID_STTIMEMISSING");
    pictureArea = FindWindow(XRCID("ID_BITMAPVIDEO"));
    cancelButton = Find<wxButton>(this, "ID_BUTTON1");

    Bind(wxEVT_BUTTON, &CompressVideo::OnCancel, this, XRCID("ID_BUTTON1"));
    // Escape is the cancel button (its own id ties nothing to it).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& key) {
        if (key.GetKeyCode() == WXK_ESCAPE && key.GetModifiers() == wxMOD_NONE)
        {
            Cancel();
            return;
        }
        // Passes on every other key, without which the dialog's controls would not receive it.
        key.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, &CompressVideo::OnClose, this);
    Bind(wxEVT_PAINT, &CompressVideo::OnPaint, this);
    Connect(wxEVENT_SETPROGRESSTEXT, wxCommandEventHandler(CompressVideo::OnSetText));
    Connect(wxEVENT_SETPROGRESSRANGE, wxCommandEventHandler(CompressVideo::OnSetRange));
    Connect(wxEVENT_SETPROGRESSVALUE, wxCommandEventHandler(CompressVideo::OnSetPos));
    Connect(wxEVENT_SETBITMAP, wxCommandEventHandler(CompressVideo::OnSetPicture));

    // Only the place and size of the picture area serve: the picture is
    // painted on the dialog itself.
    wxSize box(DefaultPictureWidth, DefaultPictureHeight);
    if (pictureArea != nullptr)
    {
        pictureArea->Hide();
        box = pictureArea->GetSize();
    }
    // At least 1 by 1, since a bitmap cannot be created with an empty side.
    drawing = wxBitmap(std::max(1, box.x), std::max(1, box.y));
    // A layout that gives the area no size of its own gets the default one
    // with the first picture.
    if (box.x == 16)
        box = wxSize(DefaultPictureWidth, DefaultPictureHeight);
    // Copies for SetPicture, which reads them outside the UI thread.
    boxWidth = box.x;
    boxHeight = box.y;
}

CompressVideo::~CompressVideo() = default;

void CompressVideo::SetText(const wxString& text, int line)
{
    wxCommandEvent* event = new wxCommandEvent(wxEVENT_SETPROGRESSTEXT);
    event->SetInt(line);
    // A deep copy: the string crosses threads.
    event->SetString(wxString(text.wc_str()));
    wxQueueEvent(this, event);
}

void CompressVideo::SetPos(int range, int value)
{
    // The range goes first: events are handled in the order they are queued, so the value is then
    // checked against its own range.
    wxCommandEvent* rangeEvent = new wxCommandEvent(wxEVENT_SETPROGRESSRANGE);
    rangeEvent->SetInt(range);
    wxQueueEvent(this, rangeEvent);
    wxCommandEvent* valueEvent = new wxCommandEvent(wxEVENT_SETPROGRESSVALUE);
    valueEvent->SetInt(value);
    wxQueueEvent(this, valueEvent);
}

void CompressVideo::SetPicture(const cv::Mat& frame)
{
    // The empty test has to come first. An empty frame queues no event, so if it set the flag,
    // nothing would clear it and all later pictures would be dropped. Frames that arrive while one
    // is pending are skipped.
    if (frame.empty() || picturePending.exchange(true))
        return;
    // Reduced to the size it is drawn at, turned as it will be.
    const bool turned = rotation == 90 || rotation == -270 || rotation == 270 || rotation == -90;
    // For a quarter turn the sides are swapped for the fit only, as the frame itself is still
    // unturned. A 1920x1080 frame in a 344x240 box gets 240 / 1920 = 0.125, is reduced to 240x135
    // and later turned to 135x240.
    const float factor = FitFactor(turned ? frame.rows : frame.cols, turned ? frame.cols : frame.rows, boxWidth.load(),
                                   boxHeight.load());
    cv::Mat shown = frame;
    if (factor > 0.0f && factor < 1.0f)
        cv::resize(frame, shown,
                   cv::Size(std::max(1, static_cast<int>(frame.cols * factor)),
                            std::max(1, static_cast<int>(frame.rows * factor))),
                   0, 0, cv::INTER_AREA);
    // The event holds the picture's only reference when it crosses to the
    // UI thread.
    wxQueueEvent(this, new Lumivex::CValueEvent<wxImage>(wxEVENT_SETBITMAP,
                                                         Lumivex::Picture::CLibPicture::ConvertMatToWxImage(shown)));
}

void CompressVideo::Cancel()
{
    running = false;
}

void CompressVideo::OnCancel(wxCommandEvent&)
{
    Cancel();
}

void CompressVideo::OnClose(wxCloseEvent& event)
{
    // The close box asks for a cancel; the dialog stays until the
    // compression has finished its file, and the job then closes it.
    if (event.CanVeto())
    {
        Cancel();
        event.Veto();
        return;
    }
    // A close that cannot be vetoed only hides the dialog; it is not destroyed here.
    Hide();
}

void CompressVideo::OnSetText(wxCommandEvent& event)
{
    wxStaticText* label = progressText;
    switch (event.GetInt())
    {
    case 1:
        label = elapsedText;
        break;
    case 2:
        label = frameText;
        break;
    case 3:
        label = missingText;
        break;
    default:
        break;
    }
    if (label != nullptr)
        label->SetLabel(event.GetString());
}

void CompressVideo::OnSetRange(wxCommandEvent& event)
{
    if (gauge != nullptr && event.GetInt() != gauge->GetRange())
    {
        gauge->SetRange(event.GetInt());
        gauge->Refresh();
    }
}

void CompressVideo::OnSetPos(wxCommandEvent& event)
{
    if (gauge == nullptr || gauge->GetRange() <= 0)
        return;
    const int value = event.GetInt();
    // The gauge stops one step short of full: a value of 100 in a range of 100 is shown as 99.
    gauge->SetValue(value < gauge->GetRange() ? value : gauge->GetRange() - 1);
    gauge->Refresh();
}

// The largest factor at which the picture fits the box with its proportions kept, or 0 for an
// empty picture. The longer side sets a first factor, which the checks then lower if needed:
// 1000x900 in 344x240 starts at 0.344, but 900 * 0.344 is about 310, so it becomes 240 / 900,
// about 0.267.
float CompressVideo::FitFactor(int width, int height, int boxWidth, int boxHeight)
{
    if (width <= 0 || height <= 0)
        return 0.0f;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    float factor = height < width ? boxWidth / w : boxHeight / h;
    if (h * factor > boxHeight)
        factor = boxHeight / h;
    if (w * factor > boxWidth)
        factor = boxWidth / w;
    return factor;
}

// The area is hidden, yet its position and size still say where to paint. Without one, the picture
// goes to the top left corner.
wxRect CompressVideo::GetPictureRect() const
{
    if (pictureArea == nullptr)
        return wxRect(0, 0, drawing.GetWidth(), drawing.GetHeight());
    return wxRect(pictureArea->GetPosition(), pictureArea->GetSize());
}

void CompressVideo::OnSetPicture(wxCommandEvent& event)
{
    // Cleared before anything can return, so that an event without a usable picture does not block
    // the following ones.
    picturePending = false;
    const wxImage* carried = Lumivex::CValueEvent<wxImage>::ValueOf(event);
    if (carried == nullptr)
        return;
    const wxImage& picture = *carried;
    wxSize box = pictureArea != nullptr ? pictureArea->GetSize() : drawing.GetSize();
    if (box.x == 16)
    {
        box = wxSize(DefaultPictureWidth, DefaultPictureHeight);
        // The area itself is resized too, because GetPictureRect reads its size when painting.
        if (pictureArea != nullptr)
            pictureArea->SetSize(box);
        drawing = wxBitmap(box.x, box.y);
    }
    boxWidth = box.x;
    boxHeight = box.y;
    if (picture.IsOk() && box.x > 0 && box.y > 0)
    {
        wxImage turned = picture;
        switch (rotation)
        {
        case 90:
        case -270:
            turned = turned.Rotate90(true);
            break;
        case 180:
        case -180:
            turned = turned.Rotate180();
            break;
        case 270:
        case -90:
            // 180 degrees and then 90 clockwise make 270 clockwise, the same as -90.
            turned = turned.Rotate180().Rotate90(true);
            break;
        default:
            break;
        }
        // Fitted again after the turn. Unlike in SetPicture, the factor may exceed 1 here, so a
        // small picture is enlarged to the box.
        const float factor = FitFactor(turned.GetWidth(), turned.GetHeight(), box.x, box.y);
        const int scaledWidth = std::max(1, static_cast<int>(turned.GetWidth() * factor));
        const int scaledHeight = std::max(1, static_cast<int>(turned.GetHeight() * factor));
        scaledPicture = turned.Scale(scaledWidth, scaledHeight, wxIMAGE_QUALITY_NORMAL);
        if (drawing.GetWidth() != box.x || drawing.GetHeight() != box.y)
            drawing = wxBitmap(box.x, box.y);
        wxMemoryDC memory(drawing);
        memory.SetBackground(*wxBLACK_BRUSH);
        memory.Clear();
        // Centred on the black ground: a 135x240 picture in a 344x240 box starts at x = 104, y =
        // 0.
        memory.DrawBitmap(wxBitmap(scaledPicture), (box.x - scaledWidth) / 2, (box.y - scaledHeight) / 2);
        // Releases the bitmap from the memory DC before it is drawn elsewhere, since a bitmap may
        // be selected into only one DC at a time.
        memory.SelectObject(wxNullBitmap);
        // GTK 3 draws only from a paint handler.
        RefreshRect(GetPictureRect(), false);
    }
}

void CompressVideo::OnPaint(wxPaintEvent&)
{
    // Created even when there is nothing to draw, as wxWidgets requires in a paint handler. Until
    // the first picture has arrived, scaledPicture is not valid and nothing is drawn.
    wxPaintDC dc(this);
    if (drawing.IsOk() && scaledPicture.IsOk())
        dc.DrawBitmap(drawing, GetPictureRect().GetPosition());
}
