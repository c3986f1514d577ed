#include "content/bikes/Palette.h"

#include <algorithm>
#include <string>

namespace km::content {

namespace {
vec3 Hex(uint32_t rgb) {
  return vec3((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff) / 255.0f;
}

// What every bike shares: rubber, chrome, glass and lamps.
std::vector<vec3> BaseBike() {
  std::vector<vec3> c(kBikeSwatchCount, vec3(0.5f));
  c[kFrame] = Hex(0x2a2c30);
  c[kEngine] = Hex(0x8d9096);
  c[kEngineDark] = Hex(0x3a3c40);
  c[kChrome] = Hex(0xd8dce2);
  c[kAlloy] = Hex(0xa9adb3);
  c[kPlastic] = Hex(0x1c1d20);
  c[kMatte] = Hex(0x26272a);
  c[kTyre] = Hex(0x17171a);
  c[kTread] = Hex(0x232327);
  c[kSeat] = Hex(0x1e1b1a);
  c[kRim] = Hex(0x1f2024);
  c[kDisc] = Hex(0xb9bcc0);
  c[kCaliper] = Hex(0xc0392b);
  c[kLamp] = Hex(0xfffbe8);
  c[kTailLamp] = Hex(0xe0161c);
  c[kIndicator] = Hex(0xff9a1f);
  c[kScreen] = Hex(0x3d4a58);
  c[kPipe] = Hex(0xb8b3ab);
  c[kMuffler] = Hex(0x6e7176);
  c[kPipeTip] = Hex(0x2b2b2e);
  c[kMirror] = Hex(0x9fb4c8);
  c[kPlate] = Hex(0xf2f2ee);
  c[kGold] = Hex(0xd4a437);
  c[kRadiator] = Hex(0x303236);
  c[kSpring] = Hex(0xd9381e);
  return c;
}

struct Scheme {
  uint32_t paint, paint2, accent, rim, engine, muffler, caliper;
};

// Two schemes per model: the first is the model's signature, the second its alternative.
const Scheme kSchemes[kBikeModels][kLiveriesPerModel] = {
    // 1 sport: race red with white, and a deep blue with yellow.
    {{0xd0131c, 0xf4f4f2, 0x1b1b1e, 0x1f2024, 0x3a3c40, 0x55585e, 0xd4a437},
     {0x1446b8, 0xf4f4f2, 0xf2c40f, 0xf2c40f, 0x2e3034, 0x8c8f94, 0xc0392b}},
    // 2 naked: orange with black, and lime green with grey.
    {{0xf26a13, 0x1e1f22, 0xf4f4f2, 0xf26a13, 0x2a2b2f, 0x3a3b3f, 0xf26a13},
     {0x7bc62d, 0x2b2d31, 0x111214, 0x7bc62d, 0x8d9096, 0x6e7176, 0xd4a437}},
    // 3 cruiser: gloss black with gold pinstripes, and wine red with cream.
    {{0x141416, 0x2c2c30, 0xd4a437, 0xd8dce2, 0xc9ccd2, 0xd8dce2, 0x2a2b2f},
     {0x6d1020, 0xeae0c8, 0xd8dce2, 0xd8dce2, 0xc9ccd2, 0xd8dce2, 0x2a2b2f}},
    // 4 trail: rally white with red and blue, and sand yellow with black.
    {{0xf2f2f0, 0xd01a24, 0x1b3fa8, 0xd4a437, 0x3a3c40, 0x9a9da2, 0xd4a437},
     {0xf0b622, 0x1c1d20, 0xf2f2f0, 0x1f2024, 0x8d9096, 0x55585e, 0xc0392b}},
    // 5 scooter: pearl white with teal, and matte grey with orange.
    {{0xeeeeea, 0x1f9e98, 0x9aa0a6, 0x9aa0a6, 0x55585e, 0x6e7176, 0x9aa0a6},
     {0x5b6067, 0xf07a1a, 0x1c1d20, 0x1c1d20, 0x3a3c40, 0x3a3c40, 0xf07a1a}},
};

std::vector<std::shared_ptr<Texture>> MakeLiveries(int model) {
  std::vector<std::shared_ptr<Texture>> list;
  for (int l = 1; l <= kLiveriesPerModel; ++l)
    list.push_back(PaletteTexture(LiveryColours(model, l), "bike" + std::to_string(model) + "_livery" + std::to_string(l)));
  return list;
}
}  // namespace

std::vector<vec3> LiveryColours(int model, int livery) {
  model = std::clamp(model, 1, kBikeModels);
  livery = std::clamp(livery, 1, kLiveriesPerModel);
  const Scheme& s = kSchemes[model - 1][livery - 1];
  std::vector<vec3> c = BaseBike();
  c[kPaint] = Hex(s.paint);
  c[kPaint2] = Hex(s.paint2);
  c[kAccent] = Hex(s.accent);
  c[kPaintDark] = c[kPaint] * 0.55f;
  c[kPaint2Dark] = c[kPaint2] * 0.55f;
  c[kRim] = Hex(s.rim);
  c[kEngine] = Hex(s.engine);
  c[kMuffler] = Hex(s.muffler);
  c[kCaliper] = Hex(s.caliper);
  return c;
}

std::vector<vec3> RiderSkinColours(int figure, int skin) {
  std::vector<vec3> c(kRiderSwatchCount, vec3(0.5f));
  // Racing leathers for "rider", a street jacket and jeans for "rider_new".
  static const uint32_t kLeathers[kRiderSkins][5] = {
      {0x1c1d22, 0xd0131c, 0xf4f4f2, 0xf4f4f2, 0xd0131c},  // black and red: the player's
      {0x1446b8, 0xf4f4f2, 0xf2c40f, 0x1446b8, 0xf2c40f},
      {0x2f7d32, 0x1c1d22, 0xf4f4f2, 0xf4f4f2, 0x2f7d32},
      {0xf4f4f2, 0x7a1fa2, 0x1c1d22, 0x7a1fa2, 0x1c1d22},
  };
  static const uint32_t kStreet[kRiderSkins][5] = {
      {0x3b4a5a, 0x1c1d22, 0xf26a13, 0x2a2b2f, 0xf26a13},
      {0x6b4a2b, 0x2b2d31, 0xeae0c8, 0xeae0c8, 0x6b4a2b},
      {0x8a1c24, 0x1c1d22, 0xf4f4f2, 0x1c1d22, 0xf4f4f2},
      {0x2d2f33, 0x596b2e, 0xf0b622, 0xf0b622, 0x2d2f33},
  };
  // Through a pointer: a conditional between the two arrays themselves may copy one into a
  // temporary that is gone by the time its colours are read.
  const uint32_t(*table)[5] = figure == 1 ? kStreet : kLeathers;
  const uint32_t* s = table[std::clamp(skin, 0, kRiderSkins - 1)];
  c[kSuit] = Hex(s[0]);
  c[kSuitSecond] = Hex(s[1]);
  c[kSuitAccent] = Hex(s[2]);
  c[kHelmet] = Hex(s[3]);
  c[kHelmetStripe] = Hex(s[4]);
  c[kVisor] = Hex(0x1a1f26);
  c[kGlove] = figure == 1 ? Hex(0x2a2421) : Hex(0x1c1d22);
  c[kBoot] = figure == 1 ? Hex(0x4a3a2c) : Hex(0x1c1d22);
  c[kSkin] = Hex(0xc89878);
  c[kPants] = figure == 1 ? Hex(0x2c3e5c) : c[kSuit];
  c[kSole] = Hex(0x121214);
  c[kKnee] = figure == 1 ? Hex(0x2c3e5c) : Hex(0x9aa0a6);
  return c;
}

std::shared_ptr<Texture> PaletteTexture(const std::vector<vec3>& colours, const std::string& name) {
  auto t = std::make_shared<Texture>(kPaletteSize, kPaletteSize, false, name);
  t->filter = TextureFilter::Point;
  const int cell = kPaletteSize / kPaletteCells;
  for (int y = 0; y < kPaletteSize; ++y)
    for (int x = 0; x < kPaletteSize; ++x) {
      size_t k = static_cast<size_t>((y / cell) * kPaletteCells + x / cell);
      t->SetPixel(x, y, vec4(k < colours.size() ? colours[k] : vec3(1, 0, 1), 1));
    }
  t->Apply();
  return t;
}

const std::vector<std::shared_ptr<Texture>>& LiveryTextures(int model) {
  static std::vector<std::vector<std::shared_ptr<Texture>>> all = [] {
    std::vector<std::vector<std::shared_ptr<Texture>>> v;
    for (int m = 1; m <= kBikeModels; ++m) v.push_back(MakeLiveries(m));
    return v;
  }();
  return all[static_cast<size_t>(std::clamp(model, 1, kBikeModels) - 1)];
}

const std::vector<std::shared_ptr<Texture>>& RiderSkins(int figure) {
  static std::vector<std::vector<std::shared_ptr<Texture>>> all = [] {
    std::vector<std::vector<std::shared_ptr<Texture>>> v(2);
    for (int f = 0; f < 2; ++f)
      for (int s = 0; s < kRiderSkins; ++s)
        v[f].push_back(PaletteTexture(RiderSkinColours(f, s), "rider_skin" + std::to_string(f) + "_" + std::to_string(s)));
    return v;
  }();
  return all[figure == 1 ? 1 : 0];
}

}  // namespace km::content
