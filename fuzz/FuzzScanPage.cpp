#include <algorithm>
#include <cstring>

#include "fuzz/Harnesses.h"
#include "platform/sane/PageReader.h"

namespace lumivexfuzz
{
namespace
{
using namespace Lumivex::Platform::Sane;

// A device whose every answer comes from the input, as a scanner behind a
// network daemon or a faulty backend may give them. Each frame: the six
// 32-bit fields of its description as the device sends them (any frame
// code), then chunks: a length byte (0 ends the frame, 255 is an I/O error)
// followed by up to 4 times that many bytes of samples.
class ScriptedDevice : public IScanDevice
{
public:
    ScriptedDevice(const uint8_t* data, size_t size) : data(data), size(size) {}

    DeviceSettings ReadSettings() override { return {}; }
    SANE_Status SetMode(const std::string&) override { return SANE_STATUS_GOOD; }
    SANE_Status SetSource(const std::string&) override { return SANE_STATUS_GOOD; }
    SANE_Status SetResolution(double) override { return SANE_STATUS_GOOD; }

    SANE_Status Start() override
    {
        return at + sizeof(SANE_Parameters) <= size ? SANE_STATUS_GOOD : SANE_STATUS_NO_DOCS;
    }
    SANE_Status GetParameters(SANE_Parameters& parameters) override
    {
        if (at + sizeof(parameters) > size)
            return SANE_STATUS_IO_ERROR;
        std::memcpy(&parameters, data + at, sizeof(parameters));
        at += sizeof(parameters);
        return SANE_STATUS_GOOD;
    }
    SANE_Status Read(SANE_Byte* buffer, SANE_Int maxLength, SANE_Int& length) override
    {
        length = 0;
        if (at >= size || data[at] == 0)
        {
            at += at < size ? 1 : 0;
            return SANE_STATUS_EOF;
        }
        const uint8_t chunk = data[at++];
        if (chunk == 255)
            return SANE_STATUS_IO_ERROR;
        const size_t wanted = std::min({size_t(chunk) * 4, size - at, size_t(std::max(maxLength, 0))});
        std::memcpy(buffer, data + at, wanted);
        at += wanted;
        length = SANE_Int(wanted);
        return SANE_STATUS_GOOD;
    }
    void Cancel() override {}

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};
}

void FuzzScanPage(const uint8_t* data, size_t size)
{
    ScriptedDevice device(data, size);
    ScanPage page;
    // A lower page limit than the programs' keeps each run fast; the checks
    // are the same.
    ReadPage(
        device, page, [](std::int64_t, std::int64_t) { return true; }, std::uint64_t(1) << 24);
}
}
