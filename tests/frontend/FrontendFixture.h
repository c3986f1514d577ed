#pragma once
// The game's own front-end scenes in a headless world, played the way a player plays them: by
// finger taps at the buttons' places on screen (a down on one frame, an up on the next), fed
// between the input's frame start and the frame itself, as the hosts do.
#include <gtest/gtest.h>

#include <string>

#include "bikes/MobileInput.h"
#include "content/Game.h"
#include "frontend/IntroDialogUI.h"
#include "frontend/LoadingScreen.h"
#include "platform/core/Device.h"
#include "platform/core/Node.h"
#include "platform/core/Scenes.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "profile/GameSettings.h"
#include "profile/GarageSelection.h"
#include "profile/OnlineNames.h"
#include "profile/PlayerProfile.h"
#include "race/RaceManager.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {

class FrontendWorld : public HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Screen::SetSize(1280, 720);
    content::RegisterGame();
  }

  Node* Find(const std::string& name) const { return world->FindNode(name); }
  template <class T>
  T* Get(const std::string& name) const {
    Node* n = Find(name);
    return n ? n->Get<T>() : nullptr;
  }
  std::string TextOf(const std::string& path) const {
    UiText* t = Get<UiText>(path);
    return t ? t->text : "<none>";
  }

  // One frame with this frame's input fed by `feed`.
  template <class Feed>
  void FrameFeeding(Feed feed, double dt = 1.0 / 60.0) {
    Input::BeginFrame();
    feed();
    Input::UpdateAxes(static_cast<float>(dt));
    world->RunFrame(dt);
  }
  void TapAt(vec2 screen) {
    FrameFeeding([&] { Input::TouchBegan(3, screen); });
    FrameFeeding([&] { Input::TouchEnded(3, screen); });
  }
  // Taps the centre of the named element; false when it is not on screen.
  bool Tap(const std::string& name) {
    UiRect* rt = Get<UiRect>(name);
    if (!rt || !rt->GetNode().ActiveInHierarchy()) return false;
    TapAt(rt->ScreenBox().Centre());
    return true;
  }
  // Frames until the active scene is `scene` (at most `limit`); whether it got there.
  bool FramesUntilScene(const std::string& scene, int limit = 600) {
    for (int i = 0; i < limit && world->ActiveSceneName() != scene; ++i) Frame();
    return world->ActiveSceneName() == scene;
  }
  // Opens the garage with every first-run question answered, as a returning player sees it.
  void OpenAnsweredGarage() {
    PlayerProfile::SaveSkipped();
    GameSettings::SetAnalytics(AnalyticsConsent::No);
    IntroDialogUI::shownThisSession = true;
    ASSERT_TRUE(world->LoadSceneNow("Garage"));
    Frames(3);
  }
};

}  // namespace km::test
