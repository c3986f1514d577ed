#pragma once
// A headless world whose ads service runs the house network with a small set of creatives and
// quick, known timings; helpers to step it and to press what a player would press.
#include <chrono>
#include <thread>

#include "platform/ads/AdCard.h"
#include "platform/ads/AdService.h"
#include "platform/render/Texture.h"
#include "platform/ui/Ui.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {

inline std::vector<ads::AdCreative> SmallHouseAds(ads::AdFormat format) {
  std::vector<ads::AdCreative> out;
  for (int i = 0; i < 2; ++i) {
    auto picture = std::make_shared<Texture>(64, 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) picture->SetPixel(x, y, vec4(x / 64.0f, y / 32.0f, i, 1));
    out.push_back({Str(ads::FormatName(format), "-", i), Str("House ad ", i), "PLAY", picture, vec4(0.2f, 0.6f, 0.9f, 1)});
  }
  return out;
}

class AdsWorld : public HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Screen::SetSize(1920, 1080);
    ads::AdService::SetHouseAds(&SmallHouseAds);
    settings.latency = 0.4f;
    settings.fillRate = 1;
    settings.closeAfter = 3;
    settings.rewardSeconds = 5;
    settings.autoClose = false;
    Sdk().Configure(settings);
  }
  void TearDown() override {
    HeadlessWorld::TearDown();
    ads::AdService::SetHouseAds(nullptr);
  }

  ads::AdService& Sdk() { return world->System<ads::AdService>(); }
  void Reconfigure() { Sdk().Configure(settings); }

  // Frames until the ads service has no server request under way (bounded by the wall clock:
  // the loopback server answers in milliseconds), then one more so the replies are handed out.
  void SettleNetwork(double wallSeconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    Frame();
    while (!Sdk().NetworkIdle() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Frame();
    }
    Frame();
    Frame();
  }

  // One frame with a key held down in it, and one with it let go.
  void PressKey(Key key) {
    Input::BeginFrame();
    Input::SetKey(key, true);
    Input::UpdateAxes(1.0f / 60);
    world->RunFrame(1.0 / 60);
    Input::BeginFrame();
    Input::SetKey(key, false);
    Input::UpdateAxes(1.0f / 60);
    world->RunFrame(1.0 / 60);
  }

  // A mouse tap at a screen point: down in one frame, up in the next.
  void Tap(vec2 at) {
    for (bool held : {true, false}) {
      Input::BeginFrame();
      Input::SetPointer(at, held);
      Input::UpdateAxes(1.0f / 60);
      world->RunFrame(1.0 / 60);
    }
  }
  void TapClose() {
    ads::AdCardView* card = Sdk().Card();
    ASSERT_NE(card, nullptr);
    Tap(card->CloseButton()->GetNode().Get<UiRect>()->ScreenBox().Centre());
  }

  ads::AdSettings settings;
};

}  // namespace km::test
