#pragma once
// How the picture viewer lets an open filter (or the OCR tab) draw over and
// preview the shown picture. Never deleted through this interface.

class CEffectParameter;
class CFiltreEffet;
class IBitmapDisplay;

namespace Lumivex::FiltreEffet
{
class CDraw;
}

class IMouseUpdate
{
public:
    // Null in every implementation.
    virtual void* GetUpdateObject() = 0;
    // Every paint while the filter is open, on the visible view the viewer
    // computed into the engine (preview flag raised).
    virtual void ApplyPreviewEffectSource(CEffectParameter* effectParameter, IBitmapDisplay* display,
                                          CFiltreEffet* engine, Lumivex::FiltreEffet::CDraw* tool) = 0;
    // The paint after a preview became due, on the engine reset to the whole
    // shown picture (preview flag lowered).
    virtual void ApplyPreviewEffect(CEffectParameter* effectParameter, IBitmapDisplay* display, CFiltreEffet* engine,
                                    Lumivex::FiltreEffet::CDraw* tool) = 0;
    virtual bool NeedPreview() = 0;
    // The filter is closed or cancelled.
    virtual void RestoreSource(IBitmapDisplay* display) = 0;
    // After ApplyPreviewEffect: true makes the viewer fit the engine's new size.
    virtual bool NeedResize() = 0;
    // After ApplyPreviewEffectSource: true makes another preview due.
    virtual bool NeedRefresh() = 0;

protected:
    ~IMouseUpdate() = default;
};
