#pragma once
// Helpers of the scanner tests: a SANE configuration folder of the test's
// own for SANE's "test" backend, scanimage as the reference, and devices
// written by the tests (scripted fakes, and recorders around real devices).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sane/PageReader.h"
#include "platform/sane/ScanDevice.h"

namespace SaneTest
{
// The SANE configuration of one case: dll.conf naming the given backends
// and test.conf with the given lines, in the test program's own
// SANE_CONFIG_DIR (a fresh folder, no trailing colon: nothing of the
// system's configuration is read). Only one at a time.
class SaneConfig
{
public:
    explicit SaneConfig(const std::string& testConf, const std::string& dllConf = "test\n");
    ~SaneConfig();
    SaneConfig(const SaneConfig&) = delete;
    SaneConfig& operator=(const SaneConfig&) = delete;
    const std::string& Folder() const { return folder; }

private:
    std::string folder;
};

// A complete test.conf: the backend's usual settings (one device, Gray 8,
// 50 dpi, 80 x 100 mm, "Solid black") followed by the case's own lines,
// which win. Settings left out are not given sound defaults by the
// backend (a hand-scanner then never ends its page), so every case starts
// from these.
std::string TestConf(const std::string& changes = {});

// An 8-bit picture, rows of width * channels bytes, red-green-blue order.
struct Picture8
{
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;
};

// What scanimage -d test:0 --format=pnm (and the arguments given) makes of
// the device with the current configuration, brought to 8 bits as the
// programs do (high byte of 16-bit samples, black for a set bit of a
// bitmap). Empty when scanimage failed.
Picture8 ScanimageReference(const std::vector<std::string>& arguments = {});
// A binary PNM (P4, P5, P6 of 8 or 16 bits) as an 8-bit picture; empty when
// the file is not one. Lines longer than the header's width (scanimage
// keeps a device's padding) are read with their true length.
Picture8 ReadPnm(const std::string& path);
Picture8 FromPage(const Lumivex::Platform::Sane::ScanPage& page);
// The picture as 3 channels (grey repeated), for comparing with what a PDF
// gives back.
Picture8 AsRgb(const Picture8& picture);
// Empty when equal, else where they first differ.
std::string Difference(const Picture8& expected, const Picture8& actual);

// Exit status of a program run with these arguments (no shell), its
// standard output written to outputFile when one is given.
int Run(const std::vector<std::string>& argv, const std::string& outputFile = {});
std::string MakeTempFolder(const std::string& name);
// scanimage with these arguments, its page written to outputFile. Now and
// then scanimage hangs in sane_exit (in the dynamic loader, after the test
// backend's reader thread was cancelled) when the page is already written:
// once `complete` says the page is whole and scanimage has not ended 3 s
// later, it is ended (by its pid) and counts as done. Exit status, 0 for
// such a page; `seconds` until it ended or the page was complete.
int RunScanimage(const std::vector<std::string>& arguments, const std::string& outputFile,
                 const std::function<bool()>& complete, double* seconds = nullptr);

// ---- devices of the tests ----

// A frame of a fake device: its parameters and the bytes it delivers.
struct FakeFrame
{
    SANE_Parameters parameters{};
    std::vector<std::uint8_t> data;
};

// Value of sample `channel` (0 grey or red, 1 green, 2 blue) of pixel x, y
// at full scale of the depth (0 or 1 for depth 1).
using SampleFunction = std::function<int(int x, int y, int channel)>;

// The bytes of a frame as a device delivers them: samples of the depth in
// host byte order, lines padded to bytesPerLine (0: no padding). For
// single-colour formats `channel` names the one the frame holds.
FakeFrame MakeFrame(SANE_Frame format, int depth, int width, int lines, const SampleFunction& sample,
                    int bytesPerLine = 0, bool lastFrame = true);

// A scripted device: the frames of one page, statuses to give, a log of
// every call.
class FakeScanDevice : public Lumivex::Platform::Sane::IScanDevice
{
public:
    Lumivex::Platform::Sane::DeviceSettings settings;
    std::vector<FakeFrame> frames;
    std::vector<SANE_Status> startStatuses;     // given by the first Start calls, in order
    SANE_Status setStatus = SANE_STATUS_GOOD;   // given by every setting made
    SANE_Status readStatus = SANE_STATUS_GOOD;  // given once readStatusAfter bytes of a frame were read
    std::size_t readStatusAfter = 0;
    SANE_Int readChunk = 0;                    // at most this much per Read (0: as asked)
    bool endless = false;                      // the last frame never ends (repeats its bytes)
    std::function<void(int reads)> afterRead;  // called after each Read
    std::vector<std::string> calls;            // "start", "parameters", "read", "cancel", "mode=..."
    std::vector<double> startTimes;            // seconds on a steady clock, per Start

    int Count(const std::string& call) const;

    Lumivex::Platform::Sane::DeviceSettings ReadSettings() override;
    SANE_Status SetMode(const std::string& mode) override;
    SANE_Status SetSource(const std::string& source) override;
    SANE_Status SetResolution(double dpi) override;
    SANE_Status Start() override;
    SANE_Status GetParameters(SANE_Parameters& parameters) override;
    SANE_Status Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int& length) override;
    void Cancel() override;

private:
    std::size_t frame = 0;
    std::size_t offset = 0;
    bool started = false;
    [[maybe_unused]] bool framePending = false;  // Start done, frame not yet read to its end
    std::size_t startCalls = 0;
    int reads = 0;
};

// Settings like those of most flatbeds: mode Gray/Color, resolution 75 to
// 1200 dpi in steps of 1, and, when asked, a source list.
Lumivex::Platform::Sane::DeviceSettings TypicalSettings(const std::string& mode = "Color", double resolution = 300,
                                                        bool withSource = false);

// Devices that the test keeps (shared) while the code under test opens and
// closes them.
class FakeSession : public Lumivex::Platform::Sane::IScanSession
{
public:
    std::vector<std::shared_ptr<FakeScanDevice>> devices;
    SANE_Status openStatus = SANE_STATUS_GOOD;
    int opened = -1;

    int GetDeviceCount() const override;
    Lumivex::Platform::Sane::DeviceInfo GetDevice(int index) const override;
    std::unique_ptr<Lumivex::Platform::Sane::IScanDevice> Open(int index, SANE_Status& status) override;
};

// A real session whose opened devices log their calls and may run a hook
// after each Read (to press Cancel during a transfer, as a user would).
class RecordingSession : public Lumivex::Platform::Sane::IScanSession
{
public:
    explicit RecordingSession(Lumivex::Platform::Sane::IScanSession& inner) : inner(inner) {}
    std::vector<std::string> calls;
    std::function<void(int reads)> afterRead;
    int Count(const std::string& call) const;

    int GetDeviceCount() const override { return inner.GetDeviceCount(); }
    Lumivex::Platform::Sane::DeviceInfo GetDevice(int index) const override { return inner.GetDevice(index); }
    std::unique_ptr<Lumivex::Platform::Sane::IScanDevice> Open(int index, SANE_Status& status) override;

private:
    Lumivex::Platform::Sane::IScanSession& inner;
};
}
