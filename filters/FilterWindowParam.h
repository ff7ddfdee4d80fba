#pragma once
// The frame every filter of the catalogue is written against: the default
// answer of each operation, the shared apply path of the filters applied at
// once, and the orientation helpers.
//
// Calling order (the viewer and its panels):
// 1. the effect list renders each id's thumbnail with GetEffectParameter and
//    CFiltreEffet::RenderEffect on a small copy;
// 2. opening a filter asks GetFilterMode: mode 3 is applied at once through
//    ApplyEffectDefault; mode 2 takes GetEffectPointer, CreateDrawTool and
//    BuildParameterTree (BuildParameterTreeFromFile without a picture);
// 3. while open: UpdateParameter per row change; per paint, when a preview
//    is due, ApplyPreviewEffect then NeedResize, and always
//    ApplyPreviewEffectSource then NeedRefresh;
// 4. OK: ApplyEffect, then RestoreSource; Cancel: RestoreSource.
//
// The registered objects are read by thumbnail threads at once: the const
// operations change nothing.

#include "filters/EffectParameter.h"
#include "filters/FilterId.h"
#include "filters/MouseUpdate.h"

#include <opencv2/core.hpp>
#include <wx/dc.h>
#include <wx/string.h>

class CPicture;
class IFiltreEffectInterface;

namespace Lumivex::Window
{
class CTreeElementValue;
}

class CFilterWindowParam : public IMouseUpdate
{
public:
    enum FilterMode
    {
        MODE_PARAMETER_TREE = 2,
        MODE_APPLY_AT_ONCE = 3
    };

    // Stores the machine's OpenCL answer in the process-wide flag.
    CFilterWindowParam();
    CFilterWindowParam(const CFilterWindowParam&) = delete;
    CFilterWindowParam& operator=(const CFilterWindowParam&) = delete;
    virtual ~CFilterWindowParam() = default;

    // IMouseUpdate: no update object, the parameterless preview, and false
    // and nothing elsewhere.
    void* GetUpdateObject() override { return nullptr; }
    void ApplyPreviewEffectSource(CEffectParameter* effectParameter, IBitmapDisplay* display, CFiltreEffet* engine,
                                  Lumivex::FiltreEffet::CDraw* tool) override;
    void ApplyPreviewEffect(CEffectParameter* effectParameter, IBitmapDisplay* display, CFiltreEffet* engine,
                            Lumivex::FiltreEffet::CDraw* tool) override;
    bool NeedPreview() override { return false; }
    void RestoreSource(IBitmapDisplay* display) override;
    bool NeedResize() override { return false; }
    bool NeedRefresh() override { return false; }

    // The translation of the filter's label key, looked up on each call.
    virtual wxString GetFilterLabel() const = 0;
    virtual int GetFilterMode() const { return MODE_APPLY_AT_ONCE; }
    // New records (the caller owns them): for the effect list's thumbnail,
    // and the starting values of the parameter tree.
    virtual CEffectParameter* GetEffectParameter() const { return new CEffectParameter(); }
    virtual CEffectParameter* GetEffectPointer() const { return new CEffectParameter(); }
    virtual int GetFilterId() const = 0;
    virtual int GetFilterCategory() const = 0;
    virtual bool HasParameters() const { return false; }
    // The effect in place on the engine's current picture; with preview,
    // sizes are scaled to the engine's smaller picture. The engine
    // operation's answer (−1 when it failed); 0 and nothing done without an
    // engine.
    virtual int RenderEffect(CFiltreEffet* engine, CEffectParameter* effectParameter, const bool& preview) const;
    virtual void BuildParameterTreeFromFile(CEffectParameter* effectParameter, const wxString& filename,
                                            IFiltreEffectInterface* tree) = 0;
    // Keeps the picture (shared pixels) and the file name, adds the rows.
    virtual void BuildParameterTree(CEffectParameter* effectParameter, const cv::Mat& source, const wxString& filename,
                                    IFiltreEffectInterface* tree) = 0;
    // A row changed: its label selects the field, the value gives the new value.
    virtual void UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                                 const wxString& key) = 0;
    // The effect for good: a new upright picture (the caller owns it) or null.
    virtual CPicture* ApplyEffect(CEffectParameter* effectParameter, IBitmapDisplay* display);
    virtual bool IsOpenCLCompatible() const { return true; }
    virtual bool TrackMouseHover() const { return false; }
    virtual bool UseMouseTool() const { return false; }
    // The arrow.
    virtual void SetCursor() const;
    // A new tool (the caller owns it) or null.
    virtual Lumivex::FiltreEffet::CDraw* CreateDrawTool() const { return nullptr; }
    // The tool's overlay at scroll 0 and ratio 1, dot-dash frame.
    virtual void DrawOverlay(wxDC* dc, IBitmapDisplay* display, Lumivex::FiltreEffet::CDraw* tool);
    // The overlay drawn into the engine's current picture.
    virtual void DrawOverlayOnEngine(CEffectParameter* effectParameter, IBitmapDisplay* display, CFiltreEffet* engine,
                                     Lumivex::FiltreEffet::CDraw* tool);

    // The apply path of the filters applied at once: in place on the
    // display's engine brought upright when the filter may run on any engine
    // and the machine has OpenCL, else on a CPU engine over the display's
    // upright copy. A new picture of orientation 0 bearing the display's
    // file name; null without engine (in place) or picture (copy), or when
    // the effect failed.
    static CPicture* ApplyEffectDefault(CEffectParameter* effectParameter, IBitmapDisplay* display,
                                        const int& filterId);
    // Turns the engine's source upright from EXIF orientation 2 to 8
    // (GetOrientationSteps of libUtility/utility.h).
    static void ApplyExifOrientation(const int& orientation, CFiltreEffet* engine);

    // The process-wide flag: OpenCL present on the machine (not the setting),
    // found out when first asked.
    static bool IsOpenCLAvailable();
    static void SetOpenCLAvailable(bool available);

    int GetOrientation() const { return orientation; }
    const cv::Mat& GetSource() const { return source; }
    const wxString& GetFilename() const { return filename; }

protected:
    // A new picture of the engine's source, orientation 0, bearing the name.
    static CPicture* SourceAsPicture(CFiltreEffet& engine, const wxString& name);
    // The tool drawn at the display's scroll position and zoom, in opaque
    // black, dot-dash frame: the overlay of the filters with a mouse tool.
    static void DrawToolOverlay(wxDC* dc, IBitmapDisplay* display, Lumivex::FiltreEffet::CDraw* tool);

    // Working picture, its file name and the EXIF orientation its copies are
    // turned by before an effect.
    cv::Mat source;
    wxString filename;
    int orientation = 0;
};
