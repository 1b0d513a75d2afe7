// Glossy wax (the crayon) or lacquered metal (the busy ring). The diffuse colour is taken as it
// stands, in the light the picture's colours are in, so the crayon shows the colour it paints;
// the specular colour, brought to at most 1, tints the highlight and the studio's reflection.
in vec3 viewPos;
in vec3 viewNormal;
in vec4 lightClip;
out vec4 colour;
void main()
{
    Shine s = Light(viewPos, viewNormal, lightClip, 60.0);
    float brightest = max(max(matSpecular.r, matSpecular.g), matSpecular.b);
    vec3 c = matDiffuse.rgb * (0.3 + 0.85 * s.diffuse) + ToLinear(matEmissive.rgb) + ToLinear(matAmbient.rgb) * 0.5;
    colour = vec4(c + Reflection(s, ToLinear(matSpecular.rgb / max(brightest, 1.0)), 0.35), 1.0);
}
