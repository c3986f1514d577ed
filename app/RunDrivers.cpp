/*
 * Builds the drivers that the options ask for and carries out what each one does at its points of
 * a frame. A driver acts on the run through the RunContext it is handed: scripted events go in
 * around the host's poll, AfterFrame may ask for a draw, and OnDrawn saves pictures before the
 * frame is presented. Two of the drivers keep references into the Options given to DriversFor, so
 * those options must outlive them and stay in place.
 */
#include "app/RunDrivers.h"

#include <SDL.h>

#include <filesystem>

#include "app/Lifecycle.h"
#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Ui.h"

namespace km::app {

// Only a successful save raises the count, which the run's report gives as "screenshots"; the
// drivers here ignore the result, so a failed picture does not stop the run.
bool RunContext::SaveShot(const std::string& file) {
  if (!host.SaveScreenshot(file)) return false;
  ++shotsWritten;
  Log(Str("screenshot: ", file));
  return true;
}

namespace {

// RESUME pressed as a player would press it.
void PressResume(World& world, long frame) {
  Node* node = world.FindNode("Btn_PauseResume");
  UiButton* resume = node ? node->Get<UiButton>() : nullptr;
  // A missing node, a node without a button and a button that is not live all end in the log line
  // below, and the run goes on.
  if (resume && resume->IsLive()) {
    Log(Str("script: RESUME pressed at frame ", frame));
    resume->Click();
  } else {
    Log(Str("script: no pause panel to resume at frame ", frame));
  }
}

// --focus-loss-at / --resume-after: the window's focus goes as a host would report it.
// --background-at: the events go on SDL's queue before the host polls it, as the system's would.
class ScriptedEvents final : public FrameDriver {
 public:
  explicit ScriptedEvents(const Options& o) : o_(o) {}

  void BeforePoll(RunContext& run, long frame) override {
    if (!o_.backgroundAt) return;
    // With backgroundAt 100 and resumeAfter 30, the app leaves at frame 100, loses the context at
    // 101, returns at 160 and has RESUME pressed at 190.
    long away = *o_.backgroundAt, back = away + Options::kBackgroundFrames;
    if (frame == away) {
      Log(Str("script: to the background at frame ", frame));
      PushLifecycleEvent(SDL_APP_WILLENTERBACKGROUND);
      PushLifecycleEvent(SDL_APP_DIDENTERBACKGROUND);
    }
    // One frame later, so the host's poll in the frame before has already had the background
    // events when the context goes.
    if (frame == away + 1) {
      Log("script: the system takes the GL context");
      run.host.LoseContext();
    }
    if (frame == back) {
      Log(Str("script: back to the foreground at frame ", frame));
      PushLifecycleEvent(SDL_APP_WILLENTERFOREGROUND);
      PushLifecycleEvent(SDL_APP_DIDENTERFOREGROUND);
    }
    if (o_.resumeAfter && frame == back + *o_.resumeAfter) PressResume(run.world, frame);
  }

  void AfterPoll(RunContext& run, long frame) override {
    if (!o_.focusLossAt) return;
    if (frame == *o_.focusLossAt) {
      Log(Str("script: focus lost at frame ", frame));
      App::Post(App::AppEvent::FocusLost);
    }
    // Focus comes back before the press: a loss at 100 with resumeAfter 30 gives both at frame
    // 130. Without resumeAfter, the focus stays lost.
    if (o_.resumeAfter && frame == *o_.focusLossAt + *o_.resumeAfter) {
      App::Post(App::AppEvent::FocusGained);
      PressResume(run.world, frame);
    }
  }

 private:
  const Options& o_;
};

// --screenshot FILE@FRAME.
class ScreenshotsAtFrames final : public FrameDriver {
 public:
  explicit ScreenshotsAtFrames(const std::vector<Screenshot>& shots) : shots_(shots) {}
  // This driver never asks for a draw itself, so a listed frame is saved only when the host or
  // another driver has it drawn. Entries that share a frame are each saved.
  void OnDrawn(RunContext& run, long frame) override {
    for (const Screenshot& s : shots_)
      if (s.frame == frame) run.SaveShot(s.file);
  }

