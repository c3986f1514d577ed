#include "app/Runner.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

#include "app/FrameTimes.h"
#include "app/HeadlessHost.h"
#include "app/Lifecycle.h"
#include "app/MenuKeys.h"
#include "app/RunDrivers.h"
#include "app/StopSignals.h"
#include "app/WindowHost.h"
#include "content/Game.h"
#include "frontend/SettingsPanel.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/App.h"
#include "platform/core/DataLock.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/core/Random.h"
#include "platform/core/Report.h"
#include "platform/core/Scenes.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/render/Gl.h"
#include "platform/render/GlState.h"
#include "platform/render/QualityStepper.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Ui.h"
#include "profile/GameProgress.h"
#include "profile/OnlineNames.h"

namespace km::app {

bool DisplayAvailable() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#endif
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

namespace {
void ApplyDemoDefaults(Options& o, bool argsGiven) {
  // `make run` on a machine without a display: the headless demo of the content.
  if (argsGiven) return;
  content::DemoPlan plan = content::HeadlessDemo();
  o.scene = plan.scene;
  o.autopilot = plan.autopilot;
  if (!o.seconds && !o.frames) o.seconds = plan.seconds;
  std::error_code ec;
  std::filesystem::create_directories(plan.screenshotDir, ec);
  for (long frame : plan.screenshotFrames)
    o.screenshots.push_back({(std::filesystem::path(plan.screenshotDir) / ("frame" + std::to_string(frame) + ".png")).string(), frame});
  if (plan.tour) o.tourShotDir = plan.screenshotDir;
  if (!plan.screenshotFrames.empty() || plan.tour)
    Log(Str("headless demo: screenshots go to ", std::filesystem::absolute(plan.screenshotDir).string()));
}

// What the report says about the scenes of the run: each one as it opened, and each race's
// result when its scene is left (the race log keeps only the race of the moment).
class SceneLog {
 public:
  explicit SceneLog(World& world) : world_(world) {
    Report::Set("scenesVisited", nlohmann::json::array());
    Report::Set("races", nlohmann::json::array());
    handler_ = world.AddSceneLoadedHandler([this](const std::string& name) { Opened(name); });
  }
  ~SceneLog() { world_.RemoveSceneLoadedHandler(handler_); }
  void Opened(const std::string& name) {
    KeepRace();
    Log(Str("scene \"", name, "\""));
    Report::Data()["scenesVisited"].push_back(name);
    current_ = name;
  }
  // The race that is on when the run ends counts as well.
  void KeepRace() {
    nlohmann::json& data = Report::Data();
    if (GameProgress::LevelFromScene(current_) > 0 && data.contains("race")) data["races"].push_back(data["race"]);
  }

 private:
  World& world_;
  int handler_ = 0;
  std::string current_;
};

// Whether the host draws a frame within the next few seconds of frames, asking it about each
// frame once however often this runs.
class DrawnAhead {
 public:
  static constexpr long kFrames = 150;  // longer than any smoke puff lives at 60 frames a second
  bool Near(const Host& host, long frame) {
    if (next_ < frame) {
      next_ = -1;
      for (long f = std::max(frame, askedTo_ + 1); f <= frame + kFrames; ++f)
        if (host.DrawsFrame(f)) {
          next_ = f;
          break;
        }
      askedTo_ = next_ >= 0 ? next_ : frame + kFrames;
    }
    return next_ >= frame && next_ - frame <= kFrames;
  }

 private:
  long next_ = -1, askedTo_ = -1;
};

nlohmann::json QualityReport() {
  const Quality::Settings& q = Quality::Current();
  return {{"level", AutoQuality::Level()},
          {"automatic", AutoQuality::Held() < 0},
          {"name", AutoQuality::Current().name},
          {"shadows", q.shadows},
          {"softShadows", q.softShadows},
          {"renderScale", q.renderScale},
          {"drawDistanceScale", q.drawDistanceScale},
          {"effects", q.effects},
          {"tier", TierName(TierOfLevel(AutoQuality::Level()))},
          {"edgeSmoothing", q.edgeSmoothing},
          {"multisamples", q.multisamples},
          {"softParticles", q.softParticles},
          {"anisotropy", q.anisotropy}};
}

// One game per data folder: a second one on the same folder would save its preferences over the
// first one's, so it stops before it reads or writes anything there.
bool HoldDataFolder() {
  std::string why;
  switch (DataLock::Acquire(Paths::DataDir(), why)) {
    case DataLock::Outcome::Held: return true;
    case DataLock::Outcome::Unavailable:
      LogWarning(Str("data folder: ", why, "; this run goes on without the lock that keeps a second game out"));
      return true;
    case DataLock::Outcome::Busy: break;
  }
  LogError(Str("data folder: ", why, "; one game at a time can use it, so this one stops (close the other, or give ",
               "this one its own folder with --data-dir)"));
  return false;
}

bool WriteReport(const std::string& file) {
  std::ofstream out(file);
  if (!out) {
    LogWarning(Str("cannot write the report ", file));
    return false;
  }
  out << Report::Data().dump(2) << "\n";
  return static_cast<bool>(out);
}
}  // namespace

// Everything a run holds from its start to its report. The members are made in the order the
// run needs them: the host first (it sets the GL flavour up), then the game's world.
struct GameRun::State {
  using clock = std::chrono::steady_clock;
  Options o;
  clock::time_point wallStart = clock::now();
  std::unique_ptr<Host> host;
  std::optional<RunAnswers> lifeAnswers;
  std::optional<World> world;
  std::optional<SceneLog> scenes;
  std::optional<RunContext> context;
  std::vector<std::unique_ptr<FrameDriver>> drivers;
  int backKey = 0, qualityHandler = 0;
  bool handlersUp = false;
  long frame = 0, framesDrawn = 0;
  DrawnAhead drawnAhead;
  FrameTimes frameTimes;
  double firstFrameSeconds = -1;
  clock::time_point firstFrameEnd{};

