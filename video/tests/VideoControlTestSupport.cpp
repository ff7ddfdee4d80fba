/*
 * Builds the stage for the control tests and the evidence they judge by. VideoRig nests frame,
 * host and canvas, attaches a CaptureControl to the canvas and gives it a RecordingOwner; the
 * control's callbacks append to the owner's list, and each render leaves a copy of the drawn
 * picture behind a mutex. Tests poll that list and that picture. The clip functions run ffmpeg
 * only when the file is not yet in the fixture folder, and FfmpegFrame supplies a reference
 * picture made without the control.
 */
#include "video/tests/VideoControlTestSupport.h"

#include <GL/gl.h>

#include <algorithm>
#include <fstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"
#include "video/tests/PlayerTestSupport.h"
#include "video/tests/VideoTestSupport.h"

namespace video_test
{
// The record is only read, neither kept nor freed. 3000000 is stored as 3000, the same unit as the
// positions, and a null record as -1.
void RecordingOwner::SetVideoDuration(CVideoDuration* duration)
{
    calls.push_back({"duration", duration != nullptr ? duration->duration / 1000 : -1});
}

int RecordingOwner::Count(const std::string& name) const
{
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const OwnerCall& call) { return call.name == name; }));
}

std::vector<std::string> RecordingOwner::Events() const
{
    std::vector<std::string> names;
    for (const OwnerCall& call : calls)
    {
        if (call.name != "position" && call.name != "duration")
            names.push_back(call.name);
    }
    return names;
}

// Searches from the back, so the 0 reported at a stop hides earlier positions. A wait for a value
// above 0 rejects both that 0 and the -1 of an empty record.
int64_t RecordingOwner::LastPosition() const
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    {
        if (it->name == "position")
            return it->value;
    }
    return -1;
}

void CaptureControl::AfterRender()
{
    wxWindow* window = GetCanvas();
    if (window == nullptr)
        return;
    const wxSize size = window->GetSize();
    cv::Mat pixels(size.GetHeight(), size.GetWidth(), CV_8UC3);
    // The default alignment of 4 pads rows, but the Mat is packed: at width 481 a row has 1443
    // bytes and GL would write 1444.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The new picture is still in the back buffer here; after a swap its contents are undefined.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, size.GetWidth(), size.GetHeight(), GL_RGB, GL_UNSIGNED_BYTE, pixels.data);
    // GL delivers the bottom row first.
    cv::flip(pixels, pixels, 0);
    std::lock_guard<std::mutex> hold(lock);
    // Shares the buffer instead of copying it, which holds because each call allocates its own
    // pixels. The slow read stays outside the lock.
    frame = pixels;
    ++paints;
}

cv::Mat CaptureControl::Frame()
{
    std::lock_guard<std::mutex> hold(lock);
    return frame.clone();
}

void CaptureControl::Change(const std::function<void(CVideoEffectParameter&)>& edit)
{
    // The caller owns the returned record; it is freed when this method ends, after UpdateFiltre
    // has had it.
    std::unique_ptr<CVideoEffectParameter> record(GetVideoEffectParameter());
    edit(*record);
    UpdateFiltre(record.get());
    RefreshPicture();
}

EventHost::EventHost(wxWindow* parent, const wxSize& size) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), size)
{
    for (int type : {wxEVENT_SETCONTROLSIZE, wxEVENT_SETPOSITION, wxEVENT_LEFTPOSITION, wxEVENT_RIGHTPOSITION,
                     wxEVENT_TOPPOSITION, wxEVENT_BOTTOMPOSITION})
        Connect(type, wxCommandEventHandler(EventHost::OnPosted));
}

void EventHost::OnPosted(wxCommandEvent& event)
{
    types.push_back(event.GetEventType());
    // The receiver frees the payloads.
    if (event.GetEventType() == wxEVENT_SETCONTROLSIZE || event.GetEventType() == wxEVENT_SETPOSITION)
    {
        // Only these two types carry an int array. The pointer is cleared so that nothing later in
        // the event's life uses the freed memory.
        delete[] static_cast<int*>(event.GetClientData());
        event.SetClientData(nullptr);
    }
}

int EventHost::Count(int type) const
{
    return static_cast<int>(std::count(types.begin(), types.end(), type));
}

// Later calls return the object made by the first, so a changed setting stays changed for the
// tests that follow.
CLumivexConfigParam* Settings()
{
    if (CConfigParamInit::GetConfigParam() == nullptr)
    {
        auto* settings = new CLumivexConfigParam();
        CConfigParamInit::Initialize(settings);
    }
    return CConfigParamInit::GetConfigParam();
}

VideoRig::VideoRig(int width, int height)
{
    Settings();
    frame = LumivexTest::MakeFrame(width, height, "video control");
    // Host and canvas are owned by their wx parents and go with the frame; the rig holds plain
    // pointers to them.
    host = new EventHost(frame, wxSize(width, height));
    canvas = new Lumivex::Window::CBitmapWnd3D(host, wxID_ANY);
    control = std::make_unique<CaptureControl>(&owner);
    canvas->SetRenderInterface(control.get());
    canvas->SetSize(0, 0, width, height);
    LumivexTest::RunUntil([this] { return canvas->IsShownOnScreen(); }, 2000);
    LumivexTest::RunFor(50);
}

void VideoRig::DestroyControl()
{
    if (!control)
        return;
    // The canvas must let go of the control first, or it would keep a pointer to a deleted object.
    // A second call returns early above.
    canvas->UpdateRenderInterface(nullptr);
    control.reset();
}

