#pragma once
// What the picture viewer tells the window that owns it: a transition
// ended, or the user asked for the next or the previous picture with the
// navigation arrows. Every answer is optional.

namespace Lumivex::Window
{
class CBitmapInterface
{
public:
    virtual ~CBitmapInterface() = default;
    virtual void TransitionEnd() {}
    virtual void NextPicture() {}
    virtual void PreviousPicture() {}
};
}
