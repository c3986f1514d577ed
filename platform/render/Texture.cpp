/*
 * Holds RGBA pixels on the CPU and sends them to the GPU lazily, when the renderer asks for the GL
 * id. A revision counter links the two sides: edits change only the CPU bytes, Apply raises the
 * counter, and GlHandle uploads when its recorded revision, wrap or filter no longer matches. A
 * texture given a remake function lets its bytes go after upload, so code that needs them first
 * calls EnsurePixels, and the editing methods go through KeepEdits so that a remake cannot undo
 * them. PNG loading and sprites are built on top.
 */
#include "platform/render/Texture.h"

#include <algorithm>
#include <cmath>

#include <cstring>
#include <string>

#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/render/Gl.h"
#include "platform/render/GlState.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace km {

// Sizes below 1 become 1, so the pixel array starts with at least one texel, transparent black.
// That is why an empty array can later mean that the pixels were let go.
Texture::Texture(int width, int height, bool mipmaps, std::string name)
    : width_(width > 0 ? width : 1), height_(height > 0 ? height : 1), mipmaps_(mipmaps), name_(std::move(name)),
      pixels_(static_cast<size_t>(width_) * height_ * 4, 0) {}

Texture::~Texture() {
  // Deleting needs the context that made it; a texture outliving its context just leaks the id.
  if (glId_ && gl::IsCurrent(glContext_)) glDeleteTextures(1, &glId_);
}

namespace {
std::shared_ptr<Texture> DecodePng(const std::vector<unsigned char>& png, const std::string& name) {
  int w = 0, h = 0, n = 0;
  stbi_set_flip_vertically_on_load(1);  // row 0 at the bottom, as GL expects
  // The last argument asks for four channels whatever the file holds, so the result is w * h * 4
  // bytes; n receives the file's own count and is not used.
  unsigned char* data = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 4);
  if (!data) {
    LogWarning(Str("cannot read the picture ", name, ": ", stbi_failure_reason()));
    return nullptr;
  }
  auto tex = std::make_shared<Texture>(w, h, false, name);
  tex->SetPixelsRgba8(std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 4));
  stbi_image_free(data);
  return tex;
}
}  // namespace

std::shared_ptr<Texture> Texture::LoadPng(const std::string& path) {
  std::string why;
  auto bytes = Resources::ReadFile(path, &why);
  if (!bytes) {
    LogWarning(Str("cannot read the picture ", path, ": ", why));
    return nullptr;
  }
  return DecodePng(*bytes, path);
}

std::shared_ptr<Texture> Texture::FromResource(const std::string& resourceName) {
  if (auto cached = Resources::Get<Texture>(resourceName)) return cached;
  // A name with no file gives nullptr here before any read or decode. Only a decoded picture is
  // put in the cache, so a failed one is tried again on the next call.
  if (!Resources::FindFile(resourceName, {".png", ""})) return nullptr;
  auto bytes = Resources::ReadBytes(resourceName, {".png", ""});
  auto tex = bytes ? DecodePng(*bytes, resourceName) : nullptr;
  if (tex) Resources::PutRebuildable<Texture>(resourceName, tex);
  return tex;
}

uint8_t Texture::ToByte(float c) {
  c = c < 0 ? 0 : (c > 1 ? 1 : c);
  // Under the default rounding mode a half goes to the even neighbour: 0.5 gives 127.5, stored as
  // 128.
  return static_cast<uint8_t>(std::nearbyint(c * 255.0f));
}

void Texture::KeepPixelsOnlyUntilUploaded(std::function<std::vector<uint8_t>()> remake) {
  remake_ = std::move(remake);
  // If this revision is already on the GPU in the current context, the bytes can go now; otherwise
  // GlHandle drops them after its upload. Swapping with an empty vector releases the memory, which
  // clear() need not do.
  if (remake_ && uploadedRevision_ == revision_ && glId_ && glContext_ == gl::ContextGeneration())
    std::vector<uint8_t>().swap(pixels_);
}

void Texture::SourceChanged() {
  if (!remake_) return;
  std::vector<uint8_t>().swap(pixels_);
  Apply();
}

