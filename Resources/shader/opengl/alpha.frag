#version 120
// Draws a texture with its alpha scaled by the intensity of a picture
// transition, in percent (0 transparent, 100 as it is).
uniform sampler2D textureScreen;
uniform float intensity;

void main()
{
    vec4 colour = texture2D(textureScreen, gl_TexCoord[0].st);
    float weight = clamp(intensity / 100.0, 0.0, 1.0);
    gl_FragColor = vec4(colour.rgb, colour.a * weight);
}
