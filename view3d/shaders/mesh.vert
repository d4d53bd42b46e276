#version 330
// One vertex of a plain mesh, in world coordinates with its own colour and alpha.
in vec3 vertexPosition2;
in vec3 normalAttr2;
in vec4 colAttr2;
in float selected2;

uniform mat4 MVPmatrix;
uniform mat4 MVmatrix;
uniform vec3 lightPos;

out vec4 color;

void main()
{
    gl_Position = MVPmatrix * vec4(vertexPosition2, 1.0);
    vec3 n = normalize((MVmatrix * vec4(normalAttr2, 0.0)).xyz);
    float d = clamp(dot(n, lightPos), 0.0, 1.0);
    vec3 ambient = 0.3 * colAttr2.rgb;
    vec3 diffuse = vec3(d);
    vec3 R = reflect(lightPos, n);
    float s = pow(clamp(dot(R, vec3(0.0, 0.0, 1.0)), 0.0, 1.0), 9.0);
    vec3 specular = vec3(s);
    vec3 col = selected2 > 0.1 ? 2.4 * ambient + 0.2 * diffuse + 0.8 * specular
                               : 1.7 * ambient + 0.6 * diffuse + 0.4 * specular;
    color = vec4(clamp(col, 0.0, 1.0), colAttr2.a);
}
