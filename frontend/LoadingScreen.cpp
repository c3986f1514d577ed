#include "frontend/LoadingScreen.h"

#include "frontend/RaceShaders.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"

namespace {
constexpr const char* kTitle = "GETTING READY";
constexpr float kSpinDegreesPerSecond = 540.0f;
constexpr float kDotSeconds = 0.4f;
constexpr float kTipSeconds = 3.2f;
}  // namespace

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
  Target = gameplayScene;
  if (km::World* world = km::World::Current()) world->LoadScene("Loading");
}

std::string LoadingScreen::Track(const std::string& text) {
  // Spaces go between characters, not bytes: a multi-byte character stays whole.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (i > 0 && !continuation) out.push_back(' ');
    out.push_back(text[i]);
  }
  return out;
}

float LoadingScreen::Smooth01(float e0, float e1, float x) { return km::Smooth01(e0, e1, x); }

void LoadingScreen::ShowTip(int i) {
  _tipIdx = ((i % TipCount) + TipCount) % TipCount;
  _tipId = Tips[_tipIdx].first;
  _tipEn = Tips[_tipIdx].second;
}

void LoadingScreen::SetBar(float v) { _bar = km::Clamp01(v); }

void LoadingScreen::OnStart() {
  _title = Track(kTitle);
  StartRoutine(LoadingRoutine());
}

void LoadingScreen::Tick() {
  float dt = km::Time::UnscaledDelta();
  _spin += dt * kSpinDegreesPerSecond;
  _dotT += dt;
  if (_dotT >= kDotSeconds) {
    _dotT = 0;
    _dots = (_dots + 1) % 4;
    _title = Track(std::string(kTitle) + std::string(_dots, '.'));
  }
  _tipT += dt;
  if (_tipT >= kTipSeconds) {
    _tipT = 0;
    ShowTip(_tipIdx + 1);
  }
}

km::Routine LoadingScreen::LoadingRoutine() {
  ShowTip(km::Random::Range(0, TipCount));
  _tipT = 0;
  double t0 = km::Time::RealNowPrecise();
  SetBar(0.15f);
  co_await km::NextFrame{};
  co_await km::NextFrame{};
  SetBar(0.55f);
  WarmRaceShaders();
  SetBar(1.0f);
  while (km::Time::RealNowPrecise() - t0 < minDisplay) co_await km::NextFrame{};
  GetWorld().LoadScene(Target.empty() ? "GamePlay1" : Target);
}

void BuildLoadingScene(km::World& world) {
  world.CreateNode("LoadingScreen")->Add<LoadingScreen>();
}
