#version 330 core
// The stage's background: an elliptical radial gradient centred at half the
// width and a fifth of the height from the top, radii 120 % of the width and
// 90 % of the height, from the centre colour to the edge colour at 70 %.
uniform vec2 uViewport;   // pixels
uniform vec3 uCentreColor;  // display values
uniform vec3 uEdgeColor;
out vec4 fragColor;
void main() {
  vec2 p = vec2(gl_FragCoord.x, uViewport.y - gl_FragCoord.y);
  vec2 d = (p - vec2(0.5, 0.2) * uViewport) / (vec2(1.2, 0.9) * uViewport);
  float t = clamp(length(d) / 0.7, 0.0, 1.0);
  fragColor = vec4(mix(uCentreColor, uEdgeColor, t), 1.0);
}
