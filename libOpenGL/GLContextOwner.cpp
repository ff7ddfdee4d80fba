/*
 * Remembers under which GLX context a GL object was made and brings that context back for its
 * deletion. A registry maps serial numbers to render contexts and their handles; Capture stores
 * handle and serial, and CGLContextSwitch looks both up again, switches, and restores the former
 * context when destroyed. A render context has to be registered and its handle reported before
 * Capture, or it counts as a foreign one with serial 0.
 */
#include "libOpenGL/GLContextOwner.h"

#include <map>
#include <mutex>

#include <GL/glx.h>

#include "libOpenGL/RenderOpenGL.h"

namespace Lumivex::OpenGL
{
namespace
{
struct Entry
{
    CRenderOpenGL* context = nullptr;
    void* handle = nullptr;
};

// GL runs on the UI thread only; the lock keeps the registry sound should a
// worker ever ask.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<uint64_t, Entry>& Registry()
{
    static std::map<uint64_t, Entry> registry;
    return registry;
}

// Takes the registry lock itself, and the mutex is not recursive, so a caller must not hold it.
uint64_t SerialOfHandle(void* handle)
{
    if (handle == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard(RegistryLock());
    for (const auto& [serial, entry] : Registry())
    {
        if (entry.handle == handle)
            return serial;
    }
    return 0;
}
}

uint64_t RegisterRenderContext(CRenderOpenGL* context)
{
    static uint64_t next = 0;
    std::lock_guard<std::mutex> guard(RegistryLock());
    // Numbering starts at 1, which leaves 0 for foreign contexts. Serials are not reused, so a new
    // context at an old handle's address is not mistaken for the old one.
    const uint64_t serial = ++next;
    Registry()[serial] = Entry{context, nullptr};
    return serial;
}

void UnregisterRenderContext(uint64_t serial)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    Registry().erase(serial);
}

void SetRenderContextHandle(uint64_t serial, void* handle)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto found = Registry().find(serial);
    if (found != Registry().end())
        found->second.handle = handle;
}

void CGLContextOwner::Capture()
{
    handle = glXGetCurrentContext();
    serial = SerialOfHandle(handle);
}

bool CGLContextOwner::IsCurrent() const
{
    return handle != nullptr && glXGetCurrentContext() == handle;
}

void CGLContextOwner::Clear()
{
    handle = nullptr;
    serial = 0;
}

CGLContextSwitch::CGLContextSwitch(const CGLContextOwner& owner)
{
    if (owner.handle == nullptr)
        return;
    if (owner.serial == 0)
    {
        // A context that is not one of ours can only be trusted while it is
        // current: once it is gone its handle may name a new context.
        ready = owner.IsCurrent();
        return;
    }
    CRenderOpenGL* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        auto found = Registry().find(owner.serial);
        if (found != Registry().end() && found->second.handle == owner.handle)
            context = found->second.context;
    }
    if (context == nullptr)
        return;
    if (owner.IsCurrent())
    {
        ready = true;
        return;
    }
    previousDisplay = glXGetCurrentDisplay();
    previousDrawable = glXGetCurrentDrawable();
    previousContext = glXGetCurrentContext();
    // Set before MakeCurrent, so the destructor restores the previous context even when the switch
    // fails.
    switched = true;
    ready = context->MakeCurrent();
}

CGLContextSwitch::~CGLContextSwitch()
{
    if (!switched)
        return;
    Display* display = static_cast<Display*>(previousDisplay);
    // No display was recorded if nothing was current before; the one in use now then serves to
    // release the context.
    if (display == nullptr)
        display = glXGetCurrentDisplay();
    if (display == nullptr)
        return;
    if (previousContext != nullptr)
        glXMakeCurrent(display, previousDrawable, static_cast<GLXContext>(previousContext));
    else
        glXMakeCurrent(display, None, nullptr);
}
}