vec4 Texture::VisibleArea() const {
  // The answer is kept per revision, so one worked out while the pixels were held still serves
  // after they are let go. Edits show up in it only after Apply.
  if (visibleAreaRevision_ == revision_) return visibleArea_;
  if (!HoldsPixels()) return vec4(0, 0, 1, 1);
  // A texel at 1 of 255 blends in nothing anyone can see.
  constexpr uint8_t kFaintest = 1;
  // The bounds start inside out, so the first visible texel sets all four, and x1 still at -1
  // means none was found.
  int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (pixels_[(static_cast<size_t>(y) * width_ + x) * 4 + 3] > kFaintest) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  visibleArea_ = vec4(0, 0, 1, 1);  // nothing shows at all: the whole picture, never a quad of no size
  if (x1 >= 0) {
    // Filtering spreads a texel over half a texel beyond each of its sides.
    float w = static_cast<float>(width_), h = static_cast<float>(height_);
    // The far side adds 1 to reach the texel's outer edge and 0.5 for filtering. With a width of 8
    // and columns 2 to 5 showing, x runs from 1.5 / 8 = 0.1875 to 6.5 / 8 = 0.8125.
    visibleArea_ = glm::clamp(vec4((x0 - 0.5f) / w, (y0 - 0.5f) / h, (x1 + 1.5f) / w, (y1 + 1.5f) / h), 0.0f, 1.0f);
  }
  visibleAreaRevision_ = revision_;
  return visibleArea_;
}

void Texture::EnsurePixels() const {
  if (!pixels_.empty()) return;
  const size_t size = static_cast<size_t>(width_) * height_ * 4;
  if (remake_) pixels_ = remake_();
  // A remake of the wrong size is replaced by zeros, because the upload and the pixel accessors
  // index the array by width and height.
  if (pixels_.size() != size) {
    LogWarning(Str("the picture ", name_, " could not be made again (", pixels_.size(), " bytes for ", width_, " x ",
                   height_, "); it shows blank"));
    pixels_.assign(size, 0);
  }
}

void Texture::KeepEdits() {
  // The bytes must be fetched before remake_ is cleared; the other way round, a picture living
  // only on the GPU would come back blank.
  EnsurePixels();
  remake_ = nullptr;
}

void Texture::SetPixel(int x, int y, const vec4& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // The first edit clears remake_, so painting many pixels in a row pays for a remake at most
  // once.
  if (remake_) KeepEdits();
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

vec4 Texture::GetPixel(int x, int y) const {
  x = x < 0 ? 0 : (x >= width_ ? width_ - 1 : x);
  y = y < 0 ? 0 : (y >= height_ ? height_ - 1 : y);
  // Reading brings the pixels back but leaves remake_ in place, so the next upload lets them go
  // again.
  EnsurePixels();
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

void Texture::SetPixels(const std::vector<vec4>& colours) {
  KeepEdits();
  // A short list leaves the remaining pixels as they were, and surplus colours are ignored.
  size_t n = std::min(colours.size(), static_cast<size_t>(width_) * height_);
  for (size_t i = 0; i < n; ++i) {
    pixels_[i * 4 + 0] = ToByte(colours[i].r);
    pixels_[i * 4 + 1] = ToByte(colours[i].g);
    pixels_[i * 4 + 2] = ToByte(colours[i].b);
    pixels_[i * 4 + 3] = ToByte(colours[i].a);
  }
}

void Texture::Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  KeepEdits();
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = r;
    pixels_[i + 1] = g;
    pixels_[i + 2] = b;
    pixels_[i + 3] = a;
  }
}

void Texture::SetPixelsRgba8(const std::vector<uint8_t>& rgba) {
  KeepEdits();
  std::copy_n(rgba.begin(), std::min(rgba.size(), pixels_.size()), pixels_.begin());
}

