#pragma once
// Scores travel to the face tables as bound integers of millionths, and the
// statements divide them back ("? / 1000000.0"): the stored value is the
// score with six decimals, as "%f" writes it, and no number is ever spliced
// into a statement text.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Lumivex::Sqlite
{
inline int64_t ToMillionths(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return static_cast<int64_t>(std::llround(std::strtod(text, nullptr) * 1000000.0));
}
}
