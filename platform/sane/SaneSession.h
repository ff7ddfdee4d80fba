#pragma once
// The devices of SANE (libsane). DataClasses holds one SANE session, from
// sane_init to sane_exit, and the list of devices found when it was made;
// the list is read again by each new holder, so scanners plugged in or out
// show at the next scan. Holders may overlap (the session is shared and
// ends with the last one); every opened device must be gone before its
// holder. UI thread or a single thread only: SANE is not thread-safe.
#include <vector>

#include "platform/sane/ScanDevice.h"

namespace Lumivex::Platform::Sane
{
class DataClasses : public IScanSession
{
public:
    DataClasses();
    ~DataClasses() override;
    DataClasses(const DataClasses&) = delete;
    DataClasses& operator=(const DataClasses&) = delete;

    // 0 when SANE could not be started.
    int GetDeviceCount() const override;
    DeviceInfo GetDevice(int index) const override;
    std::unique_ptr<IScanDevice> Open(int index, SANE_Status& status) override;

private:
    bool started = false;
    std::vector<DeviceInfo> devices;
};
}