  ~State() { DropHandlers(); }
  void OpenHost(bool argsGiven);
  void SetUpApp();
  bool OpenFirstScene();
  void WatchScenes();
  void DropHandlers();
  bool Frame();
  void Draw();
  void TimeFrame(clock::time_point frameStart);
  nlohmann::json& AddToReport();
};

void GameRun::State::OpenHost(bool argsGiven) {
  CatchStopSignals();
  gl::SetApi(o.glApi ? *o.glApi : gl::ApiFromEnvironment());
  if (!o.headless && !DisplayAvailable()) {
    Log("No display found: running the headless host.");
    ApplyDemoDefaults(o, argsGiven);
    o.headless = true;
  }
  if (!o.headless) {
    auto window = std::make_unique<WindowHost>();
    if (window->Open(o)) host = std::move(window);
    else {
      Log("The window could not be opened: running the headless host.");
      o.headless = true;
    }
  }
  if (!host) {
    auto headless = std::make_unique<HeadlessHost>();
    headless->Open(o);
    host = std::move(headless);
  }
}

void GameRun::State::SetUpApp() {
  if (o.seed) Random::Seed(*o.seed);
  App::Current().headless = o.headless;
  App::Current().autopilot = o.autopilot;
  App::Current().raceToEnd = o.raceToEnd;
  App::Current().laps = o.laps;
  App::Current().sky = o.sky;
  App::Current().difficulty = o.difficulty;
  Report::Clear();
  content::RegisterGame();
  lifeAnswers.emplace();
  world.emplace();
  StartupHooks::RunOnce();
  scenes.emplace(*world);
  context.emplace(RunContext{*world, *host});
  drivers = DriversFor(o);
}

bool GameRun::State::OpenFirstScene() {
  std::string first = o.scene.empty() ? content::FirstScene() : o.scene;
  App::Current().firstScene = first;
  if (!world->LoadSceneNow(first)) {
    std::fprintf(stderr, "kotamoto: no scene named \"%s\"; scenes in the build:", first.c_str());
    for (auto& name : Scenes::Names()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return false;
  }
  Log(Str("running \"", first, "\" on the ", host->Name(), " host"));
  // The panel as a pad player meets it: the key focus on its first row.
  if (o.openSettings)
    if (SettingsPanel* panel = SettingsPanel::Open())
      UiFocus::Ensure(*world).Focus(panel->RowButton(SettingsPanel::Row::Music));
  WatchScenes();
  if (GameProgress::LevelFromScene(first) > 0) AutoQuality::BeginRace();
  return true;
}

void GameRun::State::WatchScenes() {
  World& w = *world;
  backKey = App::Subscribe([&w](App::AppEvent e) {
    if (e == App::AppEvent::BackPressed) HandleBackKey(w);
  });
  // Automatic quality watches every race the host draws; each race starts at the stored level.
  // The command line overrides the player's quality setting for this run only.
  if (o.qualityLevel != Options::kQualityAsSet) AutoQuality::Hold(o.qualityLevel);
  qualityHandler = w.AddSceneLoadedHandler([](const std::string& name) {
    if (GameProgress::LevelFromScene(name) > 0) AutoQuality::BeginRace();
  });
  handlersUp = true;
}

void GameRun::State::DropHandlers() {
  if (!handlersUp) return;
  handlersUp = false;
  world->RemoveSceneLoadedHandler(qualityHandler);
  App::Unsubscribe(backKey);
}

// The frame (DESIGN.md, "The frame"); false when the run is over.
bool GameRun::State::Frame() {
  if (o.frames && frame >= *o.frames) return false;
  auto frameStart = clock::now();
  if (o.seconds && world->GetClock().gameTime >= *o.seconds - 1e-9) return false;
  if (App::QuitRequested() || StopSignal()) return false;
  Input::BeginFrame();
  for (auto& d : drivers) d->BeforePoll(*context, frame);
  if (!host->PollEvents()) return false;
  for (auto& d : drivers) d->AfterPoll(*context, frame);
  HandleMenuKeys(*world);
  double dt = host->NextFrameSeconds();
  Input::UpdateAxes(static_cast<float>(dt));
  bool drawn = host->DrawsFrame(frame);
  bool everyFrame = std::any_of(drivers.begin(), drivers.end(), [&](auto& d) { return d->DrawsEveryFrame(*context); });
  world->SetFrameDrawn(drawn || everyFrame);
  world->SetDrawnSoon(world->FrameDrawn() || drawnAhead.Near(*host, frame));
  world->RunFrame(dt);
  bool wanted = false;
  for (auto& d : drivers) wanted = d->AfterFrame(*context, frame) || wanted;
  if (drawn || wanted) Draw();
  TimeFrame(frameStart);
  host->Pace();
  ++frame;
  return true;
}

void GameRun::State::Draw() {
  host->BeforeDraw();
  glViewport(0, 0, Screen::Width(), Screen::Height());
  glClearColor(0.05f, 0.05f, 0.07f, 1.0f);
  if (!world->System<RenderSystem>().PaintsWholeScreen()) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  world->Draw();
  for (auto& d : drivers) d->OnDrawn(*context, frame);
  host->Present();
  ++framesDrawn;
}

void GameRun::State::TimeFrame(clock::time_point frameStart) {
  double working = std::chrono::duration<double>(clock::now() - frameStart).count();
  if (firstFrameSeconds < 0) {
    firstFrameEnd = clock::now();
    firstFrameSeconds = std::chrono::duration<double>(firstFrameEnd - wallStart).count();
  }
  frameTimes.Add(frame, working);
  if (host->DrawsFrame(frame)) AutoQuality::AddFrame(static_cast<float>(working));
}

nlohmann::json& GameRun::State::AddToReport() {
  double wall = std::chrono::duration<double>(clock::now() - wallStart).count();
  nlohmann::json& report = Report::Data();
  report["frames"] = frame;
  report["simulatedSeconds"] = world->GetClock().gameTime;
  report["wallSeconds"] = wall;
  report["scenesLoaded"] = world->ScenesLoaded();
  report["lastScene"] = world->ActiveSceneName();
  report["host"] = host->Name();
  report["gl"] = gl::ApiName(gl::CurrentApi());
  report["screenshots"] = context->shotsWritten;
  report["framesDrawn"] = framesDrawn;
  for (auto& d : drivers) d->AddToReport(*context, framesDrawn, report);
  report["frameTimes"] = frameTimes.Summary();
  report["frameTimes"]["delivered"] = host->FramesDelivered();
  report["firstFrameSeconds"] = firstFrameSeconds;
  // On the machine's steady clock, which a launching process shares: its own start to this is
  // the whole start-up, loading of the program included.
  report["firstFrameSteadyClock"] = std::chrono::duration<double>(firstFrameEnd.time_since_epoch()).count();
  report["quality"] = QualityReport();
  if (int signal = StopSignal()) report["stoppedBySignal"] = signal;
  Log(Str("ran ", frame, " frames, ", world->GetClock().gameTime, " simulated seconds in ", wall, " s"));
  return report;
}

GameRun::GameRun() = default;
GameRun::~GameRun() = default;

int GameRun::Start(Options options) {
  s_ = std::make_unique<State>();
  s_->o = std::move(options);
  const Options& o = s_->o;
  bool argsGiven = !o.scene.empty() || o.frames || o.seconds || o.headless || !o.screenshots.empty();
  if (!o.dataDir.empty()) Paths::SetDataDir(o.dataDir);
  if (!HoldDataFolder()) return kDataFolderBusy;
  s_->OpenHost(argsGiven);
  s_->SetUpApp();
  return s_->OpenFirstScene() ? kStarted : 2;
}

bool GameRun::Step() { return s_ && s_->Frame(); }

int GameRun::Finish() {
  State& s = *s_;
  SetSavingAfterStop(true);
  struct Saved {
    ~Saved() { SetSavingAfterStop(false); }
  } saved;
  s.DropHandlers();
  Prefs::Flush();
  AudioClips::CancelBackgroundWork();
  s.scenes->KeepRace();
  s.AddToReport();
  if (!s.o.report.empty() && !WriteReport(s.o.report)) return 1;
  // Stopped by a signal: say so the way a shell expects (128 + the signal) once all is saved.
  if (StopSignal()) return 128 + StopSignal();
  for (auto& d : s.drivers)
    if (int status = d->ExitStatus()) return status;
  return 0;
}

int RunGame(Options options) {
  GameRun run;
  if (int status = run.Start(std::move(options)); status != GameRun::kStarted) return status;
  while (run.Step()) {
  }
  const int status = run.Finish();
  if (StopSignal()) {
    // Asked to stop: what is stored is saved and the report written, so the process ends here
    // without taking the world apart piece by piece (its memory goes back to the system whole).
    OnlineNames::FinishWithin(kStopGraceSeconds / 2);
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

int Main(const std::vector<std::string>& args) {
  ParseResult parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "kotamoto: %s\n%s", parsed.error.c_str(), UsageText().c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::printf("%s", UsageText().c_str());
    return 0;
  }
  return RunGame(parsed.options);
}

}  // namespace km::app
