#pragma once
// The parametrised filters that move pixels: a rotation by a free angle, a
// swirl around the centre and a mosaic of square tiles.

#include "filters/ParametricFilter.h"

class CFreeRotateEffectParameter : public CEffectParameter
{
public:
    // Degrees.
    int angle = 0;
};

class CSwirlEffectParameter : public CEffectParameter
{
public:
    // Radius of the swirled disc in pixels and the twist in degrees.
    int radius = 20;
    int angle = 20;
    // The working picture's size, written when the tree is built.
    int pictureWidth = 0;
    int pictureHeight = 0;
};

class CMosaicEffectParameter : public CEffectParameter
{
public:
    // Side of a tile.
    int size = 5;
};

namespace Lumivex::Filter
{
// Previewed on every paint on the view the render window has just made
// from the unturned picture, so that the angle never accumulates; the
// viewer fits the turned picture's new size after each preview.
class CRotateFreeFilter : public CRecordFilter<CFreeRotateEffectParameter>
{
public:
    CRotateFreeFilter();
    CEffectParameter* GetEffectParameter() const override;
    // Also raises the record's flag, whatever the key.
    void UpdateParameter(CEffectParameter* effectParameter, Lumivex::Window::CTreeElementValue* value,
                         const wxString& key) override;

protected:
    int RunWith(CFiltreEffet& engine, const CFreeRotateEffectParameter& record,
                const RunContext& context) const override;
};

class CSwirlFilter : public CRecordFilter<CSwirlEffectParameter>
{
public:
    CSwirlFilter();

protected:
    // Writes the working picture's size into the record, which the
    // radius row's values follow.
    void BeforeRows(CSwirlEffectParameter* record) override;
    // Rendered by id with the preview flag, the radius follows the
    // engine's smaller picture; without a stored width it is used as it
    // stands.
    int RunWith(CFiltreEffet& engine, const CSwirlEffectParameter& record, const RunContext& context) const override;
};

class CMosaicFilter : public CRecordFilter<CMosaicEffectParameter>
{
public:
    CMosaicFilter();

protected:
    int RunWith(CFiltreEffet& engine, const CMosaicEffectParameter& record, const RunContext& context) const override;
};
}
