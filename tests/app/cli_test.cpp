// The kotamoto executable as a developer runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/Options.h"
#include "app/StopSignals.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

// Starts the game as a separate process and judges it by its exit status, its output and the files
// it leaves. The flag parser is instead called directly, and the last test forks the test process
// to try the stop signal watcher alone. Tests that need no more than a status go through a shell
// here, which splits the arguments at spaces and discards the output. Those that need the text or
// the process id open their own pipe.
int RunKotamoto(const std::string& args) {
  std::string cmd = std::string(KM_KOTAMOTO_BIN) + " " + args + " > /dev/null 2>&1";
  int status = std::system(cmd.c_str());
  // An exit status lies between 0 and 255, so -1 for an abnormal end cannot match an expected one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLine, BadFlagsExitWithStatusTwo) {
  // An entry is a whole argument string: "--frames" alone lacks its value, while "--frames 0" has
  // one that is refused.
  const char* bad[] = {"--bogus", "--frames", "--frames 0", "--frames 1.5", "--seconds -1", "--dt zero",
                       "--screenshot shot.png", "--screenshot shot.png@x", "--seed -3", "--size 100", "--gl", "--gl vulkan",
                       "--headless --scene NoSuchScene --frames 1", "--sky Noon", "--sky", "--difficulty Brutal"};
  for (const char* args : bad) {
    SCOPED_TRACE(args);
    EXPECT_EQ(RunKotamoto(args), 2);
  }
}

TEST(CommandLine, ParsesEveryFlag) {
  auto r = app::ParseOptions({"--headless", "--scene", "Sandbox", "--autopilot", "--seconds", "2.5",
                              "--frames", "10", "--dt", "0.02", "--screenshot", "a@b.png@7",
                              "--screenshot", "c.png@0", "--data-dir", "/tmp/x", "--seed", "12",
                              "--report", "r.json", "--size", "800x600", "--gl", "es", "--background-at", "90",
                              "--sky", "Dusk", "--difficulty", "Hard"});
  ASSERT_EQ(r.error, "");
  const app::Options& o = r.options;
  EXPECT_TRUE(o.headless && o.autopilot);
  EXPECT_EQ(o.scene, "Sandbox");
  EXPECT_DOUBLE_EQ(*o.seconds, 2.5);
  EXPECT_EQ(*o.frames, 10);
  EXPECT_DOUBLE_EQ(o.dt, 0.02);
  ASSERT_EQ(o.screenshots.size(), 2u);
  EXPECT_EQ(o.screenshots[0].file, "a@b.png");
  EXPECT_EQ(o.screenshots[0].frame, 7);
  EXPECT_EQ(o.dataDir, "/tmp/x");
  EXPECT_EQ(*o.seed, 12u);
  EXPECT_EQ(o.report, "r.json");
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.glApi, gl::Api::Es);
  EXPECT_EQ(o.backgroundAt, 90);
  EXPECT_FALSE(app::ParseOptions({}).options.glApi) << "without --gl, KM_GL or the platform decides";
  EXPECT_EQ(o.sky, "Dusk");
  EXPECT_EQ(o.difficulty, "Hard");
}

TEST(CommandLine, SandboxRunWritesItsReport) {
  auto dir = test::FreshDataDir("cli-sandbox");
  auto report = dir / "r.json";
  ASSERT_EQ(RunKotamoto("--headless --scene Sandbox --frames 120 --data-dir " + dir.string() + " --report " +
                report.string()),
            0);
  std::ifstream in(report);
  ASSERT_TRUE(in);
  auto json = nlohmann::json::parse(in);
  EXPECT_EQ(json["frames"], 120);
  // 120 frames in 2 simulated seconds make the default step 1/60 s.
  EXPECT_NEAR(json["simulatedSeconds"].get<double>(), 2.0, 1e-6);
  EXPECT_EQ(json["scenesLoaded"], 1);
  EXPECT_GT(json["wallSeconds"].get<double>(), 0.0);
  EXPECT_EQ(json["sandbox"]["beats"], 1);
  // Physics keeps its own step: 2 s in 100 steps is 0.02 s each, so the count differs from the 120
  // frames.
  EXPECT_EQ(json["sandbox"]["physicsSteps"], 100);
  std::filesystem::remove_all(dir);
}

TEST(CommandLine, WithoutADisplayTheHeadlessHostRunsAndSaysSo) {
  auto dir = test::FreshDataDir("cli-nodisplay");
  // Both display variables are removed, so the fallback is met even on a desktop; --headless is
  // left out on purpose, as it would bypass the choice.
  std::string cmd = "cd " + dir.string() + " && env -u DISPLAY -u WAYLAND_DISPLAY " + KM_KOTAMOTO_BIN +
                    " --frames 5 --data-dir " + dir.string() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  int status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(out.find("No display found: running the headless host."), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}


TEST(CommandLine, StopSignalsEndTheRunCleanly) {
  // Stopped from outside in the middle of a run, the game still saves and reports.
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    auto dir = test::FreshDataDir("cli-signal-" + std::to_string(signal));
    const std::string report = (dir / "r.json").string();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(out[0]);
      // With exec and no shell between, the child's pid is the game's own, so the signal and the
      // wait status below concern the game itself. The frame count is too large to be reached
      // first.
      execl(KM_KOTAMOTO_BIN, KM_KOTAMOTO_BIN, "--headless", "--scene", "Sandbox", "--frames", "100000000",
            "--data-dir", dir.c_str(), "--report", report.c_str(), static_cast<char*>(nullptr));
      // Reached only if exec fails; _exit keeps the forked copy from running the test program's
      // exit handlers.
      _exit(127);
    }
    // While the parent holds a write end, its reads would never see the end of the output.
    close(out[1]);
    // Wait until the scene runs, so the signal lands in the frame loop.
    std::string seen;
    char buf[256];
    // A read may stop in the middle of the line, so the search covers all the text so far.
    while (seen.find("running \"Sandbox\"") == std::string::npos) {
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
    ASSERT_NE(seen.find("running"), std::string::npos) << seen;
    kill(child, signal);
    // Reading on to the end keeps the game from blocking on a full pipe while it shuts down.
    while (read(out[0], buf, sizeof buf) > 0) {}
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed instead of stopping";
    // SIGTERM is 15 and gives 143, SIGINT is 2 and gives 130.
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_TRUE(std::filesystem::exists(dir / "prefs.json"));
    std::ifstream in(report);
    ASSERT_TRUE(in);
    auto json = nlohmann::json::parse(in);
    EXPECT_EQ(json["stoppedBySignal"], signal);
    EXPECT_TRUE(json.contains("frames"));
    std::filesystem::remove_all(dir);
  }
}

// A stop signal is a promise of time: a frame that does not end (here a main thread that sleeps
// on) is cut short by the watcher, which ends the process with the signal's status and says why.
TEST(CommandLine, AStopSignalEndsTheProcessEvenWhenTheFrameDoesNotEnd) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], 2);
    // Must come before the kill: by default SIGTERM would end the child at once, and WIFEXITED
    // would be false.
    app::CatchStopSignals();
    kill(getpid(), SIGTERM);
    sleep(60);
    // If the watcher has not acted when the sleep is over, status 0 fails the check for 143.
    _exit(0);
  }
  close(out[1]);
  std::string said;
  char buf[256];
  // The loop ends when the child's exit closes the pipe, so it waits as long as the watcher takes.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_NE(said.find("did not end within"), std::string::npos) << said;
}

}  // namespace
}  // namespace km
