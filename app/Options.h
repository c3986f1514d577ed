#pragma once
// The command line of the kotamoto executable.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/GlState.h"

namespace km::app {

struct Screenshot {
  std::string file;
  long frame = 0;
};

struct Options {
  bool headless = false;
  bool help = false;
  std::string scene;
  bool autopilot = false;
  bool raceToEnd = false;
  int laps = 0;
  std::string sky;  // a sky preset for every race ("": each track's own)
  std::string difficulty;  // the computer riders' difficulty for every race ("": the stored setting)
  std::optional<double> seconds;
  std::optional<long> frames;
  double dt = 1.0 / 60.0;
  bool dtGiven = false;
  std::vector<Screenshot> screenshots;
  std::string dataDir;
  std::optional<uint64_t> seed;
  std::string report;
  int width = 1280, height = 720;
  bool drawEveryFrame = false;
  int qualityLevel = kQualityAsSet;  ///< a fixed quality level (0 best); -1: automatic
  static constexpr int kQualityAsSet = -2;  ///< no --quality: as the player's setting says
  bool openSettings = false;  ///< the settings panel opens over the first scene (for screenshots)
  std::optional<gl::Api> glApi;  ///< --gl; unset: KM_GL, else the platform's own
  bool profileMaterials = false;  ///< the report gives the drawing time of each material        ///< a fixed quality level (0 best); -1: automatic  ///< the headless host draws every frame offscreen (to measure drawing)
  // The menu tour: the demo plays the whole loop by taps (headless, autopilot, no --scene).
  bool tour = false;
  std::string tourShotDir;  ///< where the tour's own screenshots go; empty: none
  // A scripted focus loss (the race pauses) and, when resumeAfter is set, RESUME pressed that
  // many frames later.
  std::optional<long> focusLossAt, resumeAfter;
  // A scripted trip to the background as a phone's system sends it: the GL context is taken while
  // away, the app returns kBackgroundFrames later, and RESUME is pressed resumeAfter frames after.
  static constexpr long kBackgroundFrames = 60;
  std::optional<long> backgroundAt;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line was good
};

ParseResult ParseOptions(const std::vector<std::string>& args);
std::string UsageText();

}  // namespace km::app
