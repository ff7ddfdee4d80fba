#version 120
// Page curl between two pictures of the canvas's size. The shown picture
// (sourceTex) rolls up around a cylinder whose axis crosses the canvas
// from the bottom right to the top left as time goes from 0 to 100; the
// new picture (targetTex) lies under it. The rolled part shows the pale
// back of the page. invertTex 1.0 samples both pictures upside down.
uniform sampler2D sourceTex;
uniform sampler2D targetTex;
uniform float time;
uniform float invertTex;

const float PI = 3.14159265;
const float radius = 0.08;

vec2 Lookup(vec2 p)
{
    return invertTex > 0.5 ? vec2(p.x, 1.0 - p.y) : p;
}

bool Inside(vec2 p)
{
    return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0;
}

vec4 BackOfPage(vec2 p)
{
    vec4 colour = texture2D(sourceTex, Lookup(p));
    return vec4(mix(colour.rgb, vec3(0.92), 0.7), 1.0);
}

void main()
{
    vec2 p = gl_TexCoord[0].st;
    float progress = clamp(time / 100.0, 0.0, 1.0);
    vec2 dir = normalize(vec2(1.0, 0.35));
    float first = 0.0;
    float last = dot(vec2(1.0, 1.0), dir);
    // From just beyond the far corner to beyond the near one, where neither
    // the page nor its roll covers the canvas any more.
    float fold = mix(last, first - radius - 0.01, progress);
    float d = dot(p, dir) - fold;
    vec4 colour;
    if (d > radius)
    {
        colour = texture2D(targetTex, Lookup(p));
    }
    else if (d >= 0.0)
    {
        float theta = asin(d / radius);
        vec2 back = p + dir * ((PI - theta) * radius - d);
        vec2 front = p + dir * (theta * radius - d);
        if (Inside(back))
            colour = BackOfPage(back);
        else if (Inside(front))
            colour = vec4(texture2D(sourceTex, Lookup(front)).rgb * (1.0 - 0.35 * d / radius), 1.0);
        else
            colour = texture2D(targetTex, Lookup(p));
    }
    else
    {
        vec2 back = p + dir * (PI * radius - 2.0 * d);
        if (Inside(back))
            colour = BackOfPage(back);
        else
            colour = texture2D(sourceTex, Lookup(p));
    }
    gl_FragColor = vec4(colour.rgb, 1.0);
}
