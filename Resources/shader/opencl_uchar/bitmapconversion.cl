// Upload of a picture to an OpenGL texture: packed blue-green-red bytes in,
// red-green-blue-alpha pixels out.
__kernel void BitmapToOpenGLTexture(__global uchar4* output, __global const uchar* input, int width, int height)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    const int i = (y * width + x) * 3;
    output[y * width + x] = (uchar4)(input[i + 2], input[i + 1], input[i], 255);
}
