/*
 * Enters a race in two scene loads: LoadRace stores the scene name in a static, and the loading
 * scene it opens reads that name back and opens the race. On start the component builds its whole
 * canvas before starting the routine, because the routine writes into the tip and bar widgets the
 * build stores. Tick then turns the wheel, counts the dots and changes tips, while the routine
 * moves the bar, warms the shaders and switches scene; both use the same tip index and tip timer.
 * The gradient, glow and wheel pictures are computed pixel by pixel.
 */
#include "frontend/LoadingScreen.h"

#include <cmath>

#include "frontend/Bilingual.h"
#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/core/Scenes.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"
#include "race/RaceWarmup.h"
#include "screens/Theme.h"

namespace {
constexpr const char* kTitle = "GETTING READY";
constexpr float kSpinDegreesPerSecond = 540.0f;
constexpr float kDotSeconds = 0.4f;
constexpr float kTipSeconds = 3.2f;

using km::vec2;
using km::vec4;

// Callers set their pixels before passing the texture in, since Apply runs here. Clamp keeps
// filtering at one border from mixing in the opposite one, which would show on the gradient as a
// line at the top and bottom.
std::shared_ptr<km::Sprite> SpriteOf(std::shared_ptr<km::Texture> texture) {
  texture->wrap = km::TextureWrap::Clamp;
  texture->Apply();
  return km::Sprite::Create(std::move(texture), vec2(0.5f), 100.0f);
}

// Without a sprite this is a plain rectangle in the given colour, as the bar and strips use it.
// Callers that assign a sprite pass white, so that the tint leaves its pixels as drawn.
km::UiImage* Image(km::Node* parent, const std::string& name, const vec4& colour) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  auto* image = rt->GetNode().Add<km::UiImage>();
  image->colour = colour;
  image->touchTarget = false;  // nothing on the loading screen takes touches
  return image;
}

// The caller still has to place the rectangle. Its width decides where lines wrap, but not how
// many are shown: a long text runs on below the box instead of being cut.
km::UiText* Text(km::Node* parent, const std::string& content, int size, km::UiFontStyle style, km::UiAlign align,
                 const vec4& colour) {
  km::UiRect* rt = km::UiRect::Create(parent, "Text");
  auto* text = rt->GetNode().Add<km::UiText>();
  text->text = content;
  text->fontSize = size;
  text->fontStyle = style;
  text->alignment = align;
  text->colour = colour;
  text->font = km::UiFont::Default();
  text->horizontalOverflow = km::UiHorizontalOverflow::Wrap;
  text->verticalOverflow = km::UiVerticalOverflow::Overflow;
  text->touchTarget = false;
  return text;
}

}  // namespace

const vec4 LoadingScreen::Accent = theme::Accent;
const vec4 LoadingScreen::TextMain = theme::TextMain;
const vec4 LoadingScreen::Panel{0.09f, 0.10f, 0.13f, 0.96f};
const vec4 LoadingScreen::RimSilver{0.72f, 0.75f, 0.80f, 1};
const vec4 LoadingScreen::TireDark{0.07f, 0.08f, 0.10f, 1};

const std::array<std::pair<const char*, const char*>, LoadingScreen::TipCount> LoadingScreen::Tips = {{
    {"Lepas gas sebelum tikungan tajam biar tak keluar lintasan.",
     "Ease off the throttle before sharp corners to stay on track."},
    {"Finis di 3 besar untuk membuka lintasan berikutnya.", "Finish in the top 3 to unlock the next track."},
    {"Modif motormu di garasi: model, livery, roda, dan knalpot.",
     "Customize your bike in the garage: model, livery, wheels, and exhaust."},
    {"Lintasan terinspirasi landmark Indonesia \u2014 dari Monas hingga Bali.",
     "Tracks are inspired by Indonesian landmarks \u2014 from Monas to Bali."},
    {"Salip lawan di trek lurus, jaga posisimu di tikungan.",
     "Overtake on the straights, hold your line in the corners."},
    {"Roda & knalpot bisa dicampur antar-model. Bikin gayamu sendiri.",
     "Mix wheels and exhausts across models. Build your own style."},
}};

void LoadingScreen::LoadRace(const std::string& gameplayScene) {
  // Stored before the world check, so the choice is kept even when there is no current world to
  // load it in.
  Target = gameplayScene;
  km::World* world = km::World::Current();
  if (!world) return;
  // A race this build does not hold would leave the player on the loading screen for ever.
  const std::string opens = OpensScene();
  if (!km::Scenes::Has(opens)) {
    km::Log(km::Str("loading: race scene \"", opens, "\" is not in this build; back to the garage"));
    // When the garage is already the active scene it is not reloaded, so the player simply stays
    // there.
    if (km::Scenes::Has(kGarage) && world->ActiveSceneName() != kGarage) world->LoadScene(kGarage);
    return;
  }
  // Without a registered loading scene the race opens directly, and the warm-up in LoadingRoutine
  // does not run.
  world->LoadScene(km::Scenes::Has("Loading") ? "Loading" : opens);
}

