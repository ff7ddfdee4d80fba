/*
 * Builds a table of image effects that a test can loop over instead of naming the engine's methods
 * one by one. Each entry pairs a name with a callable that takes an engine by reference, applies
 * one effect with fixed parameters and hands back an int. Nothing runs while the table is being
 * built: the caller picks an entry, supplies the engine and calls run, and the effect works on the
 * image that engine holds. The entries share no mutable state with one another.
 */
#include "EngineTestSupport.h"

#include "libFiltre/VideoStabilization.h"

namespace filtre_test
{
// Returns a new vector by value on each call, so a caller may filter or reorder its own copy. The
// three Cartoon entries differ only in the argument 0, 2 or 3, which is why they carry separate
// names.
std::vector<NamedOperation> AllOperations()
{
    // Both colours are captured by value below. These locals are gone once the function returns
    // while the lambdas live on in the vector, so a capture by reference would dangle.
    const CRgbaColor red(255, 0, 0, 255);
    const CRgbaColor blue(0, 0, 255, 255);
    // Some arguments are pixel positions: the Bokeh rectangle covers columns 8 to 11 and rows 2 to
    // 5, so a picture must be at least 12 x 6 to contain it.
    return {
        {"GrayLevel", [](IFiltreEffet& e) { return e.GrayLevel(); }},
        {"NoirEtBlanc", [](IFiltreEffet& e) { return e.NoirEtBlanc(); }},
        {"Sepia", [](IFiltreEffet& e) { return e.Sepia(); }},
        {"Negatif", [](IFiltreEffet& e) { return e.Negatif(); }},
        {"BrightnessAndContrast", [](IFiltreEffet& e) { return e.BrightnessAndContrast(20, 120); }},
        {"AutoBrightnessAndContrast", [](IFiltreEffet& e) { return e.AutoBrightnessAndContrast(1.0f); }},
        {"HistogramNormalize", [](IFiltreEffet& e) { return e.HistogramNormalize(); }},
        {"HistogramEqualize", [](IFiltreEffet& e) { return e.HistogramEqualize(); }},
        {"RgbFilter", [](IFiltreEffet& e) { return e.RgbFilter(10, -20, 30); }},
        {"PhotoFiltre", [red](IFiltreEffet& e) { return e.PhotoFiltre(red, 30); }},
        {"Posterize", [](IFiltreEffet& e) { return e.Posterize(4, 1); }},
        {"Solarize", [](IFiltreEffet& e) { return e.Solarize(128); }},
        {"Soften", [](IFiltreEffet& e) { return e.Soften(); }},
        {"Blur", [](IFiltreEffet& e) { return e.Blur(3); }},
        {"GaussianBlur", [](IFiltreEffet& e) { return e.GaussianBlur(2, 5); }},
        {"Emboss", [](IFiltreEffet& e) { return e.Emboss(); }},
        {"Sharpen", [](IFiltreEffet& e) { return e.Sharpen(); }},
        {"SharpenStrong", [](IFiltreEffet& e) { return e.SharpenStrong(); }},
        {"SharpenMasking", [](IFiltreEffet& e) { return e.SharpenMasking(1.5f); }},
        {"Erode", [](IFiltreEffet& e) { return e.Erode(); }},
        {"Dilate", [](IFiltreEffet& e) { return e.Dilate(); }},
        {"Median", [](IFiltreEffet& e) { return e.Median(); }},
        {"Edge", [](IFiltreEffet& e) { return e.Edge(); }},
        {"Noise", [](IFiltreEffet& e) { return e.Noise(); }},
        {"Bilateral", [](IFiltreEffet& e) { return e.Bilateral(5, 30, 30); }},
        {"NlMeans", [](IFiltreEffet& e) { return e.NlMeans(3, 3, 7, 21); }},
        {"HQDn3D", [](IFiltreEffet& e) { return e.HQDn3D(4, 6, 4); }},
        {"FlipVertical", [](IFiltreEffet& e) { return e.FlipVertical(); }},
        {"FlipHorizontal", [](IFiltreEffet& e) { return e.FlipHorizontal(); }},
        {"Rotate90", [](IFiltreEffet& e) { return e.Rotate90(); }},
        {"Rotate270", [](IFiltreEffet& e) { return e.Rotate270(); }},
        {"Rotate180", [](IFiltreEffet& e) { return e.Rotate180(); }},
        {"RotateFree", [](IFiltreEffet& e) { return e.RotateFree(30, 0, 0); }},
        {"LensDistortion", [](IFiltreEffet& e) { return e.LensDistortion(50); }},
        {"Bokeh", [](IFiltreEffet& e) { return e.Bokeh(5, 5, 1, cv::Rect(8, 2, 4, 4)); }},
        {"OilPainting", [](IFiltreEffet& e) { return e.OilPainting(3, 1); }},
        {"Cartoon", [](IFiltreEffet& e) { return e.Cartoon(0); }},
        {"CartoonSkin", [](IFiltreEffet& e) { return e.Cartoon(2); }},
        {"CartoonStrong", [](IFiltreEffet& e) { return e.Cartoon(3); }},
        {"Mosaic", [](IFiltreEffet& e) { return e.Mosaic(3); }},
        {"Swirl", [](IFiltreEffet& e) { return e.Swirl(8, 40); }},
        {"MotionBlur", [](IFiltreEffet& e) { return e.MotionBlur(2, 1, 45); }},
        {"Vignette", [](IFiltreEffet& e) { return e.Vignette(60, 30); }},
        {"MeanShift", [](IFiltreEffet& e) { return e.MeanShift(3, 10); }},
        {"Clouds", [red, blue](IFiltreEffet& e) { return e.Clouds(red, blue, 2, 60, 8, 50); }},
        {"LensFlare", [](IFiltreEffet& e) { return e.LensFlare(4, 3, 20, 0, 30, 40, 60); }},
        {"Wave", [](IFiltreEffet& e) { return e.Wave(8, 6, 200, 2, 3); }},
        {"RedEye", [](IFiltreEffet& e) { return e.RedEye(); }},
        {"Stabilize",
         [](IFiltreEffet& e) {
             // Made inside the lambda, so each run begins with a new stabiliser and carries
             // nothing over from an earlier engine.
             CVideoStabilization stabiliser(3);
             // The same stabiliser sees the engine twice; this first result is dropped and the
             // second one decides.
             e.StabilizeVideo(&stabiliser);
             // The answer is turned round to fit the int of the table: true becomes 0, false
             // becomes 1.
             return e.StabilizeVideo(&stabiliser) ? 0 : 1;
         }},
    };
}
}
