#pragma once
// hqdn3d denoising, oil painting, bokeh, cartoon and lens distortion: one
// effect each, with a row or two.

#include "filters/ParametricFilter.h"

#include <vector>

class Chqdn3dEffectParameter : public CEffectParameter
{
public:
    double lumaSpatial = 4.0;
    double chromaSpatial = 6.0;
    double lumaTemporal = 4.0;
};

class COilPaintingEffectParameter : public CEffectParameter
{
public:
    int size = 10;
    int dynRatio = 1;
};

class CBokehEffectParameter : public CEffectParameter
{
public:
    int radius = 11;
    int boxSize = 5;
};

class CCartoonEffectParameter : public CEffectParameter
{
public:
    // 0 default, 1 sketch, 2 alien, 3 evil.
    int mode = 0;
};

class CLensDistortionEffectParameter : public CEffectParameter
{
public:
    int strength = 10;
};

namespace Lumivex::Filter
{
// A still picture is one frame: every run starts a denoiser afresh, so
// that no history of an earlier preview reaches the next run and the
// result equals the preview.
class Chqdn3dFilter : public CRecordFilter<Chqdn3dEffectParameter>
{
public:
    Chqdn3dFilter();

protected:
    int RunWith(CFiltreEffet& engine, const Chqdn3dEffectParameter& record, const RunContext& context) const override;
};

// A size or ratio of 0 is refused by the effect: the error is printed and
// the picture kept.
class COilPaintingFilter : public CRecordFilter<COilPaintingEffectParameter>
{
public:
    COilPaintingFilter();

protected:
    int RunWith(CFiltreEffet& engine, const COilPaintingEffectParameter& record,
                const RunContext& context) const override;
};

// Blurs the background and keeps the first face found on the working
// picture sharp; without a face the picture stays as it is.
class CBokehFilter : public CRecordFilter<CBokehEffectParameter>
{
public:
    CBokehFilter();

    int GetFaceCount() const { return faceCount; }
    cv::Rect GetFaceRect() const { return faceRect; }

protected:
    // The face rectangles of the picture, in picture pixels.
    virtual std::vector<cv::Rect> FindFaces(const cv::Mat& picture);
    // Looks for the faces of the working picture.
    void BeforeRows(CBokehEffectParameter* record) override;
    int RunWith(CFiltreEffet& engine, const CBokehEffectParameter& record, const RunContext& context) const override;

private:
    int faceCount = 0;
    cv::Rect faceRect{0, 0, 0, 0};
};

class CCartoonFilter : public CRecordFilter<CCartoonEffectParameter>
{
public:
    CCartoonFilter();

protected:
    int RunWith(CFiltreEffet& engine, const CCartoonEffectParameter& record, const RunContext& context) const override;
};

// Rendered by id with the record's strength, as previewed and applied.
class CLensDistortion : public CRecordFilter<CLensDistortionEffectParameter>
{
public:
    CLensDistortion();

protected:
    int RunWith(CFiltreEffet& engine, const CLensDistortionEffectParameter& record,
                const RunContext& context) const override;
};
}
