#version 330 core
// Physically based shading (Lambert diffuse, GGX specular) under a
// hemisphere light, a shadowing key light and a fill light; filmic ACES
// tone mapping and sRGB output.
in vec3 vWorld;
in vec3 vNormal;
in vec4 vShadow;

uniform vec3 uBaseColor;  // linear
uniform float uRoughness;
uniform float uMetalness;
uniform vec3 uCameraPosition;

uniform vec3 uSkyColor;     // linear, times the hemisphere's intensity
uniform vec3 uGroundColor;
uniform vec3 uKeyDirection;   // towards the light
uniform vec3 uKeyRadiance;
uniform vec3 uFillDirection;
uniform vec3 uFillRadiance;

uniform bool uReceiveShadow;
uniform sampler2DShadow uShadowMap;
uniform float uShadowBias;

out vec4 fragColor;

const float RECIPROCAL_PI = 0.3183098861837907;

vec3 fresnelSchlick(vec3 f0, float dotVH) {
  float fresnel = exp2((-5.55473 * dotVH - 6.98316) * dotVH);
  return f0 * (1.0 - fresnel) + vec3(fresnel);
}

float visibilitySmithCorrelated(float alpha, float dotNL, float dotNV) {
  float a2 = alpha * alpha;
  float gv = dotNL * sqrt(a2 + (1.0 - a2) * dotNV * dotNV);
  float gl = dotNV * sqrt(a2 + (1.0 - a2) * dotNL * dotNL);
  return 0.5 / max(gv + gl, 1e-6);
}

float distributionGGX(float alpha, float dotNH) {
  float a2 = alpha * alpha;
  float d = dotNH * dotNH * (a2 - 1.0) + 1.0;
  return RECIPROCAL_PI * a2 / (d * d);
}

vec3 directLight(vec3 L, vec3 radiance, vec3 N, vec3 V, vec3 diffuse, vec3 f0, float roughness) {
  float dotNL = clamp(dot(N, L), 0.0, 1.0);
  if (dotNL <= 0.0) return vec3(0.0);
  vec3 H = normalize(L + V);
  float dotNV = clamp(dot(N, V), 0.0, 1.0);
  float dotNH = clamp(dot(N, H), 0.0, 1.0);
  float dotVH = clamp(dot(V, H), 0.0, 1.0);
  float alpha = roughness * roughness;
  vec3 specular = fresnelSchlick(f0, dotVH) * visibilitySmithCorrelated(alpha, dotNL, dotNV) *
                  distributionGGX(alpha, dotNH);
  return dotNL * radiance * (diffuse * RECIPROCAL_PI + specular);
}

// Four taps at the corners of the texel around the point, each blending
// four depth comparisons (linear filtering of the comparison sampler): a
// tent filter over 3 x 3 texels.
float keyLightVisibility() {
  vec3 c = vShadow.xyz / vShadow.w;
  c.z += uShadowBias;
  if (c.x < 0.0 || c.x > 1.0 || c.y < 0.0 || c.y > 1.0 || c.z > 1.0) return 1.0;
  vec2 h = 0.5 / vec2(textureSize(uShadowMap, 0));
  float sum = texture(uShadowMap, vec3(c.xy + vec2(-h.x, -h.y), c.z)) +
              texture(uShadowMap, vec3(c.xy + vec2(h.x, -h.y), c.z)) +
              texture(uShadowMap, vec3(c.xy + vec2(-h.x, h.y), c.z)) +
              texture(uShadowMap, vec3(c.xy + vec2(h.x, h.y), c.z));
  return sum / 4.0;
}

// The filmic curve fitted to the ACES reference transforms (RRT + ODT).
vec3 toneMapACES(vec3 color) {
  const mat3 inputMatrix = mat3(vec3(0.59719, 0.07600, 0.02840), vec3(0.35458, 0.90834, 0.13383),
                                vec3(0.04823, 0.01566, 0.83777));
  const mat3 outputMatrix = mat3(vec3(1.60475, -0.10208, -0.00327), vec3(-0.53108, 1.10813, -0.07276),
                                 vec3(-0.07367, -0.00605, 1.07602));
  color *= 1.0 / 0.6;
  color = inputMatrix * color;
  vec3 a = color * (color + 0.0245786) - 0.000090537;
  vec3 b = color * (0.983729 * color + 0.4329510) + 0.238081;
  color = outputMatrix * (a / b);
  return clamp(color, 0.0, 1.0);
}

vec3 linearToSrgb(vec3 c) {
  return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - 0.055, step(vec3(0.0031308), c));
}

void main() {
  vec3 N = normalize(vNormal);
  if (!gl_FrontFacing) N = -N;
  vec3 V = normalize(uCameraPosition - vWorld);
  vec3 diffuse = uBaseColor * (1.0 - uMetalness);
  vec3 f0 = mix(vec3(0.04), uBaseColor, uMetalness);
  float roughness = max(uRoughness, 0.0525);

  float visibility = uReceiveShadow ? keyLightVisibility() : 1.0;
  vec3 color = visibility * directLight(uKeyDirection, uKeyRadiance, N, V, diffuse, f0, roughness);
  color += directLight(uFillDirection, uFillRadiance, N, V, diffuse, f0, roughness);
  vec3 irradiance = mix(uGroundColor, uSkyColor, 0.5 * N.z + 0.5);
  color += irradiance * diffuse * RECIPROCAL_PI;

  fragColor = vec4(linearToSrgb(toneMapACES(color)), 1.0);
}