std::string LoadingScreen::OpensScene() { return Target.empty() ? "GamePlay1" : Target; }

// Tests the argument and not Target, so asking does not change the remembered scene. An empty name
// stands for the same default as in OpensScene.
bool LoadingScreen::CanOpen(const std::string& gameplayScene) {
  return km::Scenes::Has(gameplayScene.empty() ? "GamePlay1" : gameplayScene) || km::Scenes::Has(kGarage);
}

std::string LoadingScreen::Track(const std::string& text) {
  // Spaces go between characters, not bytes: a multi-byte character stays whole.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // In UTF-8 the second and later bytes of a character have the form 10xxxxxx. For bytes C3 A9,
    // A9 & C0 gives 80, so no space is put between them. A space in the text becomes three, which
    // keeps words apart: "A B" gives "A", three spaces, "B".
    bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (i > 0 && !continuation) out.push_back(' ');
    out.push_back(text[i]);
  }
  return out;
}

float LoadingScreen::Smooth01(float e0, float e1, float x) { return km::Smooth01(e0, e1, x); }

// --- generated pictures --------------------------------------------------------------------

std::shared_ptr<km::Sprite> LoadingScreen::VerticalGradient(const vec4& top, const vec4& bottom) {
  auto texture = std::make_shared<km::Texture>(1, 64, false, "LoadingGradient");
  // Dividing by 63 and not 64 lets both end rows reach their full colours: row 0 is bottom, row 63
  // is top. One column is enough because the picture is stretched sideways.
  for (int i = 0; i < 64; ++i) texture->SetPixel(0, i, bottom + (top - bottom) * (static_cast<float>(i) / 63.0f));
  return SpriteOf(texture);
}

std::shared_ptr<km::Sprite> LoadingScreen::RadialGlow(const vec4& c) {
  auto texture = std::make_shared<km::Texture>(128, 128, false, "LoadingGlow");
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // 63.5 is the middle of pixels 0 to 127. k falls from about 1 there to 0 at the border, and
      // the clamp keeps the corners at 0. Squaring it softens the rim: halfway out k is 0.5 and a
      // quarter of the alpha is left.
      float k = km::Clamp01(1.0f - std::hypot(x - 63.5f, y - 63.5f) / 63.5f);
      texture->SetPixel(x, y, vec4(c.r, c.g, c.b, c.a * k * k));
    }
  return SpriteOf(texture);
}

std::shared_ptr<km::Sprite> LoadingScreen::WheelSprite() {
  const vec4 hub{0.50f, 0.53f, 0.58f, 1};
  auto texture = std::make_shared<km::Texture>(256, 256, false, "LoadingWheel");
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float dx = x - 127.5f, dy = y - 127.5f;
      // r is 0 at the centre and 1 at the middle of each side. The tests below run outwards, so
      // each needs only its outer limit and their order matters.
      float r = std::sqrt(dx * dx + dy * dy) / 127.5f;
      vec4 c(0);
      // NOLINTNEXTLINE(bugprone-branch-clone): the centre cap and the rim stripe share the accent
      if (r < 0.07f) {
        c = Accent;  // centre cap
      } else if (r < 0.16f) {
        c = hub;
      } else if (r < 0.66f) {
        // Six spokes at 30°, 90°, ... from +x, brightest along their centre lines.
        float a = std::fmod(std::atan2(dy, dx) + km::kPi, km::kPi / 3.0f);
        // Adding pi above makes the angle non-negative, so the remainder lies between 0 and pi/3
        // and each spoke's centre line falls at pi/6. At 30° the sum is 7pi/6, the remainder pi/6
        // and d is 0. The limit of 0.16 radians is about 9° to each side; between spokes c keeps
        // its zero alpha and the glow shows through.
        float d = std::fabs(a - km::kPi / 6.0f);
        if (d < 0.16f) c = vec4(km::vec3(RimSilver) * (0.7f + 0.3f * (1.0f - d / 0.16f)), 1);
      } else if (r < 0.72f) {
        c = RimSilver;
      } else if (r < 0.80f) {
        c = Accent;  // rim stripe
      } else {
        // The fade is 0.015 of the radius, about two pixels, enough to smooth the outline.
        c = vec4(km::vec3(TireDark), 1.0f - Smooth01(0.985f, 1.0f, r));  // tyre with a soft outer edge
      }
      texture->SetPixel(x, y, c);
    }
  return SpriteOf(texture);
}

// --- the screen ------------------------------------------------------------------------------

void LoadingScreen::BuildScreen() {
  km::UiCanvas* canvas = km::UiCanvas::Create(&GetNode(), "LoadingCanvas");
  canvas->referenceResolution = vec2(1920, 1080);
  canvas->matchWidthOrHeight = 0.5f;
  canvas->acceptsPointer = false;
  km::Node* root = &canvas->GetNode();
  const vec2 centre(0.5f);

  km::UiImage* bg = Image(root, "Bg", vec4(1));
  bg->sprite = VerticalGradient(vec4(0.07f, 0.08f, 0.10f, 1), vec4(0.02f, 0.02f, 0.03f, 1));
  bg->Rect()->Stretch();
  km::UiRect* top = Image(root, "AccentTop", Accent)->Rect();
  top->SetAnchors(vec2(0, 1), vec2(1, 1));
  top->pivot = vec2(0.5f, 1);
  // The anchors already span the full width, so sizeDelta.x is only extra width and stays 0; 5 is
  // the height.
  top->sizeDelta = vec2(0, 5);

  km::UiImage* glow = Image(root, "Glow", vec4(1));
  glow->sprite = RadialGlow(vec4(Accent.r, Accent.g, Accent.b, 0.3f));
  // Same centre as the wheel but 420 across against 260, so the glow reaches 80 units past the
  // tyre. It is created first to lie behind it.
  glow->Rect()->Place(centre, vec2(0, 210), vec2(420, 420));
  if (!_wheelSprite) _wheelSprite = WheelSprite();
  km::UiImage* wheel = Image(root, "Wheel", vec4(1));
  wheel->sprite = _wheelSprite;
  wheel->Rect()->Place(centre, vec2(0, 210), vec2(260, 260));
  _wheel = wheel->Rect();

  km::UiText* title = Text(root, Track(kTitle), 40, km::UiFontStyle::Bold, km::UiAlign::MiddleCenter, TextMain);
  title->Rect()->Place(centre, vec2(0, 40), vec2(1200, 60));
  _title = title;

  km::UiImage* barBg = Image(root, "BarBg", vec4(1, 1, 1, 0.1f));
  barBg->Rect()->Place(centre, vec2(0, -20), vec2(620, 14));
  km::UiImage* fill = Image(&barBg->GetNode(), "BarFill", Accent);
  fill->Rect()->pivot = vec2(0, 0.5f);
  fill->Rect()->SetAnchors(vec2(0, 0), vec2(0, 1));
  // With no extra size, the fill's width is purely its anchor span, so SetBar only has to move
  // anchorMax.x: 0.55 of the 620 wide bar is 341 units.
  fill->Rect()->sizeDelta = vec2(0);
  _barFill = fill;

  km::UiImage* panel = Image(root, "DialogPanel", Panel);
  panel->Rect()->Place(vec2(0.5f, 0), vec2(0, 55), vec2(1500, 250));
  km::Node* panelNode = &panel->GetNode();
  km::UiRect* strip = Image(panelNode, "AccentStrip", Accent)->Rect();
  strip->SetAnchors(vec2(0, 0), vec2(0, 1));
  strip->pivot = vec2(0, 0.5f);
  strip->sizeDelta = vec2(8, 0);

  // The figure is optional: without the picture the panel shows only its text. The height test
  // guards the division below.
  if (auto texture = km::Texture::FromResource("character"); texture && texture->Height() > 0) {
    km::UiImage* figure = Image(panelNode, "Character", vec4(1));
    figure->sprite = km::Sprite::Create(texture);
    figure->preserveAspect = true;
    float width = 430.0f * static_cast<float>(texture->Width()) / static_cast<float>(texture->Height());
    km::UiRect* rt = figure->Rect();
    rt->SetAnchors(vec2(0, 0), vec2(0, 0));
    rt->pivot = vec2(0.5f, 0);
    // The pivot is at the bottom centre, so half the width plus 40 puts the left edge 40 units
    // into the panel. The texts start at 360, which leaves room for a figure up to 320 wide. At
    // 430 high it rises above the 250 high panel.
    rt->anchoredPosition = vec2(width / 2 + 40, 6);
    rt->sizeDelta = vec2(width, 430);
  }

  km::UiText* caption = Text(panelNode, Track("TIPS"), 24, km::UiFontStyle::Bold, km::UiAlign::UpperLeft, Accent);
  caption->Rect()->Place(vec2(0, 1), vec2(360, -34), vec2(300, 34));
  // yTop and yBottom are measured from the panel's top edge, so they are negative and yBottom is
  // the lower one: -72 and -160 make a box 88 high. The texts start empty and ShowTip fills them.
  auto tipText = [&](int size, km::UiFontStyle style, const vec4& colour, float yTop, float yBottom) {
    km::UiText* t = Text(panelNode, "", size, style, km::UiAlign::UpperLeft, colour);
    t->Rect()->SetAnchors(vec2(0, 1), vec2(1, 1));
    t->Rect()->SetOffsetMin(vec2(360, yBottom));
    t->Rect()->SetOffsetMax(vec2(-40, yTop));
    return t;
  };
  _tipId = tipText(38, km::UiFontStyle::Bold, TextMain, -72, -160);
  _tipEn = tipText(27, km::UiFontStyle::Italic, vec4(0.80f, 0.35f, 0.32f, 1), -162, -246);
}

