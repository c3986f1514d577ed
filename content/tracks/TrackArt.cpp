/*
 * Paints textures pixel by pixel from arithmetic and builds the building mesh and the offset
 * lines. Each picture function holds a static slot; Once fills it on the first call, and later
 * calls return the same shared texture, so a change to one shows everywhere it is used. Make runs
 * the painter over the picture, with y counted upwards, and Hash supplies the repeatable noise.
 * Facade also feeds FacadeWithWindows, so the window measurements in both must agree.
 */
#include "content/tracks/TrackArt.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

namespace km::content::art {

namespace {
// Value noise for surface grain: a fixed seed, so the pictures are the same on every run.
float Hash(int x, int y, int seed) {
  // Unsigned arithmetic wraps on overflow by definition, so the mixing gives the same value on
  // each platform; signed ints would not promise that.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

std::shared_ptr<Texture> Make(int w, int h, const char* name, bool repeat, auto&& pixel) {
  auto tex = std::make_shared<Texture>(w, h, true, name);
  tex->wrap = repeat ? TextureWrap::Repeat : TextureWrap::Clamp;
  tex->filter = TextureFilter::Trilinear;
  std::vector<vec4> px(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y * w + x)] = pixel(x, y);
  tex->SetPixels(px);
  tex->Apply();
  return tex;
}

template <class F>
std::shared_ptr<Texture> Once(std::shared_ptr<Texture>& slot, F&& make) {
  if (!slot) slot = make();
  return slot;
}
}  // namespace

std::shared_ptr<Texture> Asphalt() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    return Make(128, 128, "Asphalt", true, [](int x, int y) {
      // Fine grain per pixel plus coarser blocks of 4 by 4. The two weights add up to 1, so g
      // stays within 0.24 to 0.31.
      float grain = 0.6f * Hash(x, y, 1) + 0.4f * Hash(x / 4, y / 4, 2);
      float g = 0.24f + 0.07f * grain;
      return vec4(g, g, g * 1.04f, 1);
    });
  });
}

std::shared_ptr<Texture> KerbStripes() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    // Along v: half red, half white; one repeat is two stripes.
    return Make(8, 64, "KerbStripes", true, [](int, int y) {
      return y < 32 ? vec4(0.82f, 0.1f, 0.1f, 1) : vec4(0.95f, 0.95f, 0.95f, 1);
    });
  });
}

std::shared_ptr<Texture> Pavement() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    return Make(64, 64, "Pavement", true, [](int x, int y) {
      // Each 32-pixel slab carries its joint on two edges only; the next slab, or the next repeat,
      // supplies the other two.
      bool joint = (x % 32) < 2 || (y % 32) < 2;
      float g = joint ? 0.45f : 0.66f + 0.06f * Hash(x, y, 3);
      return vec4(g, g * 0.95f, g * 0.86f, 1);
    });
  });
}

std::shared_ptr<Texture> Chequer() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    return Make(64, 64, "Chequer", true, [](int x, int y) {
      // Eight squares each way is an even number, so the pattern still alternates where the
      // picture repeats.
      bool white = ((x / 8) + (y / 8)) % 2 == 0;
      return white ? vec4(0.97f, 0.97f, 0.97f, 1) : vec4(0.05f, 0.05f, 0.05f, 1);
    });
  });
}

std::shared_ptr<Texture> Facade() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    // One storey and bay per repeat: a window with a sill in a plain wall.
    return Make(64, 64, "Facade", true, [](int x, int y) {
      // The window covers 36 by 34 pixels. FacadeWithWindows repeats these limits drawn in by 2
      // pixels, so moving the window means moving the glass too.
      bool window = x >= 14 && x < 50 && y >= 18 && y < 52;
      bool sill = x >= 12 && x < 52 && y >= 15 && y < 18;
      if (sill) return vec4(0.55f, 0.55f, 0.58f, 1);
      if (window) {
        // The blocks are counted from the picture's corner, not the window's, so they split the
        // pane at x = 36 and y = 34 into four parts, each possibly brighter by 0.08.
        float lit = Hash(x / 36, y / 34, 9) > 0.5f ? 0.08f : 0.0f;
        float shade = 0.16f + 0.10f * (static_cast<float>(y - 18) / 34.0f) + lit;
        return vec4(shade * 0.8f, shade * 0.95f, shade * 1.25f, 1);
      }
      float g = 0.92f + 0.06f * Hash(x, y, 5);
      return vec4(g, g, g, 1);
    });
  });
}

std::shared_ptr<Texture> FacadeWithWindows() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    const std::shared_ptr<Texture> day = Facade();
    auto lit = std::make_shared<Texture>(day->Width(), day->Height(), true, "FacadeWithWindows");
    lit->wrap = TextureWrap::Repeat;
    lit->filter = TextureFilter::Trilinear;
    std::vector<vec4> px;
    for (int y = 0; y < day->Height(); ++y)
      for (int x = 0; x < day->Width(); ++x) {
        // The glass of Facade(): the pane inside the frame, its sill and wall left opaque.
        const bool glass = x >= 16 && x < 48 && y >= 20 && y < 50;
        vec4 c = day->GetPixel(x, y);
        c.a = glass ? 0.0f : 1.0f;
        px.push_back(c);
      }
    lit->SetPixels(px);
    lit->Apply();
    return lit;
  });
}

