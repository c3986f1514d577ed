// The race pause: what stands still while it is on (game time, physics, waiting routines, the
// countdown, the race's sound), the real-time count back in, when it is refused, and its ways out.
#include <gtest/gtest.h>

#include "app/MenuKeys.h"
#include "bikes/MobileInput.h"
#include "frontend/SettingsPanel.h"
#include "fx/BgmManager.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/App.h"
#include "platform/core/Device.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/Ui.h"
#include "race/RacePause.h"
#include "tests/race/RaceFixture.h"

namespace km::test {
namespace {

// Runs a race in the test arena, pauses it by app events, keys, panel buttons or direct calls, and
// checks the state, the panel and the world's clocks. The state goes from Running to Paused, then
// through Resuming, while the numbers count down, back to Running; a pause during the count
// returns to Paused. Frames keep feeding real time throughout, so whatever runs on game time has
// to stand still by itself. The counter here makes physics steps visible as a number that must not
// change during a pause.
class StepCounter : public Behaviour {
 public:
  void PhysicsTick() override { ++steps; }
  int steps = 0;
};

class RacePauseTest : public RaceArena {
 protected:
  // Looked up on each call, so a test that loads several scenes does not hold on to the pause of
  // an earlier one.
  RacePause* Pause() const { return RacePause::Instance(); }
  bool PanelShown() const {
    Node* panel = world->FindNode("PausePanel");
    return panel && panel->ActiveInHierarchy();
  }
  // An empty string means that no count is on screen.
  std::string CountShown() const {
    Node* n = world->FindNode("ResumeCount");
    return n && n->ActiveInHierarchy() ? n->Get<UiText>()->text : "";
  }
  // Presses the button directly, without a touch. A failed assert in here leaves only this helper,
  // and the calling test goes on.
  void Click(const char* name) {
    Node* n = world->FindNode(name);
    ASSERT_TRUE(n && n->ActiveInHierarchy()) << name;
    n->Get<UiButton>()->Click();
  }
};

TEST_F(RacePauseTest, TimePhysicsAndRoutinesStandStillWhileRealTimeRuns) {
  Load();
  RunUntilStarted();
  auto* counter = world->CreateNode("Counter")->Add<StepCounter>();
  Node* ball = world->CreateNode("Ball");
  ball->SetPosition(vec3(0, 50, 0));
  auto* body = ball->Add<RigidBody>();
  ball->Add<SphereCollider>();
  bool waited = false;
  // The flag is passed as a parameter and not captured: the lambda object is a temporary that is
  // gone after this statement, while a coroutine keeps its parameters in its own frame.
  counter->StartRoutine([](bool& done) -> Routine {
    co_await WaitSeconds{2.0};
    done = true;
  }(waited));
  auto* music = world->CreateNode("BGM")->Add<BgmManager>();
  // Half a second at 60 frames a second: the ball is already falling and 1.5 s of the wait are
  // left when the pause comes.
  Frames(30);
  AudioMixer& mixer = world->System<AudioMixer>();
  const float loud = music->src->volume;

  App::Post(App::AppEvent::FocusLost);
  // Read with no frame in between: the event has to pause the race at once.
  ASSERT_EQ(Pause()->state(), RacePause::State::Paused);
  EXPECT_TRUE(PanelShown());
  const double game = world->GetClock().gameTime, real = world->GetClock().realTime;
  const int steps = counter->steps;
  const vec3 at = body->Position();
  Frames(600);  // ten seconds of real time
  // Compared exactly, since a frozen clock gains nothing at all; real time is a sum of 600 small
  // steps and needs a tolerance.
  EXPECT_EQ(world->GetClock().gameTime, game);
  EXPECT_NEAR(world->GetClock().realTime - real, 10.0, 1e-6);
  EXPECT_EQ(counter->steps, steps) << "no physics step while paused";
  EXPECT_EQ(body->Position(), at);
  EXPECT_FALSE(waited) << "a 2 s wait on game time must not end while paused";
  EXPECT_TRUE(mixer.Paused()) << "the engines and every other race sound stop";
  // The music plays on at a reduced volume, so it is checked apart from the mixer.
  EXPECT_FLOAT_EQ(music->src->volume, loud * RacePause::kMusicDuck);
  EXPECT_NEAR(Pause()->PausedSeconds(), 10.0, 0.02);

  App::Post(App::AppEvent::FocusGained);
  EXPECT_EQ(Pause()->state(), RacePause::State::Paused) << "focus coming back leaves resuming to the player";
  Click("Btn_PauseResume");
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(CountShown(), "3");
  Frames(60);  // inside the count the race still stands
  EXPECT_EQ(world->GetClock().gameTime, game);
  // Two seconds since the click in all, so three steps of the count must take more than one second
  // and at most two; a change of kResumeStepSeconds has to keep to that or change these frame
  // counts.
  Frames(60);
  EXPECT_EQ(Pause()->state(), RacePause::State::Running);
  EXPECT_FALSE(mixer.Paused());
  EXPECT_FLOAT_EQ(music->src->volume, loud);
  EXPECT_EQ(world->GetClock().timeScale, 1.0f);
  Simulate(1.6);  // 0.5 s before the pause and these make 2.1 s of game time
  EXPECT_GT(counter->steps, steps);
  EXPECT_LT(body->Position().y, at.y);
  EXPECT_TRUE(waited) << "the wait ends once 2 s of game time have passed in all";
  // The count back in is part of the paused time: ten seconds on the panel plus three steps.
  EXPECT_NEAR(Pause()->PausedSeconds(), 10.0 + 3 * RacePause::kResumeStepSeconds, 0.05);
}

TEST_F(RacePauseTest, TheResumeCountRunsOnRealTimeWhateverTheFrameRate) {
  Load();
  RunUntilStarted();
  Pause()->Pause();
  Pause()->Resume();
  // Uneven frames, as a phone gives them: the numbers follow the clock, not the frame count.
  const double step = RacePause::kResumeStepSeconds;
  std::vector<std::pair<double, std::string>> seen;
  double elapsed = 0;
  // These add up to 1.846 s, which has to outlast the three steps for the Running check at the
  // end.
  const double frames[] = {0.1, 0.013, 0.25, 0.05, 0.2, 0.033, 0.3, 0.1, 0.2, 0.15, 0.25, 0.2};
  for (double dt : frames) {
    Frame(dt);
    elapsed += dt;
    seen.emplace_back(elapsed, CountShown());
  }
  for (auto& [t, shown] : seen) {
    SCOPED_TRACE(t);
    // A sample within a millionth of a second of the second or third change of number matches no
    // branch and goes unchecked, because rounding in the sum could put it on either side.
    if (t < step) {
      EXPECT_EQ(shown, "3");
    } else if (t >= step + 1e-6 && t < 2 * step - 1e-6) {
      EXPECT_EQ(shown, "2");
    } else if (t >= 2 * step + 1e-6 && t < 3 * step - 1e-6) {
      EXPECT_EQ(shown, "1");
    } else if (t >= 3 * step + 1e-6) {
      EXPECT_EQ(shown, "");
    }
  }
  EXPECT_EQ(Pause()->state(), RacePause::State::Running);
}

TEST_F(RacePauseTest, ThePauseHoldsTheCountdownAndIsRefusedOnceTheFinishIsUp) {
  Plan().countdownFrom = 3;
  Load();
  Frames(30);
  App::Post(App::AppEvent::DidEnterBackground);
  ASSERT_TRUE(Pause()->IsPaused());
  // Much longer than a countdown from 3, so a countdown that ignored the pause would have started
  // the race by now.
  Simulate(10.0);
  EXPECT_FALSE(Manager()->RaceStarted()) << "the countdown waits while paused";
  Pause()->Resume();
  // Ends 0.05 s after the count, so the countdown has had little more than its first half second
  // of game time and "GO!" must still be ahead.
  Simulate(3 * RacePause::kResumeStepSeconds + 0.05);
  EXPECT_FALSE(Manager()->RaceStarted());
  RunUntilStarted();

  RideLaps(Rider(0), Plan().totalLaps);
  Frame();
  ASSERT_TRUE(Manager()->FinishShown());
  // With the finish up, the app events here and the Escape key below must all leave the race
  // unpaused and, as the last check shows, the clock at normal speed.
  for (App::AppEvent e : {App::AppEvent::FocusLost, App::AppEvent::WillEnterBackground, App::AppEvent::BackPressed}) {
    App::Post(e);
    EXPECT_FALSE(Pause()->IsPaused());
  }
  Input::SetKey(Key::Escape, true);
  Frame();
  EXPECT_FALSE(Pause()->IsPaused());
  EXPECT_EQ(world->GetClock().timeScale, 1.0f);
}

TEST_F(RacePauseTest, EscapeStartAndTheBackKeyTogglePauseAndResume) {
  Load();
  RunUntilStarted();
  // One frame with the key down, then the release, so that a second Escape is a new press and not
  // a held key. The menu key handler is not called, which leaves the world's own frame to pick the
  // key up.
  auto press = [&](Key key) {
    Input::BeginFrame();
    Input::SetKey(key, true);
    Input::UpdateAxes(1 / 60.0f);
    world->RunFrame(1 / 60.0);
    Input::SetKey(key, false);
  };
  press(Key::Escape);
  EXPECT_EQ(Pause()->state(), RacePause::State::Paused);
  press(Key::Escape);
  EXPECT_EQ(Pause()->state(), RacePause::State::Resuming);
  // Pressed during the count, so it goes back to the panel and not on to a running race.
  press(Key::PadStart);
  EXPECT_EQ(Pause()->state(), RacePause::State::Paused);
  press(Key::PadStart);
  EXPECT_EQ(Pause()->state(), RacePause::State::Resuming);
  App::Post(App::AppEvent::BackPressed);  // during the count: back to the panel
  EXPECT_EQ(Pause()->state(), RacePause::State::Paused);
  EXPECT_TRUE(PanelShown());
  App::Post(App::AppEvent::BackPressed);
  EXPECT_EQ(Pause()->state(), RacePause::State::Resuming);
}

// The panel's buttons are ordinary buttons: a finger and the keys reach them with the game frozen.
TEST_F(RacePauseTest, ThePanelAnswersATouchAndEnter) {
  // A known screen size before loading, so that the button's box gives a definite point to touch.
  Screen::SetSize(1280, 720);
  Load();
  RunUntilStarted();
  App::Post(App::AppEvent::FocusLost);
  UiRect* resume = world->FindNode("Btn_PauseResume")->Get<UiRect>();
  vec2 at = resume->ScreenBox().Centre();
  // One frame with the finger down and one with it lifted, both with the same finger number, make
  // up the tap.
  for (bool down : {true, false}) {
    Input::BeginFrame();
    down ? Input::TouchBegan(3, at) : Input::TouchEnded(3, at);
    Input::UpdateAxes(1 / 60.0f);
    world->RunFrame(1 / 60.0);
  }
  EXPECT_EQ(Pause()->state(), RacePause::State::Resuming);

  // Losing the focus during the count brings the panel back, which sets up the Enter half of the
  // test.
  App::Post(App::AppEvent::FocusLost);
  ASSERT_EQ(Pause()->state(), RacePause::State::Paused);
  // Found before the press: Enter hides the panel, and a hidden button is not found by name.
  UiButton* resumeButton = world->FindNode("Btn_PauseResume")->Get<UiButton>();
  Input::BeginFrame();
  Input::SetKey(Key::Enter, true);
  EXPECT_EQ(app::HandleMenuKeys(*world), resumeButton);
  world->RunFrame(1 / 60.0);
  EXPECT_EQ(Pause()->state(), RacePause::State::Resuming);
}

// SETTINGS opens the settings over the paused race; Escape closes them and leaves the race paused.
TEST_F(RacePauseTest, SettingsOpenOverThePauseAndEscapeOnlyClosesThem) {
  Load();
  RunUntilStarted();
  App::Post(App::AppEvent::FocusLost);
  Click("Btn_PauseSettings");
  ASSERT_NE(SettingsPanel::Current(), nullptr);
  EXPECT_FALSE(Pause()->Resume()) << "no resuming under the settings";
  App::Post(App::AppEvent::BackPressed);
  Input::BeginFrame();
  Input::SetKey(Key::Escape, true);
  // The same Escape goes first to the menu keys, which close the settings, and then into the
  // world's frame, where the pause reads it too. The pause must not take it as a wish to resume.
  app::HandleMenuKeys(*world);
  world->RunFrame(1 / 60.0);
  Input::SetKey(Key::Escape, false);
  Frame();
  EXPECT_EQ(SettingsPanel::Current(), nullptr);
  EXPECT_EQ(Pause()->state(), RacePause::State::Paused);
  EXPECT_TRUE(PanelShown());
}

TEST_F(RacePauseTest, RestartAndGarageLeaveByTheFinishPanelsWaysWithTheClockGivenBack) {
  for (const char* button : {"Btn_PauseRestart", "Btn_PauseGarage"}) {
    SCOPED_TRACE(button);
    Load("GamePlay7");
    RunUntilStarted();
    // Called for its effect and not its result: the mixer is to be in the world before the pause,
    // so that the check after the scene change tells whether leaving released it.
    world->System<AudioMixer>();
    App::Post(App::AppEvent::FocusLost);
    Click(button);
    // The scene changes with the next frame, not within the click.
    Frame();
    EXPECT_EQ(world->ActiveSceneName(), std::string(button) == "Btn_PauseRestart" ? "Loading" : "Garage");
    // The clock and mixer belong to the world and the two input flags to no scene, so any of them
    // left set would carry over into the next scene.
    EXPECT_EQ(world->GetClock().timeScale, 1.0f);
    EXPECT_FALSE(world->System<AudioMixer>().Paused());
    EXPECT_FALSE(Input::AxesSuspended());
    EXPECT_FALSE(MobileInput::MovementLocked);
  }
}

TEST_F(RacePauseTest, TwoPausesInOneRaceAddUp) {
  Load();
  RunUntilStarted();
  const double count = 3 * RacePause::kResumeStepSeconds;
  // Each round adds its own seconds plus a full count: 2 + 3 on the panel and two counts.
  for (double seconds : {2.0, 3.0}) {
    Pause()->Pause();
    Simulate(seconds);
    Pause()->Resume();
    // The extra 0.1 s makes sure that the race runs again before the next pause. Both extras
    // together are 0.2 s, more than the tolerance below, so running time counted as paused would
    // fail the test.
    Simulate(count + 0.1);
    ASSERT_EQ(Pause()->state(), RacePause::State::Running);
  }
  EXPECT_NEAR(Pause()->PausedSeconds(), 5.0 + 2 * count, 0.1);
}

class RacePauseWithoutGarage : public RacePauseTest {
 protected:
  // Set in the constructor, which gtest runs before SetUp, so the choice is in place before
  // anything is built.
  RacePauseWithoutGarage() { withGarage = false; }
};

TEST_F(RacePauseWithoutGarage, AWayOutToASceneTheBuildLacksLeavesTheRacePaused) {
  Load("GamePlay7");
  RunUntilStarted();
  App::Post(App::AppEvent::FocusLost);
  // The click must not give the pause up before the way out is known to exist: here the scene
  // stays the same, so panel, state and a time scale of 0 all have to stay as they were.
  Click("Btn_PauseGarage");
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "GamePlay7");
  EXPECT_EQ(Pause()->state(), RacePause::State::Paused);
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(world->GetClock().timeScale, 0.0f) << "the race stands still behind the panel";
}

}  // namespace
}  // namespace km::test
