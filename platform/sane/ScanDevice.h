#pragma once
// Scanners as the programs see them: a session that lists the devices, an
// opened device with the settings the scan dialog offers (mode, resolution,
// source), and the calls of one scan as SANE defines them. The real devices
// are SANE's (SaneSession.h); tests put devices of their own behind the same
// interface.
#include <sane/sane.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Lumivex::Platform::Sane
{
struct DeviceInfo
{
    std::string name;  // what the device is opened by, e.g. "test:0"
    std::string vendor;
    std::string model;
    std::string type;
};

// One setting of a device as the dialog shows it: a text chosen from a list
// (mode, source) or a number (resolution in dpi) from a list or a range.
struct Setting
{
    bool settable = false;
    std::vector<std::string> choices;
    std::string text;
    std::vector<double> values;
    bool range = false;
    double min = 0;
    double max = 0;
    double step = 0;  // 0: any value of the range
    double number = 0;
};

// Only the settings the device has and that are active now.
struct DeviceSettings
{
    std::optional<Setting> mode;
    std::optional<Setting> resolution;
    std::optional<Setting> source;
};

class IScanDevice
{
public:
    virtual ~IScanDevice() = default;

    virtual DeviceSettings ReadSettings() = 0;
    virtual SANE_Status SetMode(const std::string& mode) = 0;
    virtual SANE_Status SetSource(const std::string& source) = 0;
    virtual SANE_Status SetResolution(double dpi) = 0;

    // One frame after another: Start, GetParameters, Read until EOF; Cancel
    // ends the scan (and must be called after the last frame too).
    virtual SANE_Status Start() = 0;
    virtual SANE_Status GetParameters(SANE_Parameters& parameters) = 0;
    virtual SANE_Status Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int& length) = 0;
    virtual void Cancel() = 0;
};

class IScanSession
{
public:
    virtual ~IScanSession() = default;

    virtual int GetDeviceCount() const = 0;
    virtual DeviceInfo GetDevice(int index) const = 0;
    // Null, with the device's status, when it cannot be opened. The device
    // must be destroyed before the session.
    virtual std::unique_ptr<IScanDevice> Open(int index, SANE_Status& status) = 0;
};

// "vendor model (name)", as a list of devices shows it.
std::string DeviceLabel(const DeviceInfo& device);
// SANE's own text of a status.
std::string StatusText(SANE_Status status);
}
