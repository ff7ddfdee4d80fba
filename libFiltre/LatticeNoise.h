#pragma once
// The integer lattice hash behind the noise and cloud effects: a value in
// 0 ... 2^31 - 1 for each integer point, in 32-bit wrap-around arithmetic.
#include <cstdint>

inline uint32_t LatticeHash(int u, int v)
{
    uint32_t n = static_cast<uint32_t>(u) + 64u * static_cast<uint32_t>(v);
    n = (n << 13) ^ n;
    return (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
}
