#pragma once
// The parametrised filters with the effect front call each runs at the
// editing start, on a CPU engine, and the settings that leave a picture as
// it is: shared by the filter tests and the preview benchmark.
#include "libFiltre/FiltreEffet.h"
#include "libUtility/RgbaColor.h"

#include <functional>
#include <utility>
#include <vector>

namespace filtertest
{
// Row values by translation key (or literal label).
using RowValues = std::vector<std::pair<const char*, int>>;

struct Case
{
    int id;
    // Settings that leave the picture as it is; none when the filter has no
    // such values.
    RowValues identity;
    // The effect at the editing start, on a CPU engine.
    std::function<int(CFiltreEffet&)> editing;
};

inline const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {2, {}, [](CFiltreEffet& e) { return e.Blur(3); }},
        {3, {{"LBLEFFECTTHRESHOLD", 255}}, [](CFiltreEffet& e) { return e.Solarize(50); }},
        {4, {}, [](CFiltreEffet& e) { return e.GaussianBlur(5, 3); }},
        {6, {}, [](CFiltreEffet& e) { return e.MotionBlur(20, 5, 40); }},
        {7, {{"LBLROTATIONANGLE", 0}}, [](CFiltreEffet& e) { return e.RotateFree(0); }},
        {8,
         {{"LBLEFFECTCONTRAST", 100}, {"LBLEFFECTBRIGHTNESS", 0}},
         [](CFiltreEffet& e) { return e.BrightnessAndContrast(20, 15); }},
        {9,
         {{"LBLEFFECTINTENSITY", 0}, {"LBLEFFECTCOLORRED", 255}},
         [](CFiltreEffet& e) { return e.PhotoFiltre(CRgbaColor(0, 0, 0, 0), 0); }},
        {10, {}, [](CFiltreEffet& e) { return e.Posterize(4, 0.6f); }},
        {12, {}, [](CFiltreEffet& e) { return e.RgbFilter(120, 120, 120); }},
        {13, {{"LBLEFFECTRADIUS", 0}}, [](CFiltreEffet& e) { return e.Swirl(20, 20); }},
        {14, {}, [](CFiltreEffet& e) { return e.SharpenMasking(1.0f); }},
        {20, {{"LBLEFFECTSIZE", 0}}, [](CFiltreEffet& e) { return e.Mosaic(5); }},
        {32,
         {{"LBLEFFECTINTENSITY", 100}},
         [](CFiltreEffet& e) { return e.Clouds(CRgbaColor(0, 0, 0, 0), CRgbaColor(255, 255, 255, 0), 1, 65, 8, 50); }},
        {33, {}, [](CFiltreEffet& e) { return e.Bilateral(15, 80, 80); }},
        {34, {}, [](CFiltreEffet& e) { return e.NlMeans(3, 3, 7, 15); }},
        {43, {}, [](CFiltreEffet& e) { return e.Vignette(50, 50); }},
        {11, {}, [](CFiltreEffet& e) { return e.LensFlare(0, 0, 1, 0, 25, 20, 10); }},
        {30, {}, [](CFiltreEffet& e) { return e.Cartoon(0); }},
        {35, {}, [](CFiltreEffet& e) { return e.OilPainting(10, 1); }},
        {40, {}, [](CFiltreEffet& e) { return e.Wave(0, 0, 48, 20, 2); }},
        {42, {}, [](CFiltreEffet& e) { return e.HQDn3D(4, 6, 4); }},
        {44, {}, nullptr},
        {45, {}, [](CFiltreEffet& e) { return e.LensDistortion(10); }},
    };
    return cases;
}

}