std::shared_ptr<Texture> Grass() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    return Make(128, 128, "Grass", true, [](int x, int y) {
      float n = 0.5f * Hash(x, y, 7) + 0.5f * Hash(x / 8, y / 8, 8);
      return vec4(0.30f + 0.08f * n, 0.42f + 0.10f * n, 0.24f + 0.05f * n, 1);
    });
  });
}

std::shared_ptr<Texture> Paddy() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    // Four fields per repeat, each a slightly different green, with earth dykes between them
    // and sky glinting off the water between the young plants.
    return Make(128, 128, "Paddy", true, [](int x, int y) {
      const bool dyke = (x % 64) < 3 || (y % 64) < 3;
      if (dyke) return vec4(0.45f, 0.40f, 0.26f, 1);
      // x / 64 and y / 64 are 0 or 1, so each of the four fields gets one constant value for its
      // green.
      const float field = Hash(x / 64, y / 64, 21);
      const bool row = (y % 6) < 3;
      const float n = Hash(x, y, 22);
      vec3 green = glm::mix(vec3(0.36f, 0.58f, 0.20f), vec3(0.50f, 0.70f, 0.24f), field);
      vec3 water{0.45f, 0.58f, 0.62f};
      vec3 c = row ? green * (0.9f + 0.2f * n) : glm::mix(water, green, 0.55f + 0.3f * field);
      return vec4(c, 1);
    });
  });
}

std::shared_ptr<Texture> TeaRows() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    return Make(64, 64, "TeaRows", true, [](int x, int y) {
      // Runs from 0 at y % 32 = 16 to 1 at 0; rows 29 to 31 and 0 to 3 come out at 0.8125 or more
      // and become path.
      const float across = std::fabs(static_cast<float>(y % 32) - 16.0f) / 16.0f;  // 0 in a row's middle
      const float n = Hash(x / 2, y / 2, 31);
      if (across > 0.8f) return vec4(0.42f, 0.33f, 0.22f, 1);  // the path between rows
      const float g = 0.30f + 0.12f * n - 0.10f * across;
      return vec4(g * 0.55f, g * 1.25f, g * 0.45f, 1);
    });
  });
}

std::shared_ptr<Texture> Soil() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    return Make(64, 64, "Soil", true, [](int x, int y) {
      // Stays between 0.85 and 1, close to white, so a tint laid over it comes through almost
      // unchanged.
      float g = 0.85f + 0.1f * Hash(x, y, 41) + 0.05f * Hash(x / 8, y / 8, 42);
      return vec4(g, g, g, 1);
    });
  });
}

std::shared_ptr<Texture> Water() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    return Make(64, 64, "Water", true, [](int x, int y) {
      // The inner sine shifts the waves up and down by up to 3 pixels along x, so the crests bend;
      // the result lies between 0 and 1.
      const float ripple = 0.5f + 0.5f * std::sin((static_cast<float>(y) + 3.0f * std::sin(static_cast<float>(x) * 0.2f)) * 0.6f);
      const float n = Hash(x / 2, y, 51);
      const float glint = (ripple > 0.93f && n > 0.6f) ? 0.25f : 0.0f;
      return vec4(0.13f + glint, 0.32f + 0.05f * ripple + glint, 0.42f + 0.06f * ripple + glint, 1);
    });
  });
}

std::shared_ptr<Texture> Sleepers() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    return Make(32, 64, "Sleepers", true, [](int x, int y) {
      // Six rows in every 16 are sleeper, so the 64-row picture holds four of them.
      const bool sleeper = (y % 16) < 6 && x > 2 && x < 29;
      const float n = Hash(x, y, 61);
      if (sleeper) return vec4(0.36f + 0.05f * n, 0.28f, 0.20f, 1);
      const float g = 0.42f + 0.2f * n;
      return vec4(g, g * 0.95f, g * 0.9f, 1);
    });
  });
}

std::shared_ptr<Texture> Posters() {
  static std::shared_ptr<Texture> t;
  return Once(t, [] {
    static const vec3 grounds[4] = {{0.86f, 0.13f, 0.16f}, {0.10f, 0.45f, 0.85f}, {0.98f, 0.78f, 0.12f}, {0.12f, 0.62f, 0.32f}};
    static const vec3 marks[4] = {{1, 1, 1}, {1, 0.9f, 0.2f}, {0.1f, 0.1f, 0.12f}, {1, 1, 1}};
    return Make(256, 64, "Posters", false, [](int x, int y) {
      // 256 / 64 gives designs 0 to 3, matching the four entries of each table; a wider picture
      // needs more entries.
      const int design = x / 64, lx = x % 64;
      if (lx < 2 || lx > 61 || y < 2 || y > 61) return vec4(0.95f, 0.95f, 0.95f, 1);  // the frame
      const vec3 g = grounds[design], m = marks[design];
      // A headline bar, two lines of smaller text and a round emblem, placed per design.
      const bool headline = y > 40 && y < 52 && lx > 6 && lx < 44 + design * 4;
      const bool text = (y > 24 && y < 28 && lx > 6 && lx < 36) || (y > 16 && y < 20 && lx > 6 && lx < 30);
      const float ex = static_cast<float>(lx - 48 + design * 3), ey = static_cast<float>(y - 22);
      const bool emblem = ex * ex + ey * ey < 90.0f;
      // Tested before the text, so the emblem covers a text line it overlaps.
      if (headline || emblem) return vec4(m, 1);
      if (text) return vec4(glm::mix(g, m, 0.7f), 1);
      return vec4(g, 1);
    });
  });
}

