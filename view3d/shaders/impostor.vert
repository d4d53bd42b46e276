#version 330
// One sphere record as a point, or as one corner of a square of two triangles for spheres larger than a
// point may be: the square of pixels the sphere covers. impostor.frag finds the sphere's surface under each
// pixel. Needs an orthographic box (projection = box * MVmatrix, box axis-aligned) and a record whose matrix
// is the radius times a turn.
in vec2 corner; // squares: -1 or 1 on each axis
in vec4 IM1Row0;
in vec4 IM1Row1;
in vec4 IM1Row2;
in vec4 IM1Row3;
in vec4 color1;
in vec4 color2;
in float type;
in float selected;

uniform mat4 MVPmatrix;
uniform mat4 MVmatrix;
uniform vec4 viewport;      // x, y, width, height
uniform vec2 pixelsPerUnit; // window pixels per view unit along x and y, signed as the box runs
uniform bool quads;

flat out vec2 centre;      // window coordinates
flat out float centreDepth; // normalised device z
flat out float radius;
flat out mat3 toPrototype; // a view offset from the centre into the prototype's unit sphere
flat out vec4 colour1;
flat out vec4 colour2;
flat out float kind;
flat out float chosen;

void main()
{
    mat4 M1 = transpose(mat4(IM1Row0, IM1Row1, IM1Row2, IM1Row3));
    vec4 clip = MVPmatrix * vec4(M1[3].xyz, 1.0);
    gl_Position = clip;
    vec3 ndc = clip.xyz / clip.w;
    centre = viewport.xy + (0.5 * ndc.xy + 0.5) * viewport.zw;
    centreDepth = ndc.z;
    radius = length(IM1Row0.xyz);
    // Half a pixel of margin on each side: the square holds every pixel centre of the disc, and little
    // more (each fragment writes its depth, so none of the square's corners is spared the shader).
    float side = 2.0 * radius * max(abs(pixelsPerUnit.x), abs(pixelsPerUnit.y)) + 1.0;
    gl_PointSize = side;
    // The same square from its corners: half its side in pixels is side / viewport in device units.
    if (quads) gl_Position.xy += corner * side / viewport.zw * clip.w;
    // The inverse of r times a turn is its transpose over r^2; MVmatrix is a turn.
    toPrototype = transpose(mat3(M1)) * transpose(mat3(MVmatrix)) / max(radius * radius, 1e-30);
    colour1 = color1;
    colour2 = color2;
    kind = type;
    chosen = selected;
}
