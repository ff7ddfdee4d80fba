#pragma once
// The pattern of the filters with parameters: rows from a table, a preview
// in place on the viewer's engine or on a CPU copy of the working picture,
// an apply on the display's engine or on a CPU engine of the filter's own,
// and one function that runs the effect for all of them.

#include "filters/FilterWindowParam.h"
#include "filters/ParameterRows.h"
#include "filters/Selection.h"

#include <vector>

namespace Lumivex::Filter
{
// Why the effect runs: by id (the effect list; with the preview flag on
// a smaller picture), the viewer's preview, or the final apply.
enum class RunStage
{
    Render,
    RenderPreview,
    Preview,
    Apply
};

struct RunContext
{
    RunStage stage = RunStage::Render;
    // The viewer; null when rendered by id.
    IBitmapDisplay* display = nullptr;
};

class CParametricFilter : public CFilterWindowParam
{
public:
    enum class PreviewKind
    {
        InPlace,    // on the engine the viewer hands over
        Copy,       // on a CPU engine over the working picture, then shown
        EveryPaint  // in place on every paint's visible view
    };
    enum class ApplyKind
    {
        DisplayEngine,  // the display's engine keeps the result
        OwnEngine       // a CPU engine made for the call
    };

    struct Identity
    {
        int id;
        const char* labelKey;
        int category;
        // The label is the key itself.
        bool literalLabel = false;
    };

    wxString GetFilterLabel() const override;
    int GetFilterMode() const override { return MODE_PARAMETER_TREE; }
    int GetFilterId() const override { return identity.id; }
    int GetFilterCategory() const override { return identity.category; }
    bool HasParameters() const override { return true; }
    bool NeedPreview() override { return true; }
    bool NeedResize() override { return previewKind == PreviewKind::EveryPaint; }
    void BuildParameterTreeFromFile(CEffectParameter* effectParameter, const wxString& filename,
                                    IFiltreEffectInterface* tree) override;
    // The preview of the every-paint kind; nothing for the others.
    void ApplyPreviewEffectSource(CEffectParameter* effectParameter, IBitmapDisplay* display, CFiltreEffet* engine,
                                  Lumivex::FiltreEffet::CDraw* tool) override;
    // The preview of the in-place and copy kinds. A failed effect leaves
    // the engine's picture as it was.
    void ApplyPreviewEffect(CEffectParameter* effectParameter, IBitmapDisplay* display, CFiltreEffet* engine,
                            Lumivex::FiltreEffet::CDraw* tool) override;
    // The working picture turned by the orientation and filtered: a new
    // picture bearing the working picture's file name; null without
    // record, display, working picture or (display kind) engine, and
    // when the effect failed.
    CPicture* ApplyEffect(CEffectParameter* effectParameter, IBitmapDisplay* display) override;
    // The effect on the engine's current picture; 0 without engine or
    // record, negative when it failed.
    int RenderEffect(CFiltreEffet* engine, CEffectParameter* effectParameter, const bool& preview) const override;

protected:
    CParametricFilter(const Identity& identity, PreviewKind preview, ApplyKind apply);

    // The effect with the record's values on the engine: the engine's
    // answer, negative when it failed or could not run.
    virtual int Run(CFiltreEffet& engine, CEffectParameter& record, const RunContext& context) const = 0;
    // Run with an exception of the engine printed as "exception caught: "
    // and its text, answered -1: the picture is kept and the event loop
    // goes on.
    int GuardedRun(CFiltreEffet& engine, CEffectParameter& record, const RunContext& context) const;
    // The effect on a CPU engine over the picture: its result, or null.
    CPicture* RunOnOwnEngine(CPicture& picture, CEffectParameter& record, const RunContext& context) const;

    // The point of the display's point tool in the picture being
    // filtered, brought to the picture's scale; for a preview first
    // turned back into the working picture's orientation. False without
    // display or point tool, or with a scale factor that is not positive.
    bool SelectedPoint(const RunContext& context, int& x, int& y) const;

    const Identity identity;
    const PreviewKind previewKind;
    const ApplyKind applyKind;
};

// The frame over a record type R and its row table.
template <class R>
class CRecordFilter : public CParametricFilter
{
public:
    // Both factories start from R's own values unless a filter says
    // otherwise.
    CEffectParameter* GetEffectParameter() const override { return new R(); }
    CEffectParameter* GetEffectPointer() const override { return new R(); }

    // Keeps the picture and the name, then the filter's own preparation,
    // then the rows with the record's values.
    void BuildParameterTree(CEffectParameter* effectParameter, const cv::Mat& picture, const wxString& name,
                            IFiltreEffectInterface* tree) override
    {
        source = picture;
        filename = name;
        R* record = dynamic_cast<R*>(effectParameter);
        BeforeRows(record);
        if (record != nullptr && tree != nullptr)
            AddRows(rows, labels, *record, *tree);
    }

    void UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                         const wxString& key) override
    {
        if (R* record = dynamic_cast<R*>(effectParameter))
            StoreRow(rows, labels, *record, value, key);
    }

    const std::vector<wxString>& GetRowLabels() const { return labels; }

protected:
    CRecordFilter(const Identity& identity, PreviewKind preview, ApplyKind apply, std::vector<CParameterRow<R>> table)
        : CParametricFilter(identity, preview, apply), rows(std::move(table)), labels(RowLabels(rows))
    {
    }

    // Before the rows are added; the record may be null.
    virtual void BeforeRows(R* /*record*/) {}
    virtual int RunWith(CFiltreEffet& engine, const R& record, const RunContext& context) const = 0;

    int Run(CFiltreEffet& engine, CEffectParameter& record, const RunContext& context) const override
    {
        const R* typed = dynamic_cast<const R*>(&record);
        return typed != nullptr ? RunWith(engine, *typed, context) : -1;
    }

    const std::vector<CParameterRow<R>> rows;
    const std::vector<wxString> labels;
};

// The filters centred on a point the user places with the point tool:
// previewed on a copy, applied on a CPU engine of their own (the OpenCL
// engine does not offer their effects), never rendered by id.
template <class R>
class CPointToolFilter : public CRecordFilter<R>
{
public:
    bool IsOpenCLCompatible() const override { return false; }
    bool UseMouseTool() const override { return true; }
    Lumivex::FiltreEffet::CDraw* CreateDrawTool() const override { return new Lumivex::FiltreEffet::CSelection(); }
    // The tool at the display's scroll and zoom, in opaque black.
    void DrawOverlay(wxDC* dc, IBitmapDisplay* display, Lumivex::FiltreEffet::CDraw* tool) override
    {
        CFilterWindowParam::DrawToolOverlay(dc, display, tool);
    }
    int RenderEffect(CFiltreEffet*, CEffectParameter*, const bool&) const override { return 0; }

protected:
    CPointToolFilter(const CParametricFilter::Identity& identity, std::vector<CParameterRow<R>> table,
                     CParametricFilter::PreviewKind preview = CParametricFilter::PreviewKind::Copy)
        : CRecordFilter<R>(identity, preview, CParametricFilter::ApplyKind::OwnEngine, std::move(table))
    {
    }
};
}
