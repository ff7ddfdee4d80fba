#pragma once
// The parametrised filters that blur, sharpen or denoise the picture.

#include "filters/ParametricFilter.h"

class CBlurEffectParameter : public CEffectParameter
{
public:
    // Side of the square box kernel.
    int size = 3;
};

class CGaussianBlurEffectParameter : public CEffectParameter
{
public:
    // Standard deviation, and side of the square kernel.
    int radius = 5;
    int boxSize = 3;
};

class CMotionBlurEffectParameter : public CEffectParameter
{
public:
    int radius = 20;
    // Spread in percent of half the picture width.
    int sigma = 5;
    // Direction in degrees.
    int angle = 40;
};

class CSharpenMaskingEffectParameter : public CEffectParameter
{
public:
    float sharpness = 1.0f;
};

class CBilateralEffectParameter : public CEffectParameter
{
public:
    // Diameter of the neighbourhood; sigmas in colour and coordinate space.
    int size = 15;
    int sigmaX = 80;
    int sigmaP = 80;
};

class CNlmeansEffectParameter : public CEffectParameter
{
public:
    int h = 3;
    int templateWindowSize = 7;
    int searchWindowSize = 15;
    int hColor = 3;
};

namespace Lumivex::Filter
{
class CBlurFilter : public CRecordFilter<CBlurEffectParameter>
{
public:
    CBlurFilter();

protected:
    int RunWith(CFiltreEffet& engine, const CBlurEffectParameter& record, const RunContext& context) const override;
};

class CGaussianBlurFilter : public CRecordFilter<CGaussianBlurEffectParameter>
{
public:
    CGaussianBlurFilter();

protected:
    int RunWith(CFiltreEffet& engine, const CGaussianBlurEffectParameter& record,
                const RunContext& context) const override;
};

class CMotionBlurFilter : public CRecordFilter<CMotionBlurEffectParameter>
{
public:
    CMotionBlurFilter();

protected:
    int RunWith(CFiltreEffet& engine, const CMotionBlurEffectParameter& record,
                const RunContext& context) const override;
};

class CSharpenMaskingFilter : public CRecordFilter<CSharpenMaskingEffectParameter>
{
public:
    CSharpenMaskingFilter();

protected:
    int RunWith(CFiltreEffet& engine, const CSharpenMaskingEffectParameter& record,
                const RunContext& context) const override;
};

class CBilateralFilter : public CRecordFilter<CBilateralEffectParameter>
{
public:
    CBilateralFilter();

protected:
    int RunWith(CFiltreEffet& engine, const CBilateralEffectParameter& record,
                const RunContext& context) const override;
};

// Its four labels are literal texts under one node "Effect".
class CNlmeansFilter : public CRecordFilter<CNlmeansEffectParameter>
{
public:
    CNlmeansFilter();

protected:
    int RunWith(CFiltreEffet& engine, const CNlmeansEffectParameter& record, const RunContext& context) const override;
};
}
