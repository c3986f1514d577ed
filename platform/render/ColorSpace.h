#pragma once
// Colour spaces of the 3D picture. Every colour the game authors (materials, vertex colours,
// textures, the sky, fog, ambient and the sun) is written as it should look on screen, in sRGB.
// Lighting, fog and blending are only right on linear light, so the renderer decodes authored
// colours, lights in linear, rolls the highlights off with a tone curve and encodes to sRGB once
// at the end: per fragment when the scene goes straight to the screen (the cheapest levels), or
// by an sRGB scene target and the edge-smoothing pass (the others).
//
// The same curves exist here for the CPU (uniforms, tests) and as GLSL for every scene shader.
#include "platform/core/Math.h"

namespace km::color {

float SrgbToLinear(float c);
float LinearToSrgb(float c);
vec3 SrgbToLinear(const vec3& c);
vec3 LinearToSrgb(const vec3& c);

// Identity up to the knee, then a shoulder that approaches 1 without clipping: a sunlit white
// keeps its texture instead of burning out, and everything darker than the knee is untouched.
// Lit surfaces only: what is unlit shows as authored.
inline constexpr float kToneKnee = 0.8f;
float ToneCurve(float linear);
vec3 ToneCurve(const vec3& linear);

// Desaturates an ambient colour towards its own grey, keeping `tint` of its hue: shade lit only
// by a blue sky should read as a cool grey, not as blue paint.
vec3 LimitAmbientTint(const vec3& ambient, float tint);

// GLSL (no version line) with DecodeSrgb, EncodeSrgb, EncodeSrgbFast and ToneCurve, shared by
// every scene shader and the post pass.
const char* GlslFunctions();

}  // namespace km::color
