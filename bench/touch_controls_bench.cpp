// Touch controls: making the two circle pictures, and a frame of fingers on the four buttons.
#include <benchmark/benchmark.h>

#include <memory>

#include "bikes/MobileControls.h"
#include "bikes/MobileInput.h"
#include "bikes/OnScreenButton.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"

namespace {
using namespace km;

// Both pictures are made anew in each iteration, and handing their pixel bytes to DoNotOptimize
// keeps the work from being discarded as unused.
void BM_TouchCirclePicturesDiscAndRing(benchmark::State& state) {
  for (auto _ : state) {
    auto disc = MobileControls::MakeCircleSprite(false);
    auto ring = MobileControls::MakeCircleSprite(true);
    benchmark::DoNotOptimize(disc->texture->Rgba8().data());
    benchmark::DoNotOptimize(ring->texture->Rgba8().data());
  }
  // Counts pixels, 2 × 65,536 = 131,072 per iteration. The 256 is written out here, not read from
  // the textures.
  state.SetItemsProcessed(state.iterations() * 2 * 256 * 256);
  state.SetLabel("make the disc and ring pictures, 256x256 each (once per run in the game)");
}
BENCHMARK(BM_TouchCirclePicturesDiscAndRing)->Unit(benchmark::kMillisecond);

// Four buttons, either built (arg 0) or restyled from the scene's own (arg 1). One thumb holds
// steer-left; the other taps the gas on and off every frame, so each frame dispatches two
// fingers, makes a press or a release and eases the feedback.
void BM_TouchControlsFrameWithTwoFingers(benchmark::State& state) {
  SetLogEcho(false);
  Input::ResetForTests();
  Screen::SetSize(1920, 1080);
  const bool styled = state.range(0) == 1;
  auto world = std::make_unique<World>();
  Node* controlsNode = world->CreateNode("MobileControls");
  // The node stays inactive until the slots below are filled, so the controls become active with
  // their buttons already assigned.
  controlsNode->SetActive(false);
  auto* controls = controlsNode->Add<MobileControls>();
  // Pixel positions on the 1920-wide screen: 1765 is 1920 - 155, so the gas mirrors steer-left.
  vec2 leftAt{155, 155}, gasAt{1765, 155};
  if (styled) {
    UiCanvas* canvas = UiCanvas::Create(nullptr, "SceneCanvas", 100);
    const char* names[] = {"L", "R", "G", "B"};
    vec2 centres[] = {leftAt, {375, 155}, gasAt, {1545, 155}};
    Ref<OnScreenButton>* slots[] = {&controls->turnLeftButton, &controls->turnRightButton, &controls->gasButton,
                                    &controls->brakeButton};
    // Names, centres and slots are matched by index, so their order must agree: i = 2 puts "G" at
    // gasAt into gasButton.
    for (int i = 0; i < 4; ++i) {
      UiRect* r = UiRect::Create(&canvas->GetNode(), names[i]);
      r->Place(vec2(0), centres[i], vec2(190));
      r->pivot = vec2(0.5f);
      r->GetNode().Add<UiImage>();
      UiRect* label = UiRect::Create(&r->GetNode(), "Label");
      label->Stretch();
      label->GetNode().Add<UiText>()->text = names[i];
      *slots[i] = r->GetNode().Add<OnScreenButton>();
    }
  }
  controlsNode->SetActive(true);
  // The touches must be fed after BeginFrame and before the world runs, so that this frame sees
  // them.
  auto frame = [&](auto&& feed) {
    Input::BeginFrame();
    feed();
    Input::UpdateAxes(1.0f / 60);
    world->RunFrame(1.0 / 60);
  };
  // Finger 1 goes down before timing and is never lifted, so steering stays held throughout.
  frame([&] { Input::TouchBegan(1, leftAt); });
  bool gasDown = false;
  for (auto _ : state) {
    frame([&] {
      if (gasDown) Input::TouchEnded(2, gasAt);
      else Input::TouchBegan(2, gasAt);
    });
    // Odd iterations press and even ones release, each with finger 2 at the same point.
    gasDown = !gasDown;
  }
  MobileInput* input = MobileInput::Instance();
  state.counters["steer_target"] = input ? input->HorizontalTarget() : 0;
  state.SetLabel(styled ? "per frame: 2 fingers on 4 restyled buttons (press feedback easing), whole frame"
                        : "per frame: 2 fingers on the 4 built buttons, whole frame");
  // Destroyed by hand so the world is gone before the input state is reset; left to scope exit, it
  // would go afterwards.
  world.reset();
  Input::ResetForTests();
}
BENCHMARK(BM_TouchControlsFrameWithTwoFingers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
