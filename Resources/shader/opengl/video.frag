#version 120
// The video picture with the player's effects. Every stage runs only when
// its switch is on and only inside the rectangle (left, right, top, bottom)
// of texture coordinates; outside it the picture stays as it is. Tone: the
// contrast and brightness are offsets in percent and levels (0 keeps the
// picture); colour boost adds red, green and blue in levels.
uniform sampler2D texUnit;
uniform float fWidth;
uniform float fHeight;
uniform float top;
uniform float left;
uniform float right;
uniform float bottom;
uniform int effectenable;
uniform int vhsEffect;
uniform float iTime;
uniform int grayscale;
uniform int sharpenMasking;
uniform int tone;
uniform int colorboost;
uniform int denoise;
uniform int filmgrain;
uniform float sharpness;
uniform float contrast;
uniform float brightness;
uniform float red;
uniform float green;
uniform float blue;
uniform float sigma;
uniform float threshold;
uniform float kSigma;
uniform float timer;

vec4 Fetch(vec2 uv)
{
    return texture2D(texUnit, clamp(uv, vec2(0.0), vec2(1.0)));
}

float Hash(vec2 p)
{
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

// Edge-preserving smoothing: neighbours weighted by distance (sigma) and
// by their likeness to the centre (threshold), within kSigma x sigma.
vec3 Denoise(vec2 uv, vec2 texel)
{
    vec3 centre = Fetch(uv).rgb;
    float radius = min(ceil(kSigma * sigma), 6.0);
    float spatial = 2.0 * sigma * sigma;
    float range = 2.0 * max(threshold, 0.001) * max(threshold, 0.001);
    vec3 sum = vec3(0.0);
    float weights = 0.0;
    for (float dy = -6.0; dy <= 6.0; dy += 1.0)
    {
        for (float dx = -6.0; dx <= 6.0; dx += 1.0)
        {
            if (abs(dx) > radius || abs(dy) > radius)
                continue;
            vec3 colour = Fetch(uv + vec2(dx, dy) * texel).rgb;
            vec3 d = colour - centre;
            float w = exp(-(dx * dx + dy * dy) / spatial - dot(d, d) / range);
            sum += colour * w;
            weights += w;
        }
    }
    return sum / max(weights, 0.0001);
}

vec3 Blur(vec2 uv, vec2 texel)
{
    vec3 sum = vec3(0.0);
    for (float dy = -1.0; dy <= 1.0; dy += 1.0)
        for (float dx = -1.0; dx <= 1.0; dx += 1.0)
            sum += Fetch(uv + vec2(dx, dy) * texel).rgb;
    return sum / 9.0;
}

void main()
{
    vec2 uv = gl_TexCoord[0].st;
    vec4 original = texture2D(texUnit, uv);
    bool inside = uv.x >= left && uv.x <= right && uv.y >= top && uv.y <= bottom;
    if (effectenable == 0 || !inside)
    {
        gl_FragColor = original;
        return;
    }
    vec2 texel = vec2(1.0 / max(fWidth, 1.0), 1.0 / max(fHeight, 1.0));

    if (vhsEffect != 0)
    {
        // Lines that drift sideways with the time, bands of noise rolling.
        float line = floor(uv.y * fHeight);
        float wobble = (Hash(vec2(line, floor(iTime))) - 0.5) * 0.004;
        uv.x += wobble + sin(uv.y * 40.0 + iTime * 2.0) * 0.0015;
    }

    vec3 colour = Fetch(uv).rgb;
    if (denoise != 0)
        colour = Denoise(uv, texel);
    if (sharpenMasking != 0)
    {
        vec3 blurred = Blur(uv, texel);
        vec3 detail = colour - blurred;
        if (length(detail) * 255.0 >= 5.0)
            colour = colour + detail * sharpness;
    }
    if (tone != 0)
    {
        colour = (colour - 0.5) * (1.0 + contrast / 100.0) + 0.5;
        colour += brightness / 255.0;
    }
    if (colorboost != 0)
        colour += vec3(red, green, blue) / 255.0;
    if (grayscale != 0)
        colour = vec3(dot(colour, vec3(0.299, 0.587, 0.114)));
    if (vhsEffect != 0)
    {
        float band = step(0.97, fract(uv.y * 3.0 - iTime * 0.3));
        colour = mix(colour, vec3(Hash(uv * timer)), band * 0.35);
        colour *= 0.92 + 0.08 * sin(uv.y * fHeight * 3.14159);
        colour.r = mix(colour.r, Fetch(uv + vec2(2.0 * texel.x, 0.0)).r, 0.5);
    }
    if (filmgrain != 0)
    {
        float grain = Hash(uv * fWidth + vec2(timer, iTime)) - 0.5;
        colour += grain * 0.08;
    }
    gl_FragColor = vec4(clamp(colour, 0.0, 1.0), original.a);
}
