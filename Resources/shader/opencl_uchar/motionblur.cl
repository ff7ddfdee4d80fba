// Motion blur: the weighted sum of the pixels at the given offsets (column,
// row pairs); offsets outside the picture add nothing.
__kernel void MotionBlur(__global uchar4* output, __global const uchar4* input, int width, int height,
                         __global const float* kernelMotion, __global const float* offsets, int kernelSize)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    int3 acc = (int3)(0);
    for (int k = 0; k < kernelSize; ++k)
    {
        const int px = x + (int)offsets[2 * k];
        const int py = y + (int)offsets[2 * k + 1];
        if (px < 0 || py < 0 || px >= width || py >= height)
            continue;
        const float3 p = convert_float3(input[py * width + px].xyz);
        acc = convert_int3_rtz(convert_float3(acc) + p * kernelMotion[k]);
    }
    output[y * width + x] = (uchar4)(convert_uchar3_sat(clamp(acc, 0, 255)), 255);
}
