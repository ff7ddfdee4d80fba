#pragma once

namespace Lumivex::Window
{
// The window that shows a tree model; the model calls it after rebuilding
// its cells.
class CTreeElementControlInterface
{
public:
    virtual ~CTreeElementControlInterface() = default;
    virtual void UpdateTreeControl() = 0;
};
}
