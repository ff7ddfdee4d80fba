#pragma once

// The canvas's face towards its owner: attach, swap and query the renderer.

class IBitmapRenderInterface;

class IBitmapWnd
{
public:
    // Stores the renderer, gives it the canvas and the sharing flag, and
    // routes the timers and command types it lists to it.
    virtual void SetRenderInterface(IBitmapRenderInterface* renderer) = 0;
    // Only swaps the stored renderer and gives it the sharing flag: no parent,
    // no new event routes.
    virtual void UpdateRenderInterface(IBitmapRenderInterface* renderer) = 0;
    virtual IBitmapRenderInterface* GetRenderInterface() = 0;

protected:
    ~IBitmapWnd() = default;
};
