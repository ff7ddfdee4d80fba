#pragma once
// Develops a camera RAW file again with settings chosen in a parameter tree,
// replacing the shown picture with each new development. The file is opened
// and unpacked once per tree; each development only reprocesses it.

#include "filters/DecodeRawParameter.h"
#include "filters/FilterWindowParam.h"

#include <string>
#include <vector>

class CRawDecoder;
struct CRawDevelopOptions;

namespace Lumivex::Window
{
struct CListBoxValue;
}

namespace Lumivex::Filter
{
class CDecodeRaw : public CFilterWindowParam
{
public:
    CDecodeRaw();
    ~CDecodeRaw() override;

    wxString GetFilterLabel() const override;
    int GetFilterMode() const override { return MODE_PARAMETER_TREE; }
    int GetFilterId() const override { return FilterId::DecodeRaw; }
    int GetFilterCategory() const override { return FilterId::DecodeRaw; }
    bool HasParameters() const override { return true; }
    bool IsOpenCLCompatible() const override { return false; }
    // A new record with the defaults; its `changed` is set, so the first
    // paint after the tree is built develops.
    CEffectParameter* GetEffectPointer() const override;

    void BuildParameterTreeFromFile(CEffectParameter* effectParameter, const wxString& filename,
                                    IFiltreEffectInterface* tree) override;
    // Opens the file (freeing any earlier one) and adds the 35 rows.
    void BuildParameterTree(CEffectParameter* effectParameter, const cv::Mat& source, const wxString& filename,
                            IFiltreEffectInterface* tree) override;
    // Stores a row's value; the record becomes changed whatever the key.
    void UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                         const wxString& key) override;
    // Develops and shows when the record changed; the first development
    // fits the view. A failed development keeps the picture and is not
    // tried again before the next change.
    void ApplyPreviewEffectSource(CEffectParameter* effectParameter, IBitmapDisplay* display, CFiltreEffet* engine,
                                  Lumivex::FiltreEffet::CDraw* tool) override;
    // Shows the development with the options the file had when opened.
    void RestoreSource(IBitmapDisplay* display) override;
    // Develops with the record under a busy message; the new picture or null.
    CPicture* ApplyEffect(CEffectParameter* effectParameter, IBitmapDisplay* display) override;

    // Appends {value, empty key, label} to a choice list.
    static void AddChoice(std::vector<Lumivex::Window::CListBoxValue>& choices, const wxString& label,
                          const int& value);
    // The LibRaw options a record stands for.
    static CRawDevelopOptions ToDevelopOptions(const CDecodeRawParameter& record);

protected:
    // A new picture bearing the file's name, or null; without a record
    // the file's own options.
    virtual CPicture* Develop(const CDecodeRawParameter* record);

private:
    std::vector<wxString> labels;
    bool firstDevelopment = true;
    CRawDecoder* decoder = nullptr;
};
}
