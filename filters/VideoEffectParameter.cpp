/*
 * Fills the lists of aspect ratios and zoom levels and starts the zoom at 1.0.
 */
#include "VideoEffectParameter.h"

#include <algorithm>

CVideoEffectParameter::CVideoEffectParameter()
    : aspectRatios{1.0f, 1.33f, 1.66f, 1.85f, 2.35f}, zoomLevels{0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.08f,
                                                                 0.12f, 0.16f, 0.25f, 0.33f, 0.5f,  0.66f, 0.75f,
                                                                 1.0f,  1.33f, 1.5f,  1.66f, 2.0f,  3.0f,  4.0f,
                                                                 5.0f,  6.0f,  7.0f,  8.0f,  12.0f, 16.0f}
{
    // The search finds 1.0 at index 14; without that exact entry the index would be 27, past the
    // end of the list.
    zoomIndex = static_cast<int>(std::find(zoomLevels.begin(), zoomLevels.end(), 1.0f) - zoomLevels.begin());
}
