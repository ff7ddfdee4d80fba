#pragma once
// The modeless progress dialog of a compression: four text lines, a gauge,
// the last converted picture and the user's cancel. The transcoder's threads
// reach it only through the queued setters and IsRunning; every widget is
// touched on the UI thread.
#include <atomic>

#include <opencv2/core.hpp>
#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/image.h>

class wxButton;
class wxGauge;
class wxStaticText;
class wxWindow;

// Integer event types the dialog's setters queue to itself. Each event
// carries its data by value, so one dropped with the dialog frees it.
inline constexpr int wxEVENT_SETPROGRESSTEXT = 167;   // int: line; string: the text
inline constexpr int wxEVENT_SETPROGRESSRANGE = 168;  // int: range
inline constexpr int wxEVENT_SETPROGRESSVALUE = 169;  // int: value
inline constexpr int wxEVENT_SETBITMAP = 223;         // a CValueEvent<wxImage>

class CompressVideo : public wxDialog
{
public:
    CompressVideo(wxWindow* parent, int rotation);
    ~CompressVideo() override;

    // False once the user cancelled (button or close box). Any thread.
    bool IsRunning() const { return running.load(); }
    // Stops the compression as the cancel button does (a signal to end).
    void Stop() { running = false; }

    // Queued setters, callable from any thread. Lines: 0 progress,
    // 1 elapsed time, 2 frame rate, 3 remaining time.
    void SetText(const wxString& text, int line);
    void SetPos(int range, int value);
    // A picture larger than it is shown is reduced here, on the caller's
    // thread; while one is still waiting to be drawn, a newer one is
    // dropped (the worker may be faster than the screen).
    void SetPicture(const cv::Mat& frame);
    // The size the pictures are fitted into. Any thread.
    wxSize GetPictureBoxSize() const { return wxSize(boxWidth.load(), boxHeight.load()); }

    // The area the picture is drawn into, and the last scaled picture.
    wxRect GetPictureRect() const;
    wxImage GetScaledPicture() const { return scaledPicture; }

    // The scale factor that fits a width x height picture into a box.
    static float FitFactor(int width, int height, int boxWidth, int boxHeight);

private:
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSetText(wxCommandEvent& event);
    void OnSetRange(wxCommandEvent& event);
    void OnSetPos(wxCommandEvent& event);
    void OnSetPicture(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void Cancel();

    wxGauge* gauge = nullptr;
    wxStaticText* progressText = nullptr;
    wxStaticText* elapsedText = nullptr;
    wxStaticText* frameText = nullptr;
    wxStaticText* missingText = nullptr;
    wxWindow* pictureArea = nullptr;
    wxButton* cancelButton = nullptr;
    std::atomic<bool> running{true};
    std::atomic<bool> picturePending{false};
    std::atomic<int> boxWidth{0};
    std::atomic<int> boxHeight{0};
    int rotation = 0;
    wxBitmap drawing;
    wxImage scaledPicture;
};
