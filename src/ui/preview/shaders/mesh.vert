#version 330 core
// Flat-shaded meshes: every vertex carries its face's normal.
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aNormal;

uniform mat4 uModel;           // a translation: the model's place and a drag's shift
uniform mat4 uViewProjection;
uniform mat4 uShadowMatrix;    // world -> shadow map texture coordinates and depth

out vec3 vWorld;
out vec3 vNormal;
out vec4 vShadow;

void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = aNormal.xyz;
  vShadow = uShadowMatrix * world;
  gl_Position = uViewProjection * world;
}
