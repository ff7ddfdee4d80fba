#include "theme/Theme.h"

#include "settings/LumivexConfigParam.h"

#include <climits>
#include <cmath>

float CTheme::GetScreenRatio()
{
    const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    return settings != nullptr ? settings->GetIconSizeRatio() : 1.0f;
}

int CTheme::ScaleValue(int size)
{
    const float scaled = static_cast<float>(size) * GetScreenRatio();
    // A ratio from a damaged settings file must not turn into an
    // out-of-range conversion.
    if (std::isnan(scaled))
        return size;
    if (scaled >= 2147483648.0f)
        return INT_MAX;
    if (scaled <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(scaled);
}
