#include "platform/ondemand/OnDemand.h"

#include <dlfcn.h>
#include <errno.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The tables of the stub libraries linked into the program, bracketed by the
// linker (none when every library is linked as usual).
extern "C" {
extern LvOnDemandLibrary* const __start_lumivex_ondemand_libraries[] __attribute__((weak));
extern LvOnDemandLibrary* const __stop_lumivex_ondemand_libraries[] __attribute__((weak));
}

namespace
{
// The binder's state is never destroyed: a destructor of another object
// may call a library's function for the first time while the program ends.
std::recursive_mutex& Lock()
{
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// LUMIVEX_TRACE=1 names each library as it is opened, with the function
// that needed it (Trace.h is above the platform layers).
bool Tracing()
{
    static const bool tracing = [] {
        const char* value = std::getenv("LUMIVEX_TRACE");
        return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
    }();
    return tracing;
}

std::map<std::string, std::vector<void (*)()>>& Preparations()
{
    static auto* preparations = new std::map<std::string, std::vector<void (*)()>>;
    return *preparations;
}

// Kept open for the whole run, as a library linked at start is.
void* Open(const char* soname, const char* why)
{
    static auto* opened = new std::map<std::string, void*>;
    const auto found = opened->find(soname);
    if (found != opened->end())
        return found->second;
    // Global, as linked libraries are: plug-ins a library opens in turn may
    // look for its symbols there.
    if (Tracing())
        std::fprintf(stderr, "opening %s for %s\n", soname, why);
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_GLOBAL);
    if (handle == nullptr)
        return nullptr;
    opened->emplace(soname, handle);
    // Taken out first: a preparation calls the library through its stubs.
    std::vector<void (*)()> preparations;
    preparations.swap(Preparations()[soname]);
    for (void (*prepare)() : preparations)
        prepare();
    return handle;
}
}

extern "C" void* lv_ondemand_bind(LvOnDemandLibrary* library, unsigned index)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto* slot = reinterpret_cast<std::atomic<void*>*>(&library->slots[index]);
    void* handle = Open(library->soname, library->names[index]);
    void* function = handle != nullptr ? dlsym(handle, library->names[index]) : nullptr;
    if (function == nullptr)
    {
        // What the dynamic loader does when a library is missing at start,
        // only later: a line naming the library and the status 127, no core.
        const char* error = dlerror();
        std::fprintf(stderr, "%s: error while loading shared libraries: %s (needed for %s): %s\n",
                     program_invocation_short_name, library->soname, library->names[index],
                     error != nullptr ? error : "cannot open shared object file");
        std::fflush(stderr);
        std::_Exit(127);
    }
    slot->store(function, std::memory_order_release);
    return function;
}

namespace Lumivex::OnDemand
{
bool Available(const char* soname, std::string* reason)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    dlerror();
    if (Open(soname, "a check") != nullptr)
        return true;
    if (reason != nullptr)
    {
        const char* error = dlerror();
        *reason = error != nullptr ? error : std::string(soname) + ": cannot open shared object file";
    }
    return false;
}

std::string MissingLibrary(std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        for (LvOnDemandLibrary* const* table = __start_lumivex_ondemand_libraries;
             table != nullptr && table < __stop_lumivex_ondemand_libraries; ++table)
        {
            std::string reason;
            if (std::strcmp((*table)->name, name) == 0 && !Available((*table)->soname, &reason))
                return reason;
        }
    }
    return std::string();
}

bool IsLoaded(const char* soname)
{
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

void WhenLoaded(const char* soname, void (*prepare)())
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (IsLoaded(soname))
    {
        // Opened through here too, so that a later stub does not run it again.
        Open(soname, "a preparation");
        prepare();
        return;
    }
    Preparations()[soname].push_back(prepare);
}

void* Symbol(const char* soname, const char* name)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    void* handle = Open(soname, name);
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}
}