VideoRig::~VideoRig()
{
    // The control goes while its canvas still exists, since its render threads read the canvas in
    // AfterRender.
    DestroyControl();
    frame->Destroy();
    // Destroy only queues a top-level window for deletion; the event loop has to run to carry it
    // out.
    LumivexTest::RunFor(20);
}

bool VideoRig::Play(const std::string& file, int timeoutMs)
{
    // Counted beforehand, so a start left from an earlier file does not satisfy the wait: with 1
    // recorded, it waits for 2.
    const int starts = owner.Count("start");
    control->PlayVideoFile(wxString::FromUTF8(file));
    return LumivexTest::RunUntil([&] { return owner.Count("start") > starts; }, timeoutMs);
}

bool VideoRig::WaitForCall(const std::string& name, int count, int timeoutMs)
{
    return LumivexTest::RunUntil([&] { return owner.Count(name) >= count; }, timeoutMs);
}

cv::Vec3b VideoRig::Centre()
{
    const cv::Mat picture = control->Frame();
    // Before the first render the picture is empty; black makes PrimaryOf answer -1, so it never
    // passes for a colour.
    if (picture.empty())
        return cv::Vec3b(0, 0, 0);
    return picture.at<cv::Vec3b>(picture.rows / 2, picture.cols / 2);
}

int PrimaryOf(const cv::Vec3b& rgb)
{
    for (int channel = 0; channel < 3; ++channel)
    {
        // One channel must exceed 180 and the other two stay at 70 or below, which leaves room for
        // conversion losses: (200, 60, 60) is 0, while yellow (255, 255, 0) is -1.
        bool primary = rgb[channel] > 180;
        for (int other = 0; other < 3; ++other)
        {
            if (other != channel && rgb[other] > 70)
                primary = false;
        }
        if (primary)
            return channel;
    }
    return -1;
}

std::string ColourClip()
{
    const std::string path = FixtureFolder() + "/rgb.mkv";
    if (std::ifstream(path).good())
        return path;
    // Green is given as 0x00FF00 because ffmpeg's named green has only 128, too dark for
    // PrimaryOf. A keyframe interval of 25 puts a keyframe at each colour change, so a seek to 2 s
    // can start on the first blue frame.
    MakeWithFfmpeg({"-f",
                    "lavfi",
                    "-i",
                    "color=c=red:s=320x240:r=25:d=1",
                    "-f",
                    "lavfi",
                    "-i",
                    "color=c=0x00FF00:s=320x240:r=25:d=1",
                    "-f",
                    "lavfi",
                    "-i",
                    "color=c=blue:s=320x240:r=25:d=1",
                    "-filter_complex",
                    "[0:v][1:v][2:v]concat=n=3:v=1:a=0",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "ultrafast",
                    "-bf",
                    "0",
                    "-g",
                    "25",
                    "-pix_fmt",
                    "yuv420p",
                    path});
    return path;
}

std::string QuadrantClip(const std::string& name, int width, int height, const std::vector<std::string>& extra,
                         double seconds)
{
    const std::string path = FixtureFolder() + "/" + name;
    // The name alone is the key: another size, length or set of extra arguments needs its own
    // name, or the earlier clip is returned.
    if (std::ifstream(path).good())
        return path;
    const std::string picture =
        FixtureFolder() + "/quadrants_" + std::to_string(width) + "x" + std::to_string(height) + ".png";
    cv::Mat quadrants(height, width, CV_8UC3);
    const int hw = width / 2;
    const int hh = height / 2;
    // OpenCV stores BGR, so (0, 0, 255) is red. For odd sizes the right and bottom parts take the
    // extra pixel: width 321 splits into 160 and 161.
    quadrants(cv::Rect(0, 0, hw, hh)).setTo(cv::Scalar(0, 0, 255));
    quadrants(cv::Rect(hw, 0, width - hw, hh)).setTo(cv::Scalar(0, 255, 0));
    quadrants(cv::Rect(0, hh, hw, height - hh)).setTo(cv::Scalar(255, 0, 0));
    quadrants(cv::Rect(hw, hh, width - hw, height - hh)).setTo(cv::Scalar(0, 255, 255));
    cv::imwrite(picture, quadrants);
    // The looped picture has no end of its own, so -t bounds it: 3 seconds at 25 fps are 75
    // frames. Options before -i belong to the input.
    std::vector<std::string> arguments = {
        "-loop",    "1",       "-framerate", "25",        "-i",  picture, "-t", std::to_string(seconds),
        "-c:v",     "libx264", "-preset",    "ultrafast", "-bf", "0",     "-g", "25",
        "-pix_fmt", "yuv420p"};
    // ffmpeg applies options to the file named after them, so the extra ones must stand before the
    // output path.
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(path);
    MakeWithFfmpeg(arguments);
    return path;
}

cv::Mat FfmpegFrame(const std::string& clip, const std::string& filter)
{
    TempFolder folder;
    const std::string out = folder.Path("frame.png");
    std::vector<std::string> command = {"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", clip, "-frames:v", "1"};
    if (!filter.empty())
        command.insert(command.end(), {"-vf", filter});
    command.push_back(out);
    // A failed command and an unreadable picture both give an empty Mat, which callers can test
    // for.
    if (RunCommand(command) != 0)
        return cv::Mat();
    cv::Mat bgr = cv::imread(out, cv::IMREAD_COLOR);
    cv::Mat bgra;
    if (!bgr.empty())
        cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return bgra;
}
}
