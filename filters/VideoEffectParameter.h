#pragma once

#include "EffectParameter.h"

#include <vector>

// Everything that can be done to a video picture on its way to the screen or
// into a converted file: per-frame effects, the player's display choices and
// its stream choices. A plain value record.
class CVideoEffectParameter : public CEffectParameter
{
public:
    CVideoEffectParameter();
    CVideoEffectParameter(const CVideoEffectParameter& other) = default;
    CVideoEffectParameter& operator=(const CVideoEffectParameter& other) = default;
    ~CVideoEffectParameter() override = default;

    // Denoise stage of the video shader.
    bool enableShaderDenoise = false;
    float shaderSigma = 11.0f;
    float shaderThreshold = 18.0f;  // in hundredths: the shader gets value * 0.01
    float shaderKSigma = 2.0f;

    // First (luma spatial) strength of the hqdn3d denoiser of each frame.
    float denoiseStrength = 4.0f;
    float sharpness = 1.5f;
    float contrast = 0.0f;
    float brightness = 0.0f;
    float colorBoostRed = 0.0f;
    float colorBoostGreen = 0.0f;
    float colorBoostBlue = 0.0f;
    float spareFloat = 0.0f;

    int enableSharpen = 1;
    int spareFlag = 1;
    int enableDenoise = 0;
    int enableColorBoost = 1;
    int bicubicInterpolation = 0;  // stored only: the player reads the settings
    int rotation = 0;              // degrees, for the OpenCL rotate step
    int enableTone = 1;
    int showFps = 0;
    int effectEnable = 0;  // master switch of every effect
    int enableGrayScale = 0;
    int enableSepia = 0;
    int enableVHS = 0;
    int enableSubtitle = 0;

    int audioStream = 0;
    int videoStream = 0;
    int subtitleStream = 0;
    int audioStreamChanged = 0;
    int videoStreamChanged = 0;
    int subtitleStreamChanged = 0;

    int enableFilmGrain = 0;

    // Ratios width : height the user can force; 1.0 stands for the picture's own.
    std::vector<float> aspectRatios;
    std::vector<float> zoomLevels;
    int aspectIndex = 0;
    int zoomIndex = 0;
    bool geometryChanged = false;

    bool autoContrast = false;
    bool stabilize = false;
    int stabilizeFrames = 2;

    // Second and third hqdn3d strengths; template and search windows of the
    // OpenCL NL-means.
    int denoiseTemplate = 6;
    int denoiseSearchWindow = 4;
    int nlmeansStrength = 3;
    int nlmeansColorStrength = 3;
};