namespace {
constexpr GLenum kMaxAnisotropy = 0x84FE;        // a texture's limit
constexpr GLenum kMaxAnisotropyLimit = 0x84FF;   // the driver's
// The driver's largest anisotropy, 1 without the extension; asked once per context. A software
// renderer offers it but pays for every extra sample: measured on a race, the grass of the
// terrain alone took fifty times as long as with trilinear filtering. It goes without.
float DriverAnisotropy() {
  static uint64_t askedIn = 0;
  static float most = 1;
  if (askedIn == gl::ContextGeneration()) return most;
  askedIn = gl::ContextGeneration();
  most = 1;
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string name = renderer ? renderer : "";
  for (const char* software : {"llvmpipe", "softpipe", "swrast"})
    if (name.find(software) != std::string::npos) return most;
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  for (GLint i = 0; i < n; ++i) {
    const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (e && (std::strcmp(e, "GL_EXT_texture_filter_anisotropic") == 0 || std::strcmp(e, "GL_ARB_texture_filter_anisotropic") == 0)) {
      GLfloat v = 1;
      glGetFloatv(kMaxAnisotropyLimit, &v);
      most = v > 1 ? v : 1;
      break;
    }
  }
  return most;
}
}  // namespace

unsigned Texture::GlHandle() {
  if (!gl::ContextAvailable()) return 0;
  // An id from an earlier context means nothing in this one, so a new one is made. Revisions start
  // at 1, so recording 0 forces the upload below, and 1 is GL's initial anisotropy for a new
  // texture.
  if (glId_ == 0 || glContext_ != gl::ContextGeneration()) {
    glGenTextures(1, &glId_);
    glContext_ = gl::ContextGeneration();
    uploadedRevision_ = 0;
    uploadedAnisotropy_ = 1;
  }
  // Road and pavement seen at a grazing angle blur along the view with mipmaps alone; the
  // anisotropic filter keeps them sharp without the shimmer of no mipmaps at all.
  float anisotropy = 1;
  if (mipmaps_ && filter == TextureFilter::Trilinear && Quality::Current().anisotropy > 1)
    anisotropy = std::min(static_cast<float>(Quality::Current().anisotropy), DriverAnisotropy());
  // A changed wrap or filter takes the full upload path too, which may call remake_. When nothing
  // changed the id is returned without binding, so a caller cannot count on the texture being
  // bound.
  if (uploadedRevision_ == revision_ && uploadedWrap_ == wrap && uploadedFilter_ == filter) {
    if (anisotropy != uploadedAnisotropy_) {
      glBindTexture(GL_TEXTURE_2D, glId_);
      glTexParameterf(GL_TEXTURE_2D, kMaxAnisotropy, anisotropy);
      uploadedAnisotropy_ = anisotropy;
    }
    return glId_;
  }
  glBindTexture(GL_TEXTURE_2D, glId_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  EnsurePixels();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  GLint wrapMode = wrap == TextureWrap::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode);
  bool point = filter == TextureFilter::Point;
  if (mipmaps_) {
    glGenerateMipmap(GL_TEXTURE_2D);
    // Bilinear and Trilinear get the same minifying filter here; they differ only in that
    // Trilinear may also use anisotropy.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST : GL_LINEAR);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
  // Skipped while the value is and was 1, so a driver without the extension is never sent a
  // parameter it does not know. A drop from above 1 must still be sent to reset it.
  if (anisotropy > 1 || uploadedAnisotropy_ > 1) glTexParameterf(GL_TEXTURE_2D, kMaxAnisotropy, anisotropy);
  uploadedAnisotropy_ = anisotropy;
  uploadedRevision_ = revision_;
  uploadedWrap_ = wrap;
  uploadedFilter_ = filter;
  if (remake_) std::vector<uint8_t>().swap(pixels_);  // the GPU holds them now, and they can be made again
  return glId_;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, vec2 pivot, float pixelsPerUnit) {
  auto s = std::make_shared<Sprite>();
  // The size is read before the pointer is moved away on the next line. Without a texture the rect
  // stays at zero size.
  if (texture) s->rect = vec4(0, 0, texture->Width(), texture->Height());
  s->texture = std::move(texture);
  s->pivot = pivot;
  s->pixelsPerUnit = pixelsPerUnit;
  return s;
}

}  // namespace km
