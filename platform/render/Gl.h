#pragma once
// The one place that decides where OpenGL comes from. Desktop: the vendor-neutral GL library's
// core-profile entry points; Android and the browser (WebGL 2): OpenGL ES 3.0. The renderer
// calls only what ES 3.0 has, and those are the same symbols in either library (the
// vendor-neutral dispatch sends them to whatever context is current), so the desktop build draws through an ES 3.0 context as well (--gl es).
// Shaders carry their own #version line (Shader::VersionLine).
//
// What the core profile has and ES 3.0 does not (the tests draw every scene under both, and a GL
// error fails them):
//   - glPolygonMode, glGetTexImage, glDrawBuffer (use glDrawBuffers), glClearDepth (glClearDepthf),
//     1D textures, GL_CLAMP_TO_BORDER, multisampled textures, GL_FRAMEBUFFER_SRGB (an sRGB target
//     is chosen by its format, GL_SRGB8_ALPHA8).
//   - Only as extensions (ask gl::HasExtension first): drawing into float colour targets
//     (GL_EXT_color_buffer_float), anisotropic filtering (GL_EXT_texture_filter_anisotropic).
//   - glReadPixels reads GL_RGBA with GL_UNSIGNED_BYTE from any 8-bit target; other pairs vary.
//   - GLSL ES 3.00: no implicit int to float, a precision on shadow and 3D samplers, nothing of
//     later versions (textureGather, images).
#if defined(__ANDROID__) || defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif
