// The session and devices over SANE's "test" backend, each case with a
// configuration folder of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/sane/PageReader.h"
#include "platform/sane/SaneSession.h"
#include "platform/sane/tests/SaneTestSupport.h"

using namespace Lumivex::Platform::Sane;
using namespace SaneTest;

namespace
{
// The status is checked only when a device came back; callers must assert that the pointer is not
// null before they use it.
std::unique_ptr<IScanDevice> OpenFirst(DataClasses& session)
{
    SANE_Status status = SANE_STATUS_INVAL;
    std::unique_ptr<IScanDevice> device = session.Open(0, status);
    if (device)
    {
        EXPECT_EQ(status, SANE_STATUS_GOOD);
    }
    return device;
}

// In each block the configuration is declared before the session and so outlives it: SANE is ended
// first, and the second block starts it anew with two devices.
TEST(SaneSession, ListsTheConfiguredDevicesOnly)
{
    {
        SaneConfig config(TestConf(), "");
        DataClasses session;
        EXPECT_EQ(session.GetDeviceCount(), 0);
        // Preset to good, so the check below proves that Open wrote a status itself. With no
        // devices, index 0 is already out of range.
        SANE_Status status = SANE_STATUS_GOOD;
        EXPECT_EQ(session.Open(0, status), nullptr);
        EXPECT_NE(status, SANE_STATUS_GOOD);
    }
    {
        SaneConfig config(TestConf("number_of_devices 2\n"));
        DataClasses session;
        ASSERT_EQ(session.GetDeviceCount(), 2);
        EXPECT_EQ(session.GetDevice(0).name, "test:0");
        EXPECT_EQ(session.GetDevice(1).name, "test:1");
        EXPECT_NE(DeviceLabel(session.GetDevice(1)).find("(test:1)"), std::string::npos);
        // An index just past the end gives an empty entry instead of reading beyond the list.
        EXPECT_EQ(session.GetDevice(2).name, "");
    }
}

// The device is declared last and is therefore destroyed first, then the second holder, then the
// first. Only when the count falls from 1 to 0 is SANE ended.
TEST(SaneSession, OverlappingHoldersShareOneSessionAndANewOneStartsAgain)
{
    {
        SaneConfig config(TestConf());
        DataClasses first;
        DataClasses second;
        EXPECT_EQ(first.GetDeviceCount(), 1);
        EXPECT_EQ(second.GetDeviceCount(), 1);
        SANE_Status status = SANE_STATUS_INVAL;
        std::unique_ptr<IScanDevice> device = second.Open(0, status);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(status, SANE_STATUS_GOOD);
    }
    // sane_exit came with the last holder; the next scan starts SANE again
    // and reads the configuration of that moment.
    SaneConfig two(TestConf("number_of_devices 2\n"));
    // Seeing two devices where the earlier holders saw one shows that SANE was really started
    // again and did not keep its old list.
    DataClasses again;
    EXPECT_EQ(again.GetDeviceCount(), 2);
}

TEST(SaneDevice, ReadsAndSetsModeResolutionAndSource)
{
    SaneConfig config(TestConf("mode Gray\nresolution 75\n"));
    DataClasses session;
    std::unique_ptr<IScanDevice> device = OpenFirst(session);
    ASSERT_NE(device, nullptr);

    DeviceSettings settings = device->ReadSettings();
    // All three must be present before the lines below dereference them, hence an assertion that
    // ends the test.
    ASSERT_TRUE(settings.mode && settings.resolution && settings.source);
    EXPECT_EQ(settings.mode->text, "Gray");
    EXPECT_EQ(settings.mode->choices, (std::vector<std::string>{"Gray", "Color"}));
    EXPECT_TRUE(settings.mode->settable);
    EXPECT_DOUBLE_EQ(settings.resolution->number, 75);
    EXPECT_TRUE(settings.resolution->range);
    EXPECT_DOUBLE_EQ(settings.resolution->min, 1);
    EXPECT_DOUBLE_EQ(settings.resolution->max, 1200);
    EXPECT_EQ(settings.source->text, "Flatbed");
    EXPECT_EQ(settings.source->choices, (std::vector<std::string>{"Flatbed", "Automatic Document Feeder"}));

    EXPECT_EQ(device->SetMode("Color"), SANE_STATUS_GOOD);
    EXPECT_EQ(device->SetResolution(300), SANE_STATUS_GOOD);
    EXPECT_EQ(device->SetSource("Automatic Document Feeder"), SANE_STATUS_GOOD);
    // SetMode does not compare the text with the choices but passes it on, so the refusal is the
    // backend's. The mode read back below must still be "Color".
    EXPECT_NE(device->SetMode("Infrared"), SANE_STATUS_GOOD);
    settings = device->ReadSettings();
    EXPECT_EQ(settings.mode->text, "Color");
    EXPECT_DOUBLE_EQ(settings.resolution->number, 300);
    EXPECT_EQ(settings.source->text, "Automatic Document Feeder");
}

// 254 dpi is exactly 10 pixels per millimetre, so the expected size needs no rounding.
TEST(SaneDevice, PageCarriesTheResolutionAndTheSizeOfTheScanArea)
{
    // 20 x 10 mm at 254 dpi: 200 x 100 pixels.
    SaneConfig config(TestConf("mode Color\nresolution 254\nbr_x 20.0\nbr_y 10.0\n"));
    DataClasses session;
    std::unique_ptr<IScanDevice> device = OpenFirst(session);
    ASSERT_NE(device, nullptr);
    ScanPage page;
    const ReadOutcome outcome = ReadPage(*device, page);
    ASSERT_EQ(outcome.result, ReadResult::Page) << outcome.detail;
    EXPECT_EQ(page.resolution, 254);
    EXPECT_EQ(page.width, 200);
    EXPECT_EQ(page.height, 100);
    EXPECT_EQ(page.channels, 3);
    // The device can scan again after the page: the scan was ended.
    EXPECT_EQ(ReadPage(*device, page).result, ReadResult::Page);
}

// The device is told to answer its reads with a given status, which must come through the reader
// unchanged. A cancelled scan differs in its result, but its status is kept as well.
TEST(SaneDevice, ReadStatusesComeBackAsTheDeviceGaveThem)
{
    for (const auto& [name, status] :
         std::vector<std::pair<std::string, SANE_Status>>{{"SANE_STATUS_JAMMED", SANE_STATUS_JAMMED},
                                                          {"SANE_STATUS_IO_ERROR", SANE_STATUS_IO_ERROR},
                                                          {"SANE_STATUS_DEVICE_BUSY", SANE_STATUS_DEVICE_BUSY},
                                                          {"SANE_STATUS_CANCELLED", SANE_STATUS_CANCELLED}})
    {
        SaneConfig config(TestConf("br_x 10.0\nbr_y 10.0\nread-status-code \"" + name + "\"\n"));
        DataClasses sane;
        // It wraps the real session and is declared after it, so it is destroyed before it; the
        // device opened through it goes first of all.
        RecordingSession session(sane);
        SANE_Status opened = SANE_STATUS_INVAL;
        std::unique_ptr<IScanDevice> device = session.Open(0, opened);
        ASSERT_NE(device, nullptr);
        ScanPage page;
        const ReadOutcome outcome = ReadPage(*device, page);
        EXPECT_EQ(outcome.result, status == SANE_STATUS_CANCELLED ? ReadResult::Cancelled : ReadResult::DeviceError)
            << name;
        EXPECT_EQ(outcome.status, status) << name;
        EXPECT_TRUE(page.pixels.empty());
    }
}
}

