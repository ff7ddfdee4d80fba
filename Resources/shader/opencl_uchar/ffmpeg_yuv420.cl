// Decoded planar YUV 4:2:0 video frame to blue-green-red-alpha pixels: one
// work item per output pixel, read one to one from the frame (bytes past
// widthOut in a row are padding). The U and V planes hold (heightIn + 1) / 2
// rows each, their rows half the luma line size (rounded up) apart.
// ColorRange: 1 limited (16-235 / 16-240), 0 full. ColorSpace: 1 BT.601,
// 2 BT.709, 3 BT.2020, anything else BT.601.

static float3 MatrixWeights(int space)
{
    // (Kr, Kb) of each matrix; Kg = 1 - Kr - Kb.
    if (space == 2)
        return (float3)(0.2126f, 0.0722f, 0.0f);
    if (space == 3)
        return (float3)(0.2627f, 0.0593f, 0.0f);
    return (float3)(0.299f, 0.114f, 0.0f);
}

static uchar4 PixelFromYCbCr(float luma, float cb, float cr, int range, int space)
{
    float y;
    float u;
    float v;
    if (range == 1)
    {
        y = (luma - 16.0f) * (255.0f / 219.0f);
        u = (cb - 128.0f) * (255.0f / 224.0f);
        v = (cr - 128.0f) * (255.0f / 224.0f);
    }
    else
    {
        y = luma;
        u = cb - 128.0f;
        v = cr - 128.0f;
    }
    const float3 k = MatrixWeights(space);
    const float kr = k.x;
    const float kb = k.y;
    const float kg = 1.0f - kr - kb;
    const float red = y + 2.0f * (1.0f - kr) * v;
    const float blue = y + 2.0f * (1.0f - kb) * u;
    const float green = y - (2.0f * kb * (1.0f - kb) * u + 2.0f * kr * (1.0f - kr) * v) / kg;
    return (uchar4)(convert_uchar_sat_rte(blue), convert_uchar_sat_rte(green), convert_uchar_sat_rte(red), 255);
}

__kernel void Convert(__global uchar4* output, __global const uchar* inputY, __global const uchar* inputU,
                      __global const uchar* inputV, int widthIn, int heightIn, int widthOut, int heightOut,
                      int LineSize, int ColorRange, int ColorSpace)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= widthOut || y >= heightOut)
        return;
    if (x >= widthIn || x >= LineSize || y >= heightIn)
    {
        output[y * widthOut + x] = (uchar4)(0, 0, 0, 255);
        return;
    }
    const int chromaStride = (LineSize + 1) / 2;
    const int sample = (y / 2) * chromaStride + x / 2;
    const float luma = (float)inputY[y * LineSize + x];
    output[y * widthOut + x] =
        PixelFromYCbCr(luma, (float)inputU[sample], (float)inputV[sample], ColorRange, ColorSpace);
}
