/*
 * Resolves a window id to its viewer through two checked casts; an id that matches no window
 * enters the first as null.
 */
#include "viewer/ViewerLookup.h"

#include "libRender/BitmapWndInterface.h"
#include "viewer/BitmapWndViewer.h"

#include <wx/window.h>

namespace Lumivex::Control
{
CBitmapWndViewer* FindViewer(const int& canvasId)
{
    auto* bitmapWnd = dynamic_cast<IBitmapWnd*>(wxWindow::FindWindowById(canvasId));
    if (bitmapWnd == nullptr)
        return nullptr;
    return dynamic_cast<CBitmapWndViewer*>(bitmapWnd->GetRenderInterface());
}
}
