#include "race/RacePause.h"

#include "fx/BgmManager.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "race/RaceManager.h"
#include "screens/ScreenKit.h"

using km::UiAlign;
using km::vec2;
using km::vec4;

namespace {
const vec4 kResumeColour{0.2f, 0.75f, 0.35f, 1};
const vec4 kRestartColour{0.95f, 0.62f, 0.12f, 1};
const vec4 kSettingsColour{0.32f, 0.35f, 0.45f, 1};
const vec4 kGarageColour{0.18f, 0.45f, 0.85f, 1};
const vec4 kCountColour{1, 0.82f, 0.2f, 1};

km::UiText* OutlinedText(km::Node* parent, const std::string& name, const std::string& content, int size,
                         const vec4& colour) {
  km::UiText* text = screenkit::PlainText(parent, name, content, screenkit::Font(), size, km::UiFontStyle::Bold,
                                          UiAlign::MiddleCenter, colour);
  auto* outline = text->GetNode().Add<km::UiOutline>();
  outline->effectColour = vec4(0, 0, 0, 0.8f);
  outline->effectDistance = vec2(2, -2);
  return text;
}

// Escape (also a pad's B) and a pad's Start.
bool PauseKeyDown() { return km::Input::KeyDown(km::Key::Escape) || km::Input::KeyDown(km::Key::PadStart); }
}  // namespace

// --- lifecycle -------------------------------------------------------------------------------

void RacePause::OnCreate() {
  _instance = this;
  km::Ref<RacePause> self(this);
  appHandle_ = km::App::Subscribe([self](km::App::AppEvent e) {
    RacePause* pause = self.Get();
    if (!pause) return;
    using km::App::AppEvent;
    switch (e) {
      case AppEvent::FocusLost:
      case AppEvent::WillEnterBackground:
      case AppEvent::DidEnterBackground:
        if (pause->state_ != State::Paused) pause->Pause();
        break;
      case AppEvent::BackPressed:
        // The settings panel over the pause takes the back key itself.
        if (pause->SettingsOpen()) break;
        if (pause->state_ == State::Paused) pause->Resume();
        else pause->Pause();
        break;
      default: break;
    }
  });
}

void RacePause::OnStart() { Build(); }

void RacePause::OnDestroy() {
  km::App::Unsubscribe(appHandle_);
  appHandle_ = 0;
  // The clock and the mixer outlive the scene: the next one must not start frozen.
  Thaw();
  if (_instance.Get() == this) _instance.Reset();
}

// --- building --------------------------------------------------------------------------------

void RacePause::Build() {
  km::UiCanvas* canvas = screenkit::Overlay(&GetNode(), "RacePauseCanvas", kDrawOrder);
  canvas->acceptsPointer = true;
  canvas_ = &canvas->GetNode();
  km::Node* root = &canvas->GetNode();

  // The backdrop takes every touch, so the bike's buttons under it cannot be pressed.
  km::UiRect* panel = km::UiRect::Create(root, "PausePanel");
  panel->Stretch();
  panel->GetNode().Add<km::UiImage>()->colour = vec4(0, 0, 0, 0.6f);
  km::UiRect* box = km::UiRect::Create(&panel->GetNode(), "Box");
  box->Place(vec2(0.5f), vec2(0, 0), vec2(560, 640));
  box->GetNode().Add<km::UiImage>()->colour = vec4(0.12f, 0.12f, 0.18f, 0.95f);
  km::Node* boxNode = &box->GetNode();
  OutlinedText(boxNode, "PauseTitle", "PAUSED", 64, vec4(1))->Rect()->Place(vec2(0.5f, 1), vec2(0, -40), vec2(500, 90));

  km::Ref<RacePause> self(this);
  resumeButton_ = AddButton(boxNode, "Btn_PauseResume", "RESUME", -160);
  resumeButton_->GetNode().Get<km::UiImage>()->colour = kResumeColour;
  resumeButton_->AddClickListener([self] {
    if (RacePause* p = self.Get()) p->Resume();
  });
  km::UiButton* restart = AddButton(boxNode, "Btn_PauseRestart", "RESTART", -275);
  restart->GetNode().Get<km::UiImage>()->colour = kRestartColour;
  restart->AddClickListener([self] {
    if (RacePause* p = self.Get()) p->Restart();
  });
  km::UiButton* settings = AddButton(boxNode, "Btn_PauseSettings", "SETTINGS", -390);
  settings->GetNode().Get<km::UiImage>()->colour = kSettingsColour;
  settings->AddClickListener([self] {
    if (RacePause* p = self.Get()) p->OpenSettings();
  });
  km::UiButton* garage = AddButton(boxNode, "Btn_PauseGarage", "GARAGE", -505);
  garage->GetNode().Get<km::UiImage>()->colour = kGarageColour;
  garage->AddClickListener([self] {
    if (RacePause* p = self.Get()) p->GoToGarage();
  });
  panel_ = &panel->GetNode();

  km::UiText* count = OutlinedText(root, "ResumeCount", "", 220, kCountColour);
  count->Rect()->Place(vec2(0.5f), vec2(0, 0), vec2(600, 260));
  countText_ = count;

  canvas->GetNode().SetActive(false);
}

