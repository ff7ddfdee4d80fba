// Mosaic: every pixel takes the colour of the top-left pixel of its tile.
__kernel void Mosaic(__global uchar4* output, __global const uchar4* input, int width, int height, float fTileSize)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    const float s = fTileSize < 1.0f ? 1.0f : fTileSize;
    const int sx = min((int)(floor(x * (1.0f / s)) * s), width - 1);
    const int sy = min((int)(floor(y * (1.0f / s)) * s), height - 1);
    output[y * width + x] = (uchar4)(input[sy * width + sx].xyz, 255);
}
