#pragma once
// The picture renderer of the canvas window with a given id: the window must
// be an IBitmapWnd whose render interface is a viewer. Null otherwise.

namespace Lumivex::Control
{
class CBitmapWndViewer;
CBitmapWndViewer* FindViewer(const int& canvasId);
}
