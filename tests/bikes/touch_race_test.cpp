// The touch controls in the race scene of track 1: four built buttons over the race, driving the
// scene's own input object, and a thumb on the gas riding the bike from "GO!" onwards.
#include <gtest/gtest.h>

#include "bikes/MobileControls.h"
#include "bikes/MobileInput.h"
#include "bikes/OnScreenButton.h"
#include "content/Game.h"
#include "content/tracks/TrackScene.h"
#include "platform/core/Scenes.h"
#include "platform/ui/Ui.h"
#include "race/RaceManager.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

class TouchRace : public HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Screen::SetSize(1920, 1080);
    content::RegisterGame();
  }
  vec2 CentreOf(const char* button) {
    Node* node = world->FindNode("MobileControlsCanvas")->FindChild(button);
    return node->Get<UiRect>()->ScreenBox().Centre();
  }
  void Touch(int finger, vec2 at) {
    Input::BeginFrame();
    Input::TouchBegan(finger, at);
    Input::UpdateAxes(1.0f / 60);
    world->RunFrame(1.0 / 60);
  }
};

TEST_F(TouchRace, TheRaceSceneShowsTheBuiltButtonsOverTheScenesInput) {
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  auto controls = world->FindAll<MobileControls>();
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_EQ(world->FindAll<MobileInput>().size(), 1u);
  EXPECT_EQ(controls[0]->input.Get(), world->FindNode("Input")->Get<MobileInput>());
  ASSERT_NE(controls[0]->Canvas(), nullptr);
  EXPECT_EQ(world->FindAll<OnScreenButton>().size(), 5u) << "the four thumbs' buttons and the rescue";
  // Over the 3D view and under the race screens (200), which draw on top of the thumbs' buttons.
  EXPECT_EQ(controls[0]->Canvas()->sortOrder, 100);
  Frame();
  EXPECT_EQ(world->FindAll<UiEventDispatcher>().size(), 1u);
}

TEST_F(TouchRace, AThumbOnTheGasRidesTheBikeFromGoOnwards) {
  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  Node* bike = world->FindNode(content::kPlayerBikeName);
  ASSERT_NE(bike, nullptr);
  const vec3 grid = bike->Position();
  Touch(1, CentreOf("Btn_Gas"));  // and held through the countdown
  Simulate(4.9);
  EXPECT_FALSE(RaceManager::Instance()->RaceStarted());
  EXPECT_LT(glm::distance(bike->Position(), grid), 0.5f);
  // The engine hears the thumb on the grid.
  EXPECT_FLOAT_EQ(MobileInput::RawVertical(), 1);
  Simulate(3.0);
  EXPECT_TRUE(RaceManager::Instance()->RaceStarted());
  EXPECT_GT(glm::distance(bike->Position(), grid), 20.0f);
}

}  // namespace
}  // namespace km::test
