// The race pause panel by keys: while the race runs the arrows only steer, once the panel is up
// they walk its buttons (wrapping at the ends) and Enter presses the one with the focus.
#include <gtest/gtest.h>

#include "app/MenuKeys.h"
#include "platform/core/App.h"
#include "platform/ui/Ui.h"
#include "race/RacePause.h"
#include "tests/race/RaceFixture.h"

namespace km::test {
namespace {

class PauseKeys : public RaceArena {
 protected:
  std::string Press(Key key) {
    for (bool down : {true, false}) {
      Input::BeginFrame();
      Input::SetKey(key, down);
      if (down) app::HandleMenuKeys(*world);
      Input::UpdateAxes(1.0f / 60);
      world->RunFrame(1.0 / 60);
    }
    UiFocus* focus = UiFocus::Find(*world);
    UiSelectable* s = focus ? focus->Focused() : nullptr;
    return s ? s->GetNode().Name() : "nothing";
  }
};

TEST_F(PauseKeys, ArrowsWalkThePausePanelAndEnterResumes) {
  Load();
  RunUntilStarted();
  EXPECT_EQ(Press(Key::Down), "nothing") << "in a running race the arrows steer and focus nothing";
  EXPECT_EQ(UiFocus::Find(*world), nullptr);

  App::Post(App::AppEvent::FocusLost);
  ASSERT_TRUE(RacePause::Instance()->IsPaused());
  EXPECT_EQ(Press(Key::Down), "Btn_PauseResume");
  const char* order[] = {"Btn_PauseRestart", "Btn_PauseSettings", "Btn_PauseGarage", "Btn_PauseResume"};
  for (const char* expected : order) EXPECT_EQ(Press(Key::Down), expected);
  EXPECT_EQ(Press(Key::Up), "Btn_PauseGarage");
  EXPECT_EQ(Press(Key::Down), "Btn_PauseResume");
  Press(Key::Enter);
  EXPECT_EQ(RacePause::Instance()->state(), RacePause::State::Resuming);
}

}  // namespace
}  // namespace km::test