std::shared_ptr<Material> LitTextured(std::shared_ptr<Texture> texture, vec4 colour, vec2 tiles) {
  auto m = Material::WithShader("Lit", colour);
  // The null is passed on when no material could be made, so the caller has to check for it.
  if (!m) return m;
  m->mainTexture = std::move(texture);
  m->mainTextureScale = tiles;
  return m;
}

std::shared_ptr<Material> DetailTextured(std::shared_ptr<Texture> texture, vec2 tiles, const SurfaceDetail& d) {
  auto m = Material::WithShader("Lit/Detail", vec4(1));
  if (!m) return m;
  m->mainTexture = std::move(texture);
  m->mainTextureScale = tiles;
  // One vec4 carries all four settings, so their order must match what the shader reads.
  // worldRepeat is held at 1 or more.
  m->SetColor("_Detail", vec4(d.broad, d.grain, std::max(d.worldRepeat, 1.0f), d.windowGlow));
  return m;
}

std::shared_ptr<Mesh> Building(vec3 size, float metresPerTile) {
  std::vector<vec3> p, n;
  std::vector<vec2> uv;
  std::vector<uint32_t> tris;
  const vec3 h{size.x * 0.5f, size.y, size.z * 0.5f};
  auto quad = [&](vec3 a, vec3 b, vec3 c, vec3 d, vec3 normal, vec2 ua, vec2 ub, vec2 uc, vec2 ud) {
    auto base = static_cast<uint32_t>(p.size());
    p.insert(p.end(), {a, b, c, d});
    n.insert(n.end(), {normal, normal, normal, normal});
    uv.insert(uv.end(), {ua, ub, uc, ud});
    // Clockwise seen from outside: the renderer's front face.
    vec3 face = glm::cross(b - a, c - a);
    // The first triangle decides the order for both, which works because each quad here is flat.
    if (glm::dot(face, normal) >= 0) tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    else tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
  };
  const float tiles = 1.0f / metresPerTile;
  // Walls: u runs along the wall, v up; whole storeys from the ground.
  struct Wall { vec3 from, to, normal; };
  const Wall walls[4] = {
      {{-h.x, 0, -h.z}, {h.x, 0, -h.z}, {0, 0, -1}},
      {{h.x, 0, -h.z}, {h.x, 0, h.z}, {1, 0, 0}},
      {{h.x, 0, h.z}, {-h.x, 0, h.z}, {0, 0, 1}},
      {{-h.x, 0, h.z}, {-h.x, 0, -h.z}, {-1, 0, 0}},
  };
  for (const Wall& w : walls) {
    // A 10 m wall at 4 m per tile gives len 2.5. Nothing is rounded, unlike in SceneryMesh::Box,
    // so a wall may end partway through a bay.
    float len = glm::distance(w.from, w.to) * tiles, up = size.y * tiles;
    vec3 top{0, size.y, 0};
    quad(w.from, w.to, w.to + top, w.from + top, w.normal, {0, 0}, {len, 0}, {len, up}, {0, up});
  }
  // The roof takes a texel of plain wall, just below a window's corner.
  vec2 wall{0.05f, 0.05f};
  quad({-h.x, h.y, -h.z}, {-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, kUp, wall, wall, wall, wall);
  auto mesh = std::make_shared<Mesh>("Building");
  mesh->SetVertices(std::move(p));
  mesh->SetNormals(std::move(n));
  mesh->SetUVs(std::move(uv));
  mesh->SetTriangles(std::move(tris));
  mesh->RecalculateBounds();
  return mesh;
}

std::vector<vec3> OffsetLine(const std::vector<vec3>& line, float offset) {
  std::vector<vec3> out;
  size_t n = line.size();
  if (n > 1 && glm::distance(line.front(), line.back()) < 1e-4f) --n;  // the loop's repeated point
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // The travel direction at a point runs from its predecessor to its successor, wrapping at the
    // ends; adding n before subtracting 1 keeps the unsigned index from going below zero.
    vec3 d = line[(i + 1) % n] - line[(i + n - 1) % n];
    d.y = 0;
    // Travel along +z gives +x. kRight is there for a point whose neighbours coincide, which has
    // no direction of its own.
    vec3 right = SafeNormalize(glm::cross(kUp, d), kRight);
    // Moves by exactly offset along the averaged normal, so the strip narrows at bends: at a right
    // angle between equal legs, offset 1 lies about 0.71 from each leg.
    out.push_back(line[i] + right * offset);
  }
  return out;
}

}  // namespace km::content::art
