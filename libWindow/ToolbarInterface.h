#pragma once

namespace Lumivex::Window
{
// How a toolbar tells its owner that an item was clicked.
class CToolbarInterface
{
public:
    virtual ~CToolbarInterface() = default;
    // extra is 1 from the toolbars; the side panel reads it as its
    // relayout flag.
    virtual void ClickButton(const int& commandId, const int& extra) = 0;
};
}