 private:
  const std::vector<Screenshot>& shots_;
};

// The headless demo's player (app/MenuTour.h) with the pictures it asks for.
class Tour final : public FrameDriver {
 public:
  explicit Tour(std::string shotDir) : shotDir_(std::move(shotDir)) {
    std::error_code ec;
    // The error code keeps a folder that cannot be made from throwing.
    if (!shotDir_.empty()) std::filesystem::create_directories(shotDir_, ec);
  }
  void AfterPoll(RunContext& run, long) override { tour_.BeforeFrame(run.world); }
  bool DrawsEveryFrame(const RunContext& run) const override { return !shotDir_.empty() && run.host.CanDraw(); }
  bool AfterFrame(RunContext& run, long) override {
    // The tour is asked even when no picture can be taken; clearing the name then keeps the frame
    // from being drawn for nothing.
    shot_ = tour_.ShotAfterFrame(run.world);
    if (shotDir_.empty() || !run.host.CanDraw()) shot_.clear();
    return !shot_.empty();
  }
  void OnDrawn(RunContext& run, long) override {
    if (!shot_.empty()) run.SaveShot((std::filesystem::path(shotDir_) / (shot_ + ".png")).string());
  }
  void AddToReport(RunContext&, long, nlohmann::json& report) override {
    report["tour"] = {{"finished", tour_.Finished()}, {"failed", tour_.Failure()}};
  }
  int ExitStatus() const override { return tour_.Failure().empty() ? 0 : kTourFailed; }

 private:
  MenuTour tour_;
  std::string shotDir_;
  std::string shot_;
};

// --profile-materials: what each material costs a drawn frame.
class MaterialProfile final : public FrameDriver {
 public:
  bool AfterFrame(RunContext& run, long) override {
    // Set after the game work and before any draw of the same frame; returning false means that
    // profiling adds no draws of its own.
    run.world.System<RenderSystem>().profileMaterials = true;
    return false;
  }
  void AddToReport(RunContext& run, long framesDrawn, nlohmann::json& report) override {
    // Guards the divisions below: a run that drew nothing reports no material costs.
    if (framesDrawn <= 0) return;
    double frames = static_cast<double>(framesDrawn);
    for (auto& [name, cost] : run.world.System<RenderSystem>().MaterialCosts()) {
      report["materialMsPerFrame"][name] = cost.ms / frames;
      // Totals become averages over drawn frames, so 30 ms over 60 frames gives 0.5. A negative
      // pixel count is passed on as -1 instead of being averaged.
      report["materialPerFrame"][name] = {{"ms", cost.ms / frames},
                                          {"draws", static_cast<double>(cost.draws) / frames},
                                          {"triangles", static_cast<double>(cost.triangles) / frames},
                                          {"pixels", cost.pixels < 0 ? -1.0 : static_cast<double>(cost.pixels) / frames}};
    }
  }
};

}  // namespace

std::vector<std::unique_ptr<FrameDriver>> DriversFor(const Options& o) {
  std::vector<std::unique_ptr<FrameDriver>> drivers;
  // One driver serves both scripts, and being first it posts its events before the tour acts in
  // the same AfterPoll round.
  if (o.backgroundAt || o.focusLossAt) drivers.push_back(std::make_unique<ScriptedEvents>(o));
  if (!o.screenshots.empty()) drivers.push_back(std::make_unique<ScreenshotsAtFrames>(o.screenshots));
  // Headless on autopilot from the first scene: the demo plays the menus by taps as well.
  if (o.headless && o.autopilot && o.scene.empty()) drivers.push_back(std::make_unique<Tour>(o.tourShotDir));
  if (o.profileMaterials) drivers.push_back(std::make_unique<MaterialProfile>());
  return drivers;
}

}  // namespace km::app
