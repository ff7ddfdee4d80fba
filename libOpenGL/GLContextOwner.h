#pragma once
// Which OpenGL context a GL object belongs to, so that it is deleted with
// that context current: a texture name means another texture in every other
// context, and deleting it there would destroy a stranger's picture.
#include <cstdint>

namespace Lumivex::OpenGL
{
class CRenderOpenGL;

// The context that was current when a GL object was made.
class CGLContextOwner
{
public:
    // Records the context current on this thread (none when nothing is).
    void Capture();
    // True when a context was current at Capture.
    bool IsSet() const { return handle != nullptr; }
    // True when the recorded context is the current one.
    bool IsCurrent() const;
    void Clear();

private:
    friend class CGLContextSwitch;
    void* handle = nullptr;  // GLXContext
    uint64_t serial = 0;     // 0: not one of our render contexts
};

// Makes the owner's context current for the lifetime of the object and puts
// the previous one back. IsReady is false when the owner's context is gone
// (its objects went with it) or cannot be made current: the caller then
// must not touch the object's names.
class CGLContextSwitch
{
public:
    explicit CGLContextSwitch(const CGLContextOwner& owner);
    ~CGLContextSwitch();
    CGLContextSwitch(const CGLContextSwitch&) = delete;
    CGLContextSwitch& operator=(const CGLContextSwitch&) = delete;
    bool IsReady() const { return ready; }

private:
    bool ready = false;
    bool switched = false;
    void* previousDisplay = nullptr;
    unsigned long previousDrawable = 0;
    void* previousContext = nullptr;
};

// The registry of live render contexts, kept by CRenderOpenGL.
uint64_t RegisterRenderContext(CRenderOpenGL* context);
void UnregisterRenderContext(uint64_t serial);
// Tells the registry which GLX context a render context turned out to be.
void SetRenderContextHandle(uint64_t serial, void* handle);
}
