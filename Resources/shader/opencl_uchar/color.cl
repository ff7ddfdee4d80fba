// Tone effects of one pixel at a time.

// Posterisation to 2 ... 16 levels per channel.
__kernel void Posterisation(__global uchar4* output, __global const uchar4* input, int width, int height, int level)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    const int levels = clamp(level, 2, 16);
    const int step = 256 / levels;
    const float inv = 1.0f / (float)step;
    const uchar4 p = input[y * width + x];
    const int3 index = min(convert_int3_rtz(convert_float3(p.xyz) * inv), 255);
    const int3 value = (index * step) % 256;
    output[y * width + x] = (uchar4)(convert_uchar3(value), 255);
}

// Solarisation: values above the threshold are inverted.
__kernel void Solarization(__global uchar4* output, __global const uchar4* input, int width, int height,
                           int threshold)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    const int3 v = convert_int3(input[y * width + x].xyz);
    const int3 value = select(v, 255 - v, v > threshold);
    output[y * width + x] = (uchar4)(convert_uchar3(value), 255);
}
