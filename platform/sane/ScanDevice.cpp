/*
 * Builds the texts shown to users: a device label, which is the bare name when vendor and model
 * are both empty, and status texts.
 */
#include "platform/sane/ScanDevice.h"

namespace Lumivex::Platform::Sane
{
std::string DeviceLabel(const DeviceInfo& device)
{
    std::string label = device.vendor;
    if (!device.model.empty())
        label += (label.empty() ? "" : " ") + device.model;
    if (label.empty())
        return device.name;
    return label + " (" + device.name + ")";
}

std::string StatusText(SANE_Status status)
{
    const char* text = sane_strstatus(status);
    return text ? text : "";
}
}
