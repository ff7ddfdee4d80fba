// lumivex-mediainfo: the MediaInfo library run in a process of its own, so
// that a file that holds it for minutes or makes it take gigabytes costs
// the program nothing but this process, which its limits then end.
//
//   lumivex-mediainfo PARENT BYTES SECONDS FILE report
//   lumivex-mediainfo PARENT BYTES SECONDS FILE video PARAMETER...
//   lumivex-mediainfo PARENT BYTES SECONDS - version
//
// The answer goes to standard output in UTF-8: the report (lines ending
// with "\r\n"), each video value followed by a NUL, or the library's
// version. Exit status 0 with an answer, 2 when the library is missing, 1
// on a bad command line. The process ends with its parent, and is limited
// to BYTES of address space and SECONDS of processor time.
#include <dlfcn.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using NewFn = void* (*)();
using DeleteFn = void (*)(void*);
using OpenFn = size_t (*)(void*, const wchar_t*);
using CloseFn = void (*)(void*);
using GetFn = const wchar_t* (*)(void*, int, size_t, const wchar_t*, int, int);
using InformFn = const wchar_t* (*)(void*, size_t);
using OptionFn = const wchar_t* (*)(void*, const wchar_t*, const wchar_t*);

constexpr int kStreamVideo = 1;
constexpr int kInfoText = 1;
constexpr int kInfoName = 0;

template <class T>
bool Resolve(void* module, const char* name, T& target)
{
    target = reinterpret_cast<T>(dlsym(module, name));
    return target != nullptr;
}

// UTF-8 to wide characters (UTF-32 on Linux); a malformed byte stands for
// itself, as a file name's bytes may be anything.
std::wstring Widen(const char* text)
{
    std::wstring wide;
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    while (*at != 0)
    {
        const unsigned char lead = *at;
        int extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : 0;
        if (lead >= 0xF8)
            extra = 0;
        uint32_t code = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : extra == 1 ? lead & 0x1F : lead;
        int taken = 1;
        for (; taken <= extra && (at[taken] & 0xC0) == 0x80; ++taken)
            code = (code << 6) | (at[taken] & 0x3F);
        if (taken <= extra)
        {
            code = lead;
            taken = 1;
        }
        wide.push_back(static_cast<wchar_t>(code));
        at += taken;
    }
    return wide;
}

void PutUtf8(const wchar_t* text, std::string& out)
{
    for (; text != nullptr && *text != 0; ++text)
    {
        const auto code = static_cast<uint32_t>(*text);
        if (code < 0x80)
            out.push_back(static_cast<char>(code));
        else if (code < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else if (code < 0x110000)
        {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
}

bool WriteAll(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t put = write(1, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

void Limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}
}

int main(int argc, char** argv)
{
    if (argc < 6)
    {
        std::fprintf(stderr, "usage: %s PARENT BYTES SECONDS FILE report|video PARAMETER...|version\n", argv[0]);
        return 1;
    }
    // Gone with the program that asked, also when it was killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != static_cast<pid_t>(std::strtol(argv[1], nullptr, 10)))
        return 1;
    const rlim_t bytes = std::strtoull(argv[2], nullptr, 10);
    const rlim_t seconds = std::strtoull(argv[3], nullptr, 10);
    if (bytes > 0)
        Limit(RLIMIT_AS, bytes, bytes);
    if (seconds > 0)
        Limit(RLIMIT_CPU, seconds, seconds + 1);
    Limit(RLIMIT_CORE, 0, 0);
    // It reads; it never writes a file.
    Limit(RLIMIT_FSIZE, 0, 0);

    // File names are UTF-8 here; MediaInfo turns its wide name back into
    // bytes by the locale.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");

    void* module = dlopen("libmediainfo.so.0", RTLD_NOW | RTLD_LOCAL);
    NewFn create = nullptr;
    DeleteFn destroy = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    GetFn get = nullptr;
    InformFn inform = nullptr;
    OptionFn option = nullptr;
    if (module == nullptr || !Resolve(module, "MediaInfo_New", create) ||
        !Resolve(module, "MediaInfo_Delete", destroy) || !Resolve(module, "MediaInfo_Open", open) ||
        !Resolve(module, "MediaInfo_Close", close) || !Resolve(module, "MediaInfo_Get", get) ||
        !Resolve(module, "MediaInfo_Inform", inform) || !Resolve(module, "MediaInfo_Option", option))
        return 2;
    void* handle = create();
    if (handle == nullptr)
        return 2;

    const std::string request = argv[5];
    std::string answer;
    if (request == "version")
        PutUtf8(option(handle, L"Info_Version", L""), answer);
    else if (request == "report")
    {
        option(handle, L"Info_Version", L"0.7.13;MediaInfoDLL_Example_MSVC;0.7.13");
        // Lines of the report end as the reader expects on every platform.
        option(handle, L"LineSeparator", L"\r\n");
        open(handle, Widen(argv[4]).c_str());
        PutUtf8(inform(handle, 0), answer);
        close(handle);
    }
    else if (request == "video")
    {
        open(handle, Widen(argv[4]).c_str());
        for (int i = 6; i < argc; ++i)
        {
            PutUtf8(get(handle, kStreamVideo, 0, Widen(argv[i]).c_str(), kInfoText, kInfoName), answer);
            answer.push_back('\0');
        }
        close(handle);
    }
    else
        return 1;
    destroy(handle);
    return WriteAll(answer) ? 0 : 1;
}
