// Lens distortion: each pixel is taken from a point pulled towards the centre
// by atan(r) / r, r being its distance over the correction radius; points
// that fall outside keep the pixel itself.
__kernel void Distortion(__global uchar4* output, __global const uchar4* input, int width, int height,
                         float correctionRadius)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    const int cx = width / 2;
    const int cy = height / 2;
    const float dx = (float)(x - cx);
    const float dy = (float)(y - cy);
    const float r = sqrt(dx * dx + dy * dy) / correctionRadius;
    const float f = r != 0.0f ? atan(r) / r : 1.0f;
    const int sx = (int)round(dx * f + cx);
    const int sy = (int)round(dy * f + cy);
    uchar4 p = input[y * width + x];
    if (sx >= 0 && sy >= 0 && sx < width && sy < height)
        p = input[sy * width + sx];
    output[y * width + x] = (uchar4)(p.xyz, 255);
}
