#pragma once
// Palette textures: the liveries of the bikes and the skins of the riders.
//
// A palette is a 64 × 64 texture of 8 × 8 swatches, each 8 pixels square and sampled at its centre
// with point filtering, so a mesh picks a colour by its texture coordinates alone. A livery is a
// palette whose paint swatches differ: repainting a part with livery 2 turns its paint from one
// scheme to another while its rubber, chrome and glass stay what they are. That is what lets the
// dressing code paint every material of a part with the livery texture (models 4 and 5) without
// turning the tyres red.
//
// Livery textures are named "bike<model>_livery<n>": the dressing code repaints materials whose
// current texture name begins with "bike". Rider skins are named "rider_skin<n>".
#include <memory>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Texture.h"

namespace km::content {

enum BikeSwatch {
  kPaint, kPaint2, kAccent, kFrame, kEngine, kEngineDark, kChrome, kAlloy,
  kPlastic, kMatte, kTyre, kTread, kSeat, kRim, kDisc, kCaliper,
  kLamp, kTailLamp, kIndicator, kScreen, kPipe, kMuffler, kPipeTip, kMirror,
  kPlate, kGold, kRadiator, kSpring, kPaintDark, kPaint2Dark, kBikeSwatchCount
};

enum RiderSwatch {
  kSuit, kSuitSecond, kSuitAccent, kHelmet, kHelmetStripe, kVisor, kGlove, kBoot,
  kSkin, kPants, kSole, kKnee, kRiderSwatchCount
};

inline constexpr int kPaletteCells = 8;
inline constexpr int kPaletteSize = 64;
inline constexpr int kBikeModels = 5;
inline constexpr int kLiveriesPerModel = 2;
inline constexpr int kRiderSkins = 4;

// Texture coordinates of a swatch's centre.
inline vec2 SwatchUv(int swatch) {
  return vec2((swatch % kPaletteCells + 0.5f) / kPaletteCells, (swatch / kPaletteCells + 0.5f) / kPaletteCells);
}

// The colours of one bike livery, one per BikeSwatch. model 1..5, livery 1..2 (others clamp).
std::vector<vec3> LiveryColours(int model, int livery);
std::vector<vec3> RiderSkinColours(int figure, int skin);

// The textures, made once per run and shared by every bike and rider.
const std::vector<std::shared_ptr<Texture>>& LiveryTextures(int model);  // entry k: livery k + 1
const std::vector<std::shared_ptr<Texture>>& RiderSkins(int figure);     // figure 0 "rider", 1 "rider_new"

std::shared_ptr<Texture> PaletteTexture(const std::vector<vec3>& colours, const std::string& name);

}  // namespace km::content
