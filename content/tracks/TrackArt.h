#pragma once
// The pictures and meshes a city circuit is drawn with, all made in code: asphalt, kerb
// stripes, pavement, the chequered start line, building facades, and the building blocks
// themselves. Each picture is made once per run and shared.
#include <memory>
#include <vector>

#include "platform/core/Math.h"

namespace km {
class Material;
class Mesh;
class Texture;
}  // namespace km

namespace km::content::art {

std::shared_ptr<Texture> Asphalt();
std::shared_ptr<Texture> KerbStripes();
std::shared_ptr<Texture> Pavement();
std::shared_ptr<Texture> Chequer();
std::shared_ptr<Texture> Facade();
std::shared_ptr<Texture> Grass();
// Ground of the land around the city: flooded rice paddies with their dykes, rows of tea
// bushes, plain soil (tinted for sand or paved yards), and water with ripples.
std::shared_ptr<Texture> Paddy();
std::shared_ptr<Texture> TeaRows();
std::shared_ptr<Texture> Soil();
std::shared_ptr<Texture> Water();
// A railway bed: ballast with a sleeper every repeat.
std::shared_ptr<Texture> Sleepers();
// Four poster designs side by side (u 0..0.25 is the first): bold colour fields and bars that
// read as advertising from a passing bike.
std::shared_ptr<Texture> Posters();

// The facade with its window glass marked (alpha 0), for a surface-detail material that lights
// the windows after dark. Only for "Lit/Detail": other shaders would write that alpha out.
std::shared_ptr<Texture> FacadeWithWindows();

// A lit material over a picture, the picture repeated `tiles` times.
std::shared_ptr<Material> LitTextured(std::shared_ptr<Texture> texture, vec4 colour = vec4(1), vec2 tiles = vec2(1));

// How a surface repeated over a whole track varies, so its repeats never line up visibly.
struct SurfaceDetail {
  float broad = 0.1f;         // ± share of brightness in patches (stains, repairs, weathering)
  float grain = 0.08f;        // ± share in fine grain at a second scale of the picture
  float worldRepeat = 48.0f;  // world units over which the patches repeat
  float windowGlow = 0.0f;    // brightness of lit windows after dark (0: no windows)
};
// A "Lit/Detail" material over a picture repeated `tiles` times.
std::shared_ptr<Material> DetailTextured(std::shared_ptr<Texture> texture, vec2 tiles, const SurfaceDetail& detail);

// A building block: four walls whose texture coordinates run in metres / `metresPerTile`
// (so windows keep their size on every block) and a flat roof of the wall colour's corner
// texel. Centred on x and z, standing on y = 0.
std::shared_ptr<Mesh> Building(vec3 size, float metresPerTile = 4.0f);

// Offsets a closed centre line sideways (+ right of travel) in the ground plane.
std::vector<vec3> OffsetLine(const std::vector<vec3>& closedLine, float offset);

}  // namespace km::content::art
