// Swirl: inside the radius, each pixel is taken from a point turned about the
// centre by an angle that grows towards the centre; points outside the
// picture are black.
__kernel void Swirl(__global uchar4* output, __global const uchar4* input, int width, int height, float radius,
                    float angle)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= width || y >= height)
        return;
    const float cx = width * 0.5f;
    const float cy = height * 0.5f;
    float dx = x - cx;
    float dy = y - cy;
    const float d = sqrt(dx * dx + dy * dy);
    if (d < radius)
    {
        const float t = (radius - d) / radius;
        const float a = angle * 0.0174532925f * t * t * 8.0f;
        const float c = cos(a);
        const float s = sin(a);
        const float nx = c * dx - s * dy;
        const float ny = s * dx + c * dy;
        dx = nx;
        dy = ny;
    }
    const int sx = (int)(cx + dx);
    const int sy = (int)(cy + dy);
    uchar4 p = (uchar4)(0, 0, 0, 255);
    if (sx >= 0 && sx < width && sy >= 0 && sy < height)
        p = (uchar4)(input[sy * width + sx].xyz, 255);
    output[y * width + x] = p;
}
