#pragma once
// The catalogue's directory: every filter by its fixed id. Init fills a
// process-wide table with one object per id at start-up; afterwards the
// table is only read, also by the effect list's thumbnail threads, without a
// lock. An id that is not in the table is never an error: every lookup
// answers neutrally.

#include <wx/string.h>

#include <vector>

class CEffectParameter;
class CFilterWindowParam;
class CFiltreEffet;

namespace Lumivex::FiltreEffet
{
class CDraw;
}

class CFilterRegistry
{
public:
    CFilterRegistry() = delete;

    // Stores cv::ocl::haveOpenCL() in the OpenCL-available flag and returns it.
    static bool InitOpenCLFlag();
    // Registers every id once (a second call adds nothing) and installs the
    // effect front's by-id render function. Start-up, UI thread, before any
    // window exists.
    static void Init();

    // A new object of the id's class (the caller owns it); null for an
    // unknown id.
    static CFilterWindowParam* CreateFilter(const int& id);

    // Lookups on the registered object. Neutral answers for an unknown id:
    // empty label, mode 3, category 0, false, null, no cursor change, 0.
    static wxString GetFilterLabel(const int& id);
    static int GetFilterMode(const int& id);
    static CEffectParameter* GetEffectParameter(const int& id);
    static CEffectParameter* GetEffectPointer(const int& id);
    static Lumivex::FiltreEffet::CDraw* CreateDrawTool(const int& id);
    static int GetFilterCategory(const int& id);
    static bool HasParameters(const int& id);
    static bool IsOpenCLCompatible(const int& id);
    // The filter's own answer.
    static int RenderEffect(const int& id, CFiltreEffet* engine, CEffectParameter* effectParameter,
                            const bool& preview);
    static void SetCursor(const int& id);
    static bool UseMouseTool(const int& id);
    static bool TrackMouseHover(const int& id);

    // The registered ids in ascending order.
    static std::vector<int> GetFilterIds();
};
