#version 330
// One vertex of an instanced group's prototype, per instance record: the record's matrices place it and
// turn its normal; the type code chooses the colouring. Instances are drawn opaque.
in vec3 vertexPosition;
in vec3 normalAttr;
in vec4 colAttr;
in vec4 IM1Row0;
in vec4 IM1Row1;
in vec4 IM1Row2;
in vec4 IM1Row3;
in vec4 IM2Row0;
in vec4 IM2Row1;
in vec4 IM2Row2;
in vec4 IM2Row3;
in vec4 color1;
in vec4 color2;
in float type;
in float selected;

uniform mat4 MVPmatrix;
uniform mat4 MVmatrix;
uniform vec3 lightPos;

out vec4 color;

void main()
{
    // The records store the matrices row by row; mat4() takes columns.
    mat4 M1 = transpose(mat4(IM1Row0, IM1Row1, IM1Row2, IM1Row3));
    mat4 M2 = transpose(mat4(IM2Row0, IM2Row1, IM2Row2, IM2Row3));
    gl_Position = MVPmatrix * M1 * vec4(vertexPosition, 1.0);
    // M2 is the inverse transpose of the instance's linear part: only the direction counts.
    vec3 n = normalize((MVmatrix * M2 * vec4(normalAttr, 0.0)).xyz);
    float d = clamp(dot(n, lightPos), 0.0, 1.0);

    vec3 p = vertexPosition;
    vec3 c = color1.rgb;
    if (type == 1.0) {
        // Pie split: color1's alpha is its share of the circle about the prototype's x axis.
        float f = (atan(p.y, p.z) + 3.141592654) / 6.2831853;
        c = f < color1.a ? color1.rgb : color2.rgb;
    } else if (type == 2.0) {
        vec3 middle = 0.5 * color1.rgb + 0.5 * color2.rgb;
        if (p.z > 0.0)
            c = p.z < 2e-6 ? middle : color1.rgb;
        else
            c = p.z > -2e-6 ? middle : color2.rgb;
    } else if (type == 3.0) {
        c = p.z > 0.0 ? color1.rgb : color2.rgb;
    }

    vec3 ambient = 0.3 * c;
    vec3 diffuse = vec3(d);
    vec3 R = reflect(lightPos, n);
    float s = pow(clamp(dot(R, vec3(0.0, 0.0, 1.0)), 0.0, 1.0), 9.0);
    vec3 specular = vec3(s);
    vec3 col = selected > 0.0 ? 2.4 * ambient + 0.2 * diffuse + 0.8 * specular
                              : 1.7 * ambient + 0.6 * diffuse + 0.4 * specular;
    color = vec4(clamp(col, 0.0, 1.0), 1.0);
}
