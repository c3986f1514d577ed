#pragma once
// The one place that decides where OpenGL comes from. Desktop: the vendor-neutral GL library's
// core-profile entry points; Android: OpenGL ES 3.0. The renderer calls only what ES 3.0 has, and
// those are the same symbols in either library (the vendor-neutral dispatch sends them to whatever
// context is current), so the desktop build draws through an ES 3.0 context as well (--gl es).
// Shaders carry their own #version line (Shader::VersionLine).
#if defined(__ANDROID__)
#include <GLES3/gl3.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif
