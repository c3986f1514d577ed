#pragma once
// The one place that decides where OpenGL comes from. Desktop: OpenGL 3.3 core through the
// vendor-neutral GL library; Android: OpenGL ES 3.0. Shaders carry their own #version line.
#if defined(__ANDROID__)
#include <GLES3/gl3.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif
