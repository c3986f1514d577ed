#include "platform/render/SkyShaders.h"

#include <string>

#include "platform/render/MeshVertexInputs.h"

namespace km::skyshaders {

// A triangle over the whole screen at the far plane; each pixel looks up its view ray. With DOME,
// a dome round the camera whose vertices carry the sky's colour (the cheapest level), also drawn
// at the far plane.
const char* SkyVertex() {
  return R"(
layout(location = 0) in vec3 aPos;
uniform vec3 uCameraPos;
out vec3 vRay;
#ifdef DOME
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vDome;
void main() {
  vRay = aPos;
  vDome = aColor;
  gl_Position = (uViewProj * vec4(uCameraPos + aPos, 1.0)).xyww;
}
#else
uniform mat4 uInvViewProj;
void main() {
  vec4 far = uInvViewProj * vec4(aPos.xy, 1.0, 1.0);
  vRay = far.xyz / far.w - uCameraPos;
  gl_Position = vec4(aPos.xy, 1.0, 1.0);
}
#endif
)";
}

// The sky covers most of the screen, so every step here is paid at most pixels: no inverse
// trigonometry (the sun is measured by cosines worked out once per frame), one noise lookup for
// the clouds, a second only where quality allows it, and stars from arithmetic only at night. The
// dome (DOME) brings the gradient and the clouds in its vertex colours, so its pixels pay for the
// sun alone.
// What a sky does not have is left out by variant (CLOUDS, STARS, CLOUD_DETAIL), not by a branch
// on a uniform: the software renderer runs both sides of a branch.
const char* SkyFragment() {
  return R"(
in vec3 vRay;
layout(location = 0) out vec4 fragColor;
uniform vec4 uSkyZenith;
uniform vec4 uSkyHorizon;
uniform vec4 uSkyGround;
uniform vec4 uSunDirection;  // towards the sun
uniform vec4 uSunColor;
uniform vec4 uSunParams;     // cosine of the disc's outer edge, of its inner edge, glow, gradient exponent
uniform vec4 uCloudParams;   // cover 0..1, edge softness, noise repeats per plane unit, none
uniform vec4 uCloudColor;    // lit colour; w: × in the thickest part
uniform vec4 uSkyExtra;      // drift x, drift z, star brightness, none
uniform sampler2D uMainTex;  // the sky noise
#ifdef STARS
float Stars(vec3 d) {
  // One star at most per cell of a grid over the dome, a few in a hundred cells lit.
  vec2 p = d.xz / (d.y + 1.0) * 260.0;
  vec2 cell = floor(p);
  // A hash by multiplies and fractions only: a sine costs the software renderer a polynomial.
  vec3 q = fract(vec3(cell.xyx) * vec3(0.1031, 0.1030, 0.0973));
  q += dot(q, q.yzx + 33.33);
  vec2 h = fract((q.xx + q.yz) * q.zy);
  float r = length(fract(p) - (0.25 + 0.5 * h));
  float star = step(0.965, h.x) * (0.35 + 0.65 * h.y);
  return star * max(1.0 - r * 3.2, 0.0) * clamp(d.y * 8.0, 0.0, 1.0);
}
#endif
#ifdef DOME
in vec4 vDome;  // the sky's colour and the clouds' cover, from the dome's vertices
#endif
void main() {
  vec3 d = normalize(vRay);
  float up = d.y;
#ifdef DOME
  vec3 c = vDome.rgb;
#else
  vec3 c = up >= 0.0 ? mix(uSkyHorizon.rgb, uSkyZenith.rgb, pow(up, 1.0 / uSunParams.w))
                     : mix(uSkyHorizon.rgb, uSkyGround.rgb, clamp(-up * 6.0, 0.0, 1.0));
#endif
  float cosA = dot(d, uSunDirection.xyz);
  float disc = smoothstep(uSunParams.x, uSunParams.y, cosA);
  // exp(-6 × angle), the angle from its chord: no acos.
  float glow = uSunParams.z * exp(-6.0 * sqrt(max(2.0 - 2.0 * cosA, 0.0)));
#ifdef DOME
  // Behind a cloud the disc is hidden and its edge catches the glow, as the lookup's clouds do.
  disc *= 1.0 - vDome.a;
  glow *= 1.0 + 0.9 * vDome.a;
#endif
#ifdef STARS
  c += vec3(0.9, 0.92, 1.0) * (uSkyExtra.z * Stars(d));
#endif
#ifdef CLOUDS
  {
    // A flat layer overhead: rays near the horizon reach far across it, so clouds crowd there.
    vec2 p = d.xz / (max(up, 0.0) + 0.08) * uCloudParams.z + uSkyExtra.xy;
    vec4 n = texture(uMainTex, p);
    float shape = n.r;
#ifdef CLOUD_DETAIL
    shape += (texture(uMainTex, p * 3.1 + vec2(0.37, 0.71)).g - 0.5) * 0.35;
#endif
    float edge = 1.0 - uCloudParams.x;
    float cover = smoothstep(edge - uCloudParams.y * 0.5, edge + uCloudParams.y * 0.5, shape);
    cover *= smoothstep(0.0, 0.12, up);  // thinning into the haze at the horizon
    float thick = smoothstep(edge, 1.0, shape);
    vec3 cloud = uCloudColor.rgb * mix(1.0, uCloudColor.w, thick) + uSunColor.rgb * glow * (1.2 - thick);
    c = mix(c, cloud, cover);
    disc *= 1.0 - cover;  // the sun goes behind a cloud
  }
#endif
  c += uSunColor.rgb * (disc + glow) * step(0.0, up + 0.05);
  fragColor = SkyOutput(c);
}
)";
}

