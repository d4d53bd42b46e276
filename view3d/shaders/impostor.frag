#version 330
// The front of the sphere under a pixel of its point: its depth, and the colour instanced.vert gives a
// vertex there (the same type codes, normals into the body, ambient, diffuse and specular terms).
flat in vec2 centre;
flat in float centreDepth;
flat in float radius;
flat in mat3 toPrototype;
flat in vec4 colour1;
flat in vec4 colour2;
flat in float kind;
flat in float chosen;

uniform vec2 pixelsPerUnit;
uniform float depthPerUnit; // normalised device z per view unit along z
uniform vec3 lightPos;

out vec4 fragColor;

void main()
{
    vec2 d = (gl_FragCoord.xy - centre) / pixelsPerUnit;
    float h = radius * radius - dot(d, d);
    if (h <= 0.0) discard;
    // The half of the sphere towards the viewer: the side where the depth falls.
    vec3 offset = vec3(d, depthPerUnit < 0.0 ? sqrt(h) : -sqrt(h));
    float z = centreDepth + depthPerUnit * offset.z;
    if (z < -1.0 || z > 1.0) discard; // beyond the box's near or far plane, as a clipped mesh
    gl_FragDepth = 0.5 * ((gl_DepthRange.far - gl_DepthRange.near) * z + gl_DepthRange.near + gl_DepthRange.far);

    vec3 n = -offset / radius;
    float diff = clamp(dot(n, lightPos), 0.0, 1.0);
    vec3 p = toPrototype * offset;
    vec3 c = colour1.rgb;
    if (kind == 1.0) {
        float f = (atan(p.y, p.z) + 3.141592654) / 6.2831853;
        c = f < colour1.a ? colour1.rgb : colour2.rgb;
    } else if (kind == 2.0) {
        vec3 middle = 0.5 * colour1.rgb + 0.5 * colour2.rgb;
        if (p.z > 0.0)
            c = p.z < 2e-6 ? middle : colour1.rgb;
        else
            c = p.z > -2e-6 ? middle : colour2.rgb;
    } else if (kind == 3.0) {
        c = p.z > 0.0 ? colour1.rgb : colour2.rgb;
    }

    vec3 ambient = 0.3 * c;
    vec3 diffuse = vec3(diff);
    vec3 R = reflect(lightPos, n);
    float s = pow(clamp(dot(R, vec3(0.0, 0.0, 1.0)), 0.0, 1.0), 9.0);
    vec3 specular = vec3(s);
    vec3 col = chosen > 0.0 ? 2.4 * ambient + 0.2 * diffuse + 0.8 * specular
                            : 1.7 * ambient + 0.6 * diffuse + 0.4 * specular;
    fragColor = vec4(clamp(col, 0.0, 1.0), 1.0);
}
