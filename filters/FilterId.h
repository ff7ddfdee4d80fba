#pragma once
// The fixed id of every filter of the catalogue, and the categories under
// which the effect list groups them. Edit histories and the effect list
// carry these numbers: they never change.

namespace Lumivex::Filter
{
namespace FilterId
{
enum Id : int
{
    // No filter.
    None = 0,
    Soften = 1,
    Blur = 2,
    Solarisation = 3,
    GaussianBlur = 4,
    Median = 5,
    MotionBlur = 6,
    RotateFree = 7,
    BrightAndContrast = 8,
    PhotoFiltre = 9,
    Posterisation = 10,
    LensFlare = 11,
    ColorBalance = 12,
    Swirl = 13,
    SharpenMasking = 14,
    Erode = 15,
    Dilate = 16,
    Sharpen = 17,
    SharpenStrong = 18,
    Noise = 19,
    Mosaic = 20,
    Emboss = 21,
    GrayLevel = 22,
    Sepia = 23,
    NoirEtBlanc = 24,
    Edge = 25,
    Negatif = 26,
    RedEye = 27,
    HistogramNormalize = 28,
    HistogramEqualize = 29,
    Cartoon = 30,
    Crop = 31,
    Clouds = 32,
    Bilateral = 33,
    Nlmeans = 34,
    OilPainting = 35,
    Rotate90 = 36,
    Rotate270 = 37,
    FlipVertical = 38,
    FlipHorizontal = 39,
    Wave = 40,
    BrightnessAuto = 41,
    Hqdn3d = 42,
    Vignette = 43,
    Bokeh = 44,
    LensDistortion = 45,
    // The RAW development of camera raw pictures.
    DecodeRaw = 100,
    // The effects of a video, and its audio and video tracks.
    Video = 200,
    AudioVideo = 201,
};
}

// The effect list's groups. The crop, lens flare, wave, RAW, video and
// audio-video filters carry their own id as category instead.
namespace FilterCategory
{
enum Id : int
{
    None = 0,
    Special = 1,
    Colour = 2,
    Convolution = 3,
    Histogram = 4,
    Rotation = 5,
};
}
}