void LoadingScreen::ShowTip(int i) {
  // The remainder in C++ keeps the sign of i, hence the second step: -1 becomes 5, and 6 becomes
  // 0.
  _tipIdx = ((i % TipCount) + TipCount) % TipCount;
  const BilingualLines lines = Bilingual(Tips[_tipIdx].first, Tips[_tipIdx].second);
  if (km::UiText* t = _tipId.Get()) t->text = lines.main;
  if (km::UiText* t = _tipEn.Get()) t->text = lines.second;
}

void LoadingScreen::SetBar(float v) {
  if (km::UiImage* fill = _barFill.Get()) fill->Rect()->anchorMax.x = km::Clamp01(v);
}

// These getters read the widgets themselves and give an empty string or 0 while the widgets do not
// exist, as before OnStart.
std::string LoadingScreen::TipId() const { return _tipId ? _tipId->text : ""; }
std::string LoadingScreen::TipEn() const { return _tipEn ? _tipEn->text : ""; }
std::string LoadingScreen::Title() const { return _title ? _title->text : ""; }
float LoadingScreen::Bar() const { return _barFill ? _barFill->Rect()->anchorMax.x : 0.0f; }

void LoadingScreen::OnStart() {
  BuildScreen();
  StartRoutine(LoadingRoutine());
}

void LoadingScreen::Tick() {
  float dt = km::Time::UnscaledDelta();
  _spin += dt * kSpinDegreesPerSecond;
  if (km::UiRect* wheel = _wheel.Get()) wheel->SetRotation(-_spin);  // clockwise, 1.5 turns a second
  _dotT += dt;
  if (_dotT >= kDotSeconds) {
    // Restarting from 0 drops any excess, so a long frame adds one dot and not several.
    _dotT = 0;
    _dots = (_dots + 1) % 4;
    // Rebuilt from kTitle each time, so dots do not pile up; the count runs 0, 1, 2, 3 and back to
    // 0.
    if (km::UiText* title = _title.Get()) title->text = Track(std::string(kTitle) + std::string(_dots, '.'));
  }
  _tipT += dt;
  if (_tipT >= kTipSeconds) {
    _tipT = 0;
    ShowTip(_tipIdx + 1);
  }
}

km::Routine LoadingScreen::LoadingRoutine() {
  ShowTip(km::Random::Range(0, TipCount));
  // Gives the first tip its full time, whatever Tick has already added.
  _tipT = 0;
  // Taken before the warm-up, so that work counts towards minDisplay: at 0.5, a warm-up of 0.3
  // seconds leaves 0.2 to wait, and a longer one than 0.5 leaves none.
  double t0 = km::Time::RealNowPrecise();
  SetBar(0.15f);
  // Frames are let through first so the screen can appear: WarmRaceShaders is an ordinary call,
  // and the wheel and tips stand still until it returns.
  co_await km::NextFrame{};
  co_await km::NextFrame{};
  SetBar(0.55f);
  WarmRaceShaders();
  SetBar(1.0f);
  while (km::Time::RealNowPrecise() - t0 < minDisplay) co_await km::NextFrame{};
  const std::string opens = OpensScene();
  // Checked here too, because the loading scene can be opened without going through LoadRace.
  if (km::Scenes::Has(opens)) {
    GetWorld().LoadScene(opens);
  } else {
    km::Log(km::Str("loading: race scene \"", opens, "\" is not in this build; back to the garage"));
    GetWorld().LoadScene(kGarage);
  }
}

void BuildLoadingScene(km::World& world) {
  world.CreateNode("LoadingScreen")->Add<LoadingScreen>();
}