km::UiButton* RacePause::AddButton(km::Node* box, const std::string& name, const std::string& label, float y) {
  km::UiRect* rt = km::UiRect::Create(box, name);
  rt->Place(vec2(0.5f, 1), vec2(0, y), vec2(420, 90));
  auto* image = rt->GetNode().Add<km::UiImage>();
  auto* button = rt->GetNode().Add<km::UiButton>();
  button->targetGraphic = image;
  OutlinedText(&rt->GetNode(), "Label", label, 42, vec4(1))->Rect()->Stretch();
  return button;
}

void RacePause::ShowPanel(bool shown) {
  km::Node* canvas = canvas_.Get();
  if (!canvas) return;
  canvas->SetActive(state_ != State::Running);
  if (km::Node* panel = panel_.Get()) panel->SetActive(shown);
  if (km::UiText* count = countText_.Get()) count->GetNode().SetActive(state_ == State::Resuming);
  // Enter presses RESUME straight away, as a pad's A would.
  if (shown)
    if (km::UiEventDispatcher* events = km::UiEventDispatcher::Current(); events && resumeButton_)
      events->SetSelected(&resumeButton_->GetNode());
}

// --- freezing the race -----------------------------------------------------------------------

void RacePause::Freeze() {
  if (frozen_) return;
  frozen_ = true;
  km::Clock& clock = GetWorld().GetClock();
  savedTimeScale_ = clock.timeScale;
  clock.timeScale = 0;
  pausedSince_ = clock.realTime;
  if (km::AudioMixer* mixer = GetWorld().FindSystem<km::AudioMixer>()) {
    savedMixerPaused_ = mixer->Paused();
    mixer->SetPaused(true);  // every race sound but the music, which ignores the pause
  }
  if (BgmManager* music = BgmManager::instance.Get()) {
    if (music->fadeCo) music->StopRoutine(music->fadeCo);
    music->fadeCo = 0;
    if (km::AudioSource* src = music->src.Get())
      src->volume = BgmManager::TargetVolume(GetWorld().ActiveSceneName()) * kMusicDuck;
  }
  savedAxesSuspended_ = km::Input::AxesSuspended();
  km::Input::SetAxesSuspended(true);
  // The race's own countdown stands under the panel until the race goes on.
  if (km::Node* countdown = GetNode().FindChild("RaceUICanvas/CountdownText")) {
    countdownWasShown_ = countdown->ActiveSelf();
    countdown->SetActive(false);
  }
}