// Everything but the windows and the mist is worked out at the corners: the faces are flat and
// so far away that light and distance barely change across one, and the far ground's quads, whose
// distances do change, take the scene's fog as the terrain's vertices do.
const char* SkylineVertex() {
  static const std::string source = std::string(kMeshVertexInputs) + R"(uniform vec4 uColor;
uniform vec3 uCameraPos;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbientEquator;
uniform vec4 uFogParams;     // the scene's fog: mode, start, end, density
uniform vec4 uSkylineHaze;   // per unit of distance, height of the foot's mist, ground height, none
out vec2 vUv;
out vec3 vLit;
out vec4 vHaze;  // the scene's fog (linear fog before its clamp), the skyline's own haze, the height
                 // into the mist (before its clamp), which of the two hazes (vertex alpha)
float SceneFog(float d) {
  if (uFogParams.x < 1.5) return (d - uFogParams.y) / max(uFogParams.z - uFogParams.y, 0.0001);
  if (uFogParams.x < 2.5) return 1.0 - exp(-uFogParams.w * d);
  float k = uFogParams.w * d;
  return 1.0 - exp(-k * k);
}
void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
  vec3 n = normalize(uNormalMatrix * aNormal);
  // The silhouettes' colours were chosen as they look decoded twice over (darker, so they stand
  // against a pale horizon), which is how the skyline has always drawn them.
  vec3 base = DecodeSrgb(DecodeSrgb(aColor.rgb)) * uColor.rgb;
  vLit = base * (uAmbientEquator + uLightColor * (0.35 * max(dot(n, -uLightDir), 0.0)));
  float d = length(world.xyz - uCameraPos);
  vHaze = vec4(SceneFog(d), 1.0 - exp(-d * uSkylineHaze.x), (world.y - uSkylineHaze.z) / uSkylineHaze.y, aColor.a);
  vUv = aUv * uMainTexST.xy + uMainTexST.zw;
  gl_Position = uViewProj * world;
}
)";
  return source.c_str();
}

// Silhouettes far beyond the play area: flat colour with a little sunlight to tell the faces
// apart, lit windows after dark, and two kinds of haze. Vertex colour alpha picks between them:
// 0, the scene's own fog (the far ground, so it meets the terrain without a seam); 1, a lighter
// haze by distance that thickens towards the foot, so the skyline stands clear but its base
// melts into the fogged ground.
const char* SkylineFragment() {
  return R"(
in vec3 vLit;
in vec4 vHaze;
uniform float uNightLights;  // 0 day .. 1 night: how many windows are lit
#ifdef NIGHT
float Windows(vec2 uv) {
  // Facades carry window coordinates (one cell per group of windows); elsewhere uv stays in a
  // cell's corner, outside every window.
  vec2 cell = floor(uv);
  vec2 f = fract(uv);
  float h = fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
  float lit = step(1.0 - 0.55 * uNightLights, h);
  vec2 w = fwidth(uv) * 0.7;
  vec2 inside = smoothstep(vec2(0.22) - w, vec2(0.22) + w, f) * (1.0 - smoothstep(vec2(0.7) - w, vec2(0.7) + w, f));
  return lit * inside.x * inside.y * (0.6 + 0.4 * h);
}
#endif
void main() {
  vec3 c = vLit;
#ifdef NIGHT
  c += vec3(1.0, 0.8, 0.5) * (Windows(vUv) * uNightLights);
#endif
  float mist = 1.0 - clamp(vHaze.z, 0.0, 1.0);
  float own = max(vHaze.y, mist * mist);
  float haze = mix(clamp(vHaze.x, 0.0, 1.0), own, vHaze.w);
  fragColor = SceneOutput(mix(c, uFogColor.rgb, haze), 1.0);
}
)";
}

}  // namespace km::skyshaders
