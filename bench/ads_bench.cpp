// The ads: painting the house posters, showing an interstitial card over a race (its first
// frame) and what a race frame costs while the card is up, against one without it.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/GlContext.h"
#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "content/ads/HouseAds.h"
#include "platform/ads/AdCard.h"
#include "platform/ads/AdService.h"
#include "platform/core/App.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/render/Gl.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiDraw.h"

namespace {
using namespace km;

void BM_HouseAdsPaint(benchmark::State& state) {
  SetLogEcho(false);
  auto format = static_cast<ads::AdFormat>(state.range(0));
  size_t made = 0;
  for (auto _ : state) made = content::MakeHouseAds(format).size();
  state.counters["posters"] = static_cast<double>(made);
  state.SetLabel(Str("paint every ", ads::FormatName(format), " house poster (960x390 each), once per run"));
}
BENCHMARK(BM_HouseAdsPaint)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// A race of track 1 on autopilot, past its countdown, with an ads service that loads at once.
// With `gl` the frames are drawn at 1280 x 720 on the software renderer.
struct RaceWithAds {
  explicit RaceWithAds(bool withGl) {
    SetLogEcho(false);
    content::RegisterGame();
    App::Current().autopilot = true;
    if (withGl) {
      setenv("SDL_VIDEODRIVER", "offscreen", 0);
      glOk = gl.Open("ads-bench", 1280, 720, false, false);
      int w = 1280, h = 720;
      if (glOk) gl.DrawableSize(w, h);
      Screen::SetSize(w, h);
    }
    world.LoadSceneNow("GamePlay1");
    ads::AdSettings s;
    s.latency = 0;
    s.closeAfter = 0;
    Service().Configure(s);
    Service().Initialise();
    for (int i = 0; i < 60 * 8; ++i) Frame(false);  // past the countdown: racing
  }
  ~RaceWithAds() {
    App::ResetForTests();
    Input::ClearScripted();
    MobileInput::MovementLocked = false;
  }
  ads::AdService& Service() { return world.System<ads::AdService>(); }
  void Frame(bool draw = true) {
    Input::BeginFrame();
    Input::UpdateAxes(1.0f / 60);
    world.RunFrame(1.0 / 60);
    if (!draw) return;
    if (glOk) {
      glViewport(0, 0, Screen::Width(), Screen::Height());
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      world.Draw();
      glFinish();
    } else {
      world.System<UiSystem>().BuildDrawList(world, list);  // the overlay work short of GL
    }
  }
  void LoadInterstitial() {
    Service().Interstitial().Load();
    for (int i = 0; i < 10 && !Service().Interstitial().IsLoaded(); ++i) Frame(false);
  }
  void CloseCard() {
    if (ads::AdCardView* card = Service().Card()) card->RequestClose();
    Frame(false);
  }

  app::GlContext gl;
  bool glOk = false;
  World world;
  UiDrawList list;
};

void BM_InterstitialFirstFrame(benchmark::State& state) {
  RaceWithAds race(state.range(0) != 0);
  if (state.range(0) && !race.glOk) return state.SkipWithError("no offscreen GL context");
  race.LoadInterstitial();  // the posters are painted here, outside the measured part
  for (auto _ : state) {
    state.PauseTiming();
    race.LoadInterstitial();
    if (!race.Service().Interstitial().IsLoaded()) return state.SkipWithError("no interstitial loaded");
    state.ResumeTiming();
    race.Service().Interstitial().Show();
    race.Frame();
    state.PauseTiming();
    race.CloseCard();
    state.ResumeTiming();
  }
  state.SetLabel(state.range(0) ? "Show + the race frame that first draws the card, 1280x720 software GL"
                                : "Show + the race frame that first builds the card, no GL (UI draw list built)");
}
// Each iteration also loads and closes a card outside the timed part: a fixed count keeps it short.
BENCHMARK(BM_InterstitialFirstFrame)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMicrosecond);

// range(0): 0 the race alone, 1 the race behind an interstitial card; range(1): 1 with GL.
void BM_RaceFrameWithCard(benchmark::State& state) {
  RaceWithAds race(state.range(1) != 0);
  if (state.range(1) && !race.glOk) return state.SkipWithError("no offscreen GL context");
  if (state.range(0)) {
    race.LoadInterstitial();
    race.Service().Interstitial().Show();
    race.Frame();
  }
  for (auto _ : state) race.Frame();
  state.counters["uiQuads"] = static_cast<double>(race.glOk ? race.world.System<UiSystem>().LastDrawList().quadCount
                                                             : race.list.quadCount);
  state.SetLabel(Str(state.range(0) ? "race frame behind the card (game time held)" : "race frame, no card",
                     state.range(1) ? ", drawn 1280x720 software GL" : ", no GL (UI draw list built)"));
}
BENCHMARK(BM_RaceFrameWithCard)->ArgsProduct({{0, 1}, {0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RaceFrameWithCard)->ArgsProduct({{0, 1}, {1}})->Iterations(60)->Unit(benchmark::kMicrosecond);

}  // namespace
