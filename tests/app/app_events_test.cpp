// The app's own events: hosts post them, game code subscribes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "app/WindowHost.h"
#include "platform/core/App.h"
#include "platform/core/Device.h"
#include "platform/input/Input.h"

namespace km {
namespace {

using App::AppEvent;

TEST(AppEvents, SubscribersHearPostsUntilTheyLeaveEvenMidPost) {
  std::vector<int> heard;
  int second = 0;
  int first = App::Subscribe([&](AppEvent e) {
    heard.push_back(1);
    if (e == AppEvent::FocusLost) App::Unsubscribe(second);  // leaves before its turn in this very post
  });
  second = App::Subscribe([&](AppEvent) { heard.push_back(2); });
  EXPECT_NE(first, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(App::Subscribe(nullptr), 0);

  App::Post(AppEvent::FocusGained);
  EXPECT_EQ(heard, (std::vector<int>{1, 2}));
  heard.clear();
  App::Post(AppEvent::FocusLost);
  EXPECT_EQ(heard, (std::vector<int>{1}));
  App::Unsubscribe(first);
  App::Unsubscribe(first);  // twice is harmless
  heard.clear();
  App::Post(AppEvent::BackPressed);
  EXPECT_TRUE(heard.empty());
}

TEST(AppEvents, ResetForTestsDropsSubscribers) {
  int calls = 0;
  App::Subscribe([&](AppEvent) { ++calls; });
  App::ResetForTests();
  App::Post(AppEvent::LowMemory);
  EXPECT_EQ(calls, 0);
}

// The window host turns SDL's window focus and the phone's back key into app events; nothing else posts.
TEST(AppEvents, WindowHostPostsFocusAndBack) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  int w = Screen::Width(), h = Screen::Height();
  std::vector<AppEvent> heard;
  App::Subscribe([&](AppEvent e) { heard.push_back(e); });

  auto window = [](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
  };
  auto key = [](Uint32 type, SDL_Scancode code, Uint8 repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
  };
  window(SDL_WINDOWEVENT_FOCUS_LOST);
  window(SDL_WINDOWEVENT_RESIZED);
  window(SDL_WINDOWEVENT_FOCUS_GAINED);
  key(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK, 0);
  key(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK, 1);  // held: one press, not many
  key(SDL_KEYUP, SDL_SCANCODE_AC_BACK, 0);
  key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 0);

  SDL_Event start{};
  start.type = SDL_CONTROLLERBUTTONDOWN;
  start.cbutton.button = SDL_CONTROLLER_BUTTON_START;
  SDL_PushEvent(&start);

  app::WindowHost host;
  Input::BeginFrame();
  EXPECT_TRUE(host.PollEvents());
  EXPECT_EQ(heard, (std::vector<AppEvent>{AppEvent::FocusLost, AppEvent::FocusGained, AppEvent::BackPressed}));
  // A pad's Start is the menus' Enter and a key of its own, which pauses a race.
  EXPECT_TRUE(Input::KeyDown(Key::PadStart));
  EXPECT_TRUE(Input::KeyDown(Key::Enter));

  Screen::SetSize(w, h);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace km
