// Soften: 3 x 3 weights 1 1 1 / 1 8 1 / 1 1 1 over 16; pixels outside the
// picture count as black, as on the CPU engine.
__kernel void Soften(__global uchar4* output, __global const uchar4* input, int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    float3 acc = (float3)(0.0f);
    for (int dy = -1; dy <= 1; ++dy)
    {
        for (int dx = -1; dx <= 1; ++dx)
        {
            const int sx = x + dx;
            const int sy = y + dy;
            if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                continue;
            const float w = (dx == 0 && dy == 0) ? 8.0f : 1.0f;
            const uchar4 p = input[sy * width + sx];
            acc += convert_float3(p.xyz) * w;
        }
    }
    const float3 v = clamp(acc * (1.0f / 16.0f), 0.0f, 255.0f);
    output[y * width + x] = (uchar4)(convert_uchar3_rtz(v), 255);
}
