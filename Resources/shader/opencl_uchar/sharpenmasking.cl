// Unsharp masking: picture x (1 + sharpness) - blurred x sharpness, except
// where picture and blurred copy differ by less than 5 (flat areas keep
// their pixel).
__kernel void SharpenMasking(__global uchar4* output, __global const uchar4* input, __global const uchar4* gaussian,
                             int width, int height, float sharpness)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    const int i = y * width + x;
    const float3 p = convert_float3(input[i].xyz);
    const float3 g = convert_float3(gaussian[i].xyz);
    const float3 sharpened = p * (1.0f + sharpness) + g * (-sharpness);
    const int3 flat = fabs(p - g) < 5.0f;
    const float3 value = select(sharpened, p, flat);
    output[i] = (uchar4)(convert_uchar3_sat_rte(value), 255);
}
