#pragma once

namespace Lumivex::Window
{
class CSeparationBar;

// How a separation bar reports its drag to the layout that owns it.
class IMoveWindow
{
public:
    virtual ~IMoveWindow() = default;
    virtual void MoveWindow(CSeparationBar* bar) = 0;
    // True when the drag may start (the bar then captures the mouse).
    virtual bool StartMove() = 0;
    virtual void EndMove() = 0;
};
}
