// A full-screen advert by keys and pads: it holds them while it is up, the arrows reach only its
// close button once it may close, and Enter presses that; nothing behind the card is pressed.
#include <gtest/gtest.h>

#include "app/MenuKeys.h"
#include "tests/ads/AdsFixture.h"

namespace km::test {
namespace {

class AdCardKeys : public AdsWorld {
 protected:
  void PressMenuKey(Key key) {
    Input::BeginFrame();
    Input::SetKey(key, true);
    app::HandleMenuKeys(*world);
    Input::UpdateAxes(1.0f / 60);
    world->RunFrame(1.0 / 60);
    Input::BeginFrame();
    Input::SetKey(key, false);
    Input::UpdateAxes(1.0f / 60);
    world->RunFrame(1.0 / 60);
  }
  std::string FocusName() const {
    UiFocus* focus = UiFocus::Find(*world);
    UiSelectable* s = focus ? focus->Focused() : nullptr;
    return s ? s->GetNode().Name() : "nothing";
  }
};

TEST_F(AdCardKeys, TheCardHoldsTheKeysAndEnterClosesItOnceItMay) {
  // A screen behind the card with a button that would take Enter.
  UiCanvas* screen = UiCanvas::Create(nullptr, "Behind", 100);
  UiRect* rect = UiRect::Create(&screen->GetNode(), "RestartButton");
  rect->Place(vec2(0.5f), vec2(0), vec2(300, 100));
  rect->GetNode().Add<UiImage>();
  int behindPressed = 0;
  rect->GetNode().Add<UiButton>()->AddClickListener([&] { ++behindPressed; });

  Sdk().Initialise();
  Sdk().Interstitial().Load();
  Simulate(1);
  Sdk().Interstitial().Show();
  Frame();
  ASSERT_TRUE(Sdk().Showing());
  // Before its countdown ends there is nothing to reach or press.
  PressMenuKey(Key::Down);
  EXPECT_EQ(FocusName(), "nothing");
  PressMenuKey(Key::Enter);
  EXPECT_TRUE(Sdk().Showing());
  Simulate(3);
  PressMenuKey(Key::PadLeft);
  EXPECT_EQ(FocusName(), "Close");
  EXPECT_TRUE(UiFocus::Find(*world)->RingShown());
  PressMenuKey(Key::Enter);
  Frame();
  EXPECT_FALSE(Sdk().Showing());
  EXPECT_EQ(behindPressed, 0);
}

}  // namespace
}  // namespace km::test
