#pragma once

namespace Lumivex::Window
{
// Clicks on a title bar's cross and refresh button.
class CTitleBarInterface
{
public:
    virtual ~CTitleBarInterface() = default;
    virtual void ClosePane() = 0;
    virtual void RefreshPane() = 0;
};

// How a pane tells its owner about its title bar's clicks.
class CPaneInterface
{
public:
    virtual ~CPaneInterface() = default;
    virtual void ClosePane(const int& paneId, const int& relayout) = 0;
    virtual void RefreshPane(const int& paneId) = 0;
};
}
