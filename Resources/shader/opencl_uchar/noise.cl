// Noise: a reproducible value of the pixel's position, from the integer
// lattice hash shared with the CPU engine, added to each channel.
__kernel void Noise(__global uchar4* output, __global const uchar4* input, int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    uint n = (uint)x + 64u * (uint)y;
    n = (n << 13) ^ n;
    const uint h = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
    const float v = 255.0f - (float)h * (255.0f / 1073741824.0f);
    const float3 p = convert_float3(input[y * width + x].xyz) + v;
    const int3 value = clamp(convert_int3_rtz(p), 0, 255);
    output[y * width + x] = (uchar4)(convert_uchar3(value), 255);
}