namespace
{
// Ends the process with a message when `work` has not ended within the
// time: a hang in SANE would otherwise hold the test until ctest kills it.
void WithinOrEnd(const std::function<void()>& work, int seconds, const char* what)
{
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        // Looks every 10 ms, so seconds * 100 rounds make up the time allowed: 120 s are 12000
        // rounds. When the work ends sooner, the watchdog stops at its next look and the join
        // below is short.
        for (int i = 0; i < seconds * 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done)
        {
            fprintf(stderr, "%s: still running after %d s, the test ends here\n", what, seconds);
            // _exit leaves at once, without destructors or exit handlers; those could wait for the
            // very lock that the hanging work is stuck on.
            _exit(1);
        }
    });
    // The work runs on the calling thread, so SANE is still used from one thread only; the
    // watchdog never touches it.
    work();
    done = true;
    watchdog.join();
}
}

// The test backend reads each page on a thread that sane_cancel stops
// asynchronously: stopped while it allocated or ended, it died holding the
// allocator's or the loader's lock, and the cancel, or sane_exit's dlclose
// in the next teardown, waited for that lock for ever.
TEST(SaneSession, ScansEndedEarlyOrWholeNeverHangTheirTeardownOrTheNextScan)
{
    struct Case
    {
        const char* name;
        const char* conf;
        ReadResult result;
    };
    // The cases cover the states a reader thread can be in when the scan is cancelled: a small
    // page whose first read fails, a page read to its end, and one too large for the pipe, where
    // the thread is blocked writing.
    const Case cases[] = {
        {"first read fails", "br_x 10.0\nbr_y 10.0\nread-status-code \"SANE_STATUS_IO_ERROR\"\n",
         ReadResult::DeviceError},
        {"whole page", "br_x 10.0\nbr_y 10.0\n", ReadResult::Page},
        {"page larger than the pipe, its first read fails",
         "mode Color\nresolution 200\nread-status-code \"SANE_STATUS_JAMMED\"\n", ReadResult::DeviceError},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SaneConfig config(TestConf(c.conf));
        WithinOrEnd(
            [&] {
                // Whether a thread is caught at a bad moment depends on timing, so one round
                // proves little. Each round makes and destroys its own session, so SANE is started
                // and ended 150 times per case.
                for (int i = 0; i < 150; ++i)
                {
                    DataClasses session;
                    SANE_Status opened = SANE_STATUS_INVAL;
                    std::unique_ptr<IScanDevice> device = session.Open(0, opened);
                    // A failed assertion leaves only the lambda: the remaining rounds of this case
                    // are skipped, the watchdog is still told that the work is done, and the next
                    // case runs.
                    ASSERT_NE(device, nullptr);
                    ScanPage page;
                    ASSERT_EQ(ReadPage(*device, page).result, c.result) << i;
                }
            },
            120, c.name);
    }
    // After the 450 rounds above, the same process must still be able to scan a whole page.
    SaneConfig config(TestConf("br_x 10.0\nbr_y 10.0\n"));
    DataClasses session;
    std::unique_ptr<IScanDevice> device = OpenFirst(session);
    ASSERT_NE(device, nullptr);
    ScanPage page;
    EXPECT_EQ(ReadPage(*device, page).result, ReadResult::Page);
}
