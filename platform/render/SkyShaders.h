#pragma once
// GLSL of the sky and of the distant skyline drawn in front of it, kept apart from the surface
// shaders because they are read differently: per pixel of most of the screen, and from far away.
namespace km::skyshaders {
const char* SkyVertex();
const char* SkyFragment();
// The skyline's own stages: its light and haze come from the vertex stage.
const char* SkylineVertex();
const char* SkylineFragment();
}  // namespace km::skyshaders
