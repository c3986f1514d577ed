/*
 * Converts single channels or whole colours between sRGB and linear light, compresses highlights
 * and tones down ambient hue. The GLSL text repeats the transfer and tone functions for the
 * shaders, partly as cheaper fits, so a change to a curve has to be made in both places.
 */
#include "platform/render/ColorSpace.h"

#include <algorithm>
#include <cmath>

namespace km::color {

float SrgbToLinear(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

vec3 SrgbToLinear(const vec3& c) { return {SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b)}; }
vec3 LinearToSrgb(const vec3& c) { return {LinearToSrgb(c.r), LinearToSrgb(c.g), LinearToSrgb(c.b)}; }

float ToneCurve(float x) {
  x = std::max(x, 0.0f);
  // At x = 1, t is 1 and the result 0.8 + 0.2 * 0.5 = 0.9; at the knee the slope is still 1, so no
  // crease shows.
  float t = std::max(x - kToneKnee, 0.0f) / (1.0f - kToneKnee);
  return std::min(x, kToneKnee) + (1.0f - kToneKnee) * t / (1.0f + t);
}

vec3 ToneCurve(const vec3& c) { return {ToneCurve(c.r), ToneCurve(c.g), ToneCurve(c.b)}; }

vec3 LimitAmbientTint(const vec3& ambient, float tint) {
  // The weights add up to 1, so for non-negative colours the blend keeps this luminance whatever
  // the tint.
  float grey = glm::dot(ambient, vec3(0.2126f, 0.7152f, 0.0722f));
  return glm::max(vec3(grey) + (ambient - vec3(grey)) * Clamp01(tint), vec3(0));
}

const char* GlslFunctions() {
  return R"(
// A cubic fit of the sRGB decode curve: three multiply-adds where the exact curve needs a power.
vec3 DecodeSrgb(vec3 c) { return c * (c * (c * 0.305306011 + 0.682171111) + 0.012522878); }
vec3 EncodeSrgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
// Within half a percent of EncodeSrgb for three square roots: cheap enough for every fragment.
vec3 EncodeSrgbFast(vec3 c) {
  vec3 s1 = sqrt(clamp(c, 0.0, 1.0));
  vec3 s2 = sqrt(s1);
  vec3 s3 = sqrt(s2);
  return max(0.585122381 * s1 + 0.783140355 * s2 - 0.368262736 * s3, 0.0);
}
const float kToneKnee = 0.8;
vec3 ToneCurve(vec3 c) {
  c = max(c, 0.0);
  vec3 t = max(c - kToneKnee, 0.0) / (1.0 - kToneKnee);
  return min(c, vec3(kToneKnee)) + (1.0 - kToneKnee) * t / (1.0 + t);
}
)";
}

}  // namespace km::color
