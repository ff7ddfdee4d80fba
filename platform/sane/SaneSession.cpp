/*
 * Reaches scanners through libsane: the session object starts SANE and copies its device list, and
 * Open turns an entry of it into a SaneDevice that owns one SANE handle. A count shared by the
 * whole process decides when sane_init and sane_exit run. Settings go by option name, looked up
 * through Find and checked for type and size before they are read or set. Start notes which
 * threads the backend created, and Cancel waits for these to settle before it calls sane_cancel.
 */
#include "platform/sane/SaneSession.h"

#include <sane/saneopts.h>

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace Lumivex::Platform::Sane
{
namespace
{
// Holders alive; sane_init with the first, sane_exit with the last.
int& SessionUsers()
{
    static int users = 0;
    return users;
}

std::string Text(const char* text)
{
    return text ? text : "";
}

// A SANE_TYPE_FIXED word is 16.16 fixed point, so 32768 reads as 0.5; for other types the word
// itself is the number.
double FromWord(SANE_Word word, SANE_Value_Type type)
{
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

// Inverse of FromWord. A whole-number option gets the nearest integer: 299.6 is set as 300, where
// a plain cast would cut it to 299.
SANE_Word ToWord(double value, SANE_Value_Type type)
{
    return type == SANE_TYPE_FIXED ? SANE_FIX(value) : static_cast<SANE_Word>(std::lround(value));
}

// The threads of this process, by id.
std::set<pid_t> ProcessThreads()
{
    // Each thread has a folder named by its id; the digit test leaves out "." and "..". The set
    // stays empty when the folder cannot be opened.
    std::set<pid_t> threads;
    if (DIR* folder = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(folder))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                threads.insert(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
        closedir(folder);
    }
    return threads;
}

// The scheduler's state letter of a thread of this process ('R' running,
// 'S' asleep in a call...), 0 when it is gone.
char ThreadState(pid_t thread)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/stat", static_cast<int>(thread));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return 0;
    char line[512] = {0};
    const bool read = std::fgets(line, sizeof(line), file) != nullptr;
    std::fclose(file);
    // "tid (name) S ...": the name may hold spaces and parentheses.
    const char* end = read ? std::strrchr(line, ')') : nullptr;
    // Searching from the end makes "12 (a) b) S 1" give 'S'. A line of another shape gives 0,
    // which the caller takes for a thread that is gone.
    return end != nullptr && end[1] == ' ' ? end[2] : 0;
}

class SaneDevice : public IScanDevice
{
public:
    explicit SaneDevice(SANE_Handle handle) : handle(handle) {}
    ~SaneDevice() override { sane_close(handle); }

    DeviceSettings ReadSettings() override
    {
        DeviceSettings settings;
        settings.mode = ReadSetting(SANE_NAME_SCAN_MODE, false);
        settings.resolution = ReadSetting(SANE_NAME_SCAN_RESOLUTION, true);
        settings.source = ReadSetting(SANE_NAME_SCAN_SOURCE, false);
        return settings;
    }
    SANE_Status SetMode(const std::string& mode) override { return SetText(SANE_NAME_SCAN_MODE, mode); }
    SANE_Status SetSource(const std::string& source) override { return SetText(SANE_NAME_SCAN_SOURCE, source); }
    SANE_Status SetResolution(double dpi) override { return SetNumber(SANE_NAME_SCAN_RESOLUTION, dpi); }

    SANE_Status Start() override
    {
        // Backends read the page on threads of their own, started here.
        const std::set<pid_t> before = ProcessThreads();
        const SANE_Status status = sane_start(handle);
        // Rebuilt at each Start whatever its status, so after several frames the list holds the
        // threads that appeared during the latest one.
        backendThreads.clear();
        for (pid_t thread : ProcessThreads())
            if (before.count(thread) == 0)
                backendThreads.push_back(thread);
        return status;
    }
    SANE_Status GetParameters(SANE_Parameters& parameters) override { return sane_get_parameters(handle, &parameters); }
    SANE_Status Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int& length) override
    {
        return sane_read(handle, data, maxLength, &length);
    }
    void Cancel() override
    {
        // The wait must come first, as sane_cancel already stops the threads. Clearing the list
        // afterwards keeps a second Cancel from looking at ids the kernel may have given to other
        // threads.
        SettleBackendThreads();
        sane_cancel(handle);
        backendThreads.clear();
    }

private:
    // sane_cancel stops a backend's reader thread asynchronously (SANE's
    // thread helper asks for it): stopped while it allocates memory or ends,
    // the thread dies holding the allocator's or the loader's lock, and the
    // cancel, or the dlclose of the next sane_exit, waits for that lock for
    // ever. So the threads the scan started must first have ended, or be
    // asleep in a call (blocked writing to a full pipe, waiting for the
    // device), where stopping them holds nothing; at most two seconds.
    void SettleBackendThreads() const
    {
        // Two calm looks in a row, about a millisecond apart, are needed because a thread may
        // sleep just for a moment between two allocations; a busy one sets the count back to 0.
        // With no threads recorded, two looks suffice. At the deadline the cancel goes ahead
        // regardless.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        int calm = 0;
        while (calm < 2 && std::chrono::steady_clock::now() < deadline)
        {
            bool asleep = true;
            for (pid_t thread : backendThreads)
            {
                const char state = ThreadState(thread);
                asleep = asleep && (state == 0 || state == 'S' || state == 'D');
            }
            calm = asleep ? calm + 1 : 0;
            if (calm < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The active option of that name, or -1. Options can change with each
    // setting made, so they are looked up again every time.
    SANE_Int Find(const char* name, const SANE_Option_Descriptor*& descriptor) const
    {
        SANE_Int count = 0;
        // Option 0 holds the number of options, itself included, so the others run from 1 to count
        // - 1. A failed query leaves count at 0, which skips the loop and gives -1.
        if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            count = 0;
        for (SANE_Int option = 1; option < count; ++option)
        {
            descriptor = sane_get_option_descriptor(handle, option);
            // The first option of that name decides. An inactive one gives -1 although descriptor
            // is set, so callers must go by the result, not by the descriptor.
            if (descriptor && descriptor->name && std::strcmp(descriptor->name, name) == 0)
                return SANE_OPTION_IS_ACTIVE(descriptor->cap) ? option : -1;
        }
        descriptor = nullptr;
        return -1;
    }

    std::optional<Setting> ReadSetting(const char* name, bool number) const
    {
        const SANE_Option_Descriptor* descriptor = nullptr;
        const SANE_Int option = Find(name, descriptor);
        // The option is tested first because descriptor may be null when it is negative. Without
        // SANE_CAP_SOFT_DETECT the value cannot be read by software.
        if (option < 0 || !(descriptor->cap & SANE_CAP_SOFT_DETECT) || descriptor->size <= 0)
            return std::nullopt;
        const bool isNumber = descriptor->type == SANE_TYPE_INT || descriptor->type == SANE_TYPE_FIXED;
        if (number != isNumber || (!number && descriptor->type != SANE_TYPE_STRING))
            return std::nullopt;

        Setting setting;
        setting.settable = SANE_OPTION_IS_SETTABLE(descriptor->cap);
        // Words keep the buffer aligned for numbers, and text fits in it as well. The division
        // rounds down and the two extra words cover the remainder: with 4-byte words a size of 10
        // gives 2 + 2 words, 16 bytes.
        std::vector<SANE_Word> value(static_cast<std::size_t>(descriptor->size) / sizeof(SANE_Word) + 2, 0);
        if (sane_control_option(handle, option, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
            return std::nullopt;
        if (!number)
        {
            const char* text = reinterpret_cast<const char*>(value.data());
            setting.text.assign(text, strnlen(text, static_cast<std::size_t>(descriptor->size)));
            if (descriptor->constraint_type == SANE_CONSTRAINT_STRING_LIST && descriptor->constraint.string_list)
                for (const SANE_String_Const* entry = descriptor->constraint.string_list; *entry; ++entry)
                    setting.choices.push_back(*entry);
            // Without a list from the device the current text is the one choice, so a text setting
            // that is returned has at least one.
            if (setting.choices.empty())
                setting.choices.push_back(setting.text);
            return setting;
        }
        setting.number = FromWord(value[0], descriptor->type);
        if (descriptor->constraint_type == SANE_CONSTRAINT_WORD_LIST && descriptor->constraint.word_list)
        {
            const SANE_Word* list = descriptor->constraint.word_list;
            // A SANE word list begins with its length: {3, 75, 150, 300} gives 75, 150 and 300,
            // hence the start at 1 and the inclusive end.
            for (SANE_Word i = 1; i <= list[0]; ++i)
                setting.values.push_back(FromWord(list[i], descriptor->type));
        }
        else if (descriptor->constraint_type == SANE_CONSTRAINT_RANGE && descriptor->constraint.range)
        {
            setting.range = true;
            setting.min = FromWord(descriptor->constraint.range->min, descriptor->type);
            setting.max = FromWord(descriptor->constraint.range->max, descriptor->type);
            setting.step = FromWord(descriptor->constraint.range->quant, descriptor->type);
        }
        if (setting.values.empty() && !setting.range)
            setting.values.push_back(setting.number);
        return setting;
    }

    SANE_Status SetText(const char* name, const std::string& text)
    {
        const SANE_Option_Descriptor* descriptor = nullptr;
        const SANE_Int option = Find(name, descriptor);
        if (option < 0 || descriptor->type != SANE_TYPE_STRING || descriptor->size <= 0)
            return SANE_STATUS_UNSUPPORTED;
        // At most size - 1 characters are copied into a zeroed buffer, so the text stays
        // terminated; with a size of 5, "Color" becomes "Colo". The size test above keeps size() -
        // 1 from wrapping round.
        std::vector<char> value(static_cast<std::size_t>(descriptor->size), '\0');
        std::strncpy(value.data(), text.c_str(), value.size() - 1);
        // The flags returned here, such as a rounded value or changed options, are dropped: Find
        // looks options up afresh, and ReadSettings shows the value in force.
        SANE_Int info = 0;
        return sane_control_option(handle, option, SANE_ACTION_SET_VALUE, value.data(), &info);
    }

    SANE_Status SetNumber(const char* name, double number)
    {
        const SANE_Option_Descriptor* descriptor = nullptr;
        const SANE_Int option = Find(name, descriptor);
        if (option < 0 || (descriptor->type != SANE_TYPE_INT && descriptor->type != SANE_TYPE_FIXED) ||
            descriptor->size < static_cast<SANE_Int>(sizeof(SANE_Word)))
            return SANE_STATUS_UNSUPPORTED;
        // An option of several values (one per axis) gets the value on all.
        std::vector<SANE_Word> value(static_cast<std::size_t>(descriptor->size) / sizeof(SANE_Word),
                                     ToWord(number, descriptor->type));
        SANE_Int info = 0;
        return sane_control_option(handle, option, SANE_ACTION_SET_VALUE, value.data(), &info);
    }

    SANE_Handle handle;
    std::vector<pid_t> backendThreads;
};
}

DataClasses::DataClasses()
{
    // Only the first holder starts SANE. If that fails, the count is unchanged and started stays
    // false, so the destructor leaves both the count and SANE alone.
    if (SessionUsers() == 0)
    {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return;
    }
    // Counted before the list is fetched: if the list fails, the session has no devices but must
    // still be ended by the destructor.
    ++SessionUsers();
    started = true;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return;
    // The list belongs to SANE and lives only until the next call: copied.
    for (const SANE_Device** entry = list; *entry; ++entry)
        if ((*entry)->name && *(*entry)->name)
            devices.push_back(
                {Text((*entry)->name), Text((*entry)->vendor), Text((*entry)->model), Text((*entry)->type)});
}

DataClasses::~DataClasses()
{
    if (started && --SessionUsers() == 0)
        sane_exit();
}

int DataClasses::GetDeviceCount() const
{
    return static_cast<int>(devices.size());
}

DeviceInfo DataClasses::GetDevice(int index) const
{
    return index >= 0 && index < GetDeviceCount() ? devices[static_cast<std::size_t>(index)] : DeviceInfo{};
}

std::unique_ptr<IScanDevice> DataClasses::Open(int index, SANE_Status& status)
{
    if (index < 0 || index >= GetDeviceCount())
    {
        status = SANE_STATUS_INVAL;
        return nullptr;
    }
    SANE_Handle handle = nullptr;
    status = sane_open(devices[static_cast<std::size_t>(index)].name.c_str(), &handle);
    if (status != SANE_STATUS_GOOD || !handle)
    {
        // A good status without a handle becomes an error, so a null result never comes with
        // SANE_STATUS_GOOD.
        if (status == SANE_STATUS_GOOD)
            status = SANE_STATUS_INVAL;
        return nullptr;
    }
    return std::make_unique<SaneDevice>(handle);
}
}