void RacePause::Thaw() {
  if (!frozen_) return;
  frozen_ = false;
  km::Clock& clock = GetWorld().GetClock();
  clock.timeScale = savedTimeScale_;
  pausedTotal_ += clock.realTime - pausedSince_;
  if (km::AudioMixer* mixer = GetWorld().FindSystem<km::AudioMixer>()) mixer->SetPaused(savedMixerPaused_);
  if (BgmManager* music = BgmManager::instance.Get())
    if (km::AudioSource* src = music->src.Get()) src->volume = BgmManager::TargetVolume(GetWorld().ActiveSceneName());
  km::Input::SetAxesSuspended(savedAxesSuspended_);
  if (km::Node* countdown = GetNode().FindChild("RaceUICanvas/CountdownText"))
    if (countdownWasShown_) countdown->SetActive(true);
}

double RacePause::PausedSeconds() const {
  return pausedTotal_ + (frozen_ ? GetWorld().GetClock().realTime - pausedSince_ : 0.0);
}

// --- requests --------------------------------------------------------------------------------

bool RacePause::CanPause() const {
  RaceManager* race = RaceManager::Instance();
  return race && !race->FinishShown() && canvas_;
}

bool RacePause::Pause() {
  if (state_ == State::Paused || !CanPause()) return false;
  if (countId_) StopRoutine(countId_);
  countId_ = 0;
  if (state_ == State::Running) km::Log("race: paused");
  state_ = State::Paused;
  changedInFrame_ = km::Time::Frame();
  Freeze();
  ShowPanel(true);
  return true;
}

bool RacePause::Resume() {
  if (state_ != State::Paused || SettingsOpen()) return false;
  state_ = State::Resuming;
  changedInFrame_ = km::Time::Frame();
  ShowPanel(false);
  // A thumb may already rest on the throttle while the count runs; the bikes stay still till it ends.
  km::Input::SetAxesSuspended(savedAxesSuspended_);
  countId_ = StartRoutine(ResumeCount());
  return true;
}

km::Routine RacePause::ResumeCount() {
  // Each number's end is set from the start, so uneven frames never stretch the count.
  const double start = GetWorld().GetClock().realTime;
  for (int n = kResumeFrom; n >= 1; --n) {
    if (km::UiText* count = countText_.Get()) count->text = std::to_string(n);
    const double until = start + (kResumeFrom - n + 1) * kResumeStepSeconds;
    co_await km::WaitUntil{[this, until] { return GetWorld().GetClock().realTime + 1e-9 >= until; }};
  }
  countId_ = 0;
  state_ = State::Running;
  Thaw();
  ShowPanel(false);
  km::Log(km::Str("race: resumed after ", PausedSeconds(), " s paused in all"));
}

void RacePause::Restart() { Leave(false); }
void RacePause::GoToGarage() { Leave(true); }

// The finish panel's ways out, with the world's clock and sound given back first; a way that
// leads nowhere (the manager logs why) leaves the race paused.
void RacePause::Leave(bool garage) {
  RaceManager* race = RaceManager::Instance();
  if (state_ != State::Paused || !race) return;
  state_ = State::Running;
  Thaw();
  ShowPanel(false);
  garage ? race->GoToGarage() : race->Restart();
  if (!GetWorld().HasPendingLoad()) Pause();
}

void RacePause::OpenSettings() {
  if (state_ != State::Paused || SettingsOpen() || !settings.open) return;
  km::Ref<RacePause> self(this);
  settings.open([self] {
    // The key that closed the settings (Escape, B) must not also resume the race.
    if (RacePause* p = self.Get()) p->changedInFrame_ = km::Time::Frame();
  });
}

bool RacePause::SettingsOpen() const { return settings.isOpen && settings.isOpen(); }

// --- keys ------------------------------------------------------------------------------------

// A key that already changed the pause this frame (Enter pressing RESUME, a pad's Start that is
// Enter too, Escape closing the settings) does not change it back.
void RacePause::Tick() {
  if (!PauseKeyDown() || SettingsOpen() || km::Time::Frame() == changedInFrame_) return;
  if (state_ == State::Paused) Resume();
  else Pause();
}
