/*
 * Turns the command line's arguments into an Options value, or into one error message that quotes
 * the flag or value at fault. ParseOptions walks the arguments once from left to right; a flag
 * that takes a value also consumes the argument after it, and small strict parsers check the
 * number before it is stored. Parsing ends at the first error, with the options read up to then
 * still in the result, so a caller must look at the error before using them. Nothing is printed or
 * started here.
 */
#include "app/Options.h"

#include <charconv>
#include <cmath>

#include "platform/render/Sky.h"
#include "race/RaceDifficulty.h"

namespace km::app {

namespace {
// The whole text must be a number: for "1.5s" strtod stops at the "s", so the end pointer falls
// short and the parse fails. "inf", "nan" and an overflow such as "1e999" are turned down by
// isfinite. `out` is written even on some failures, so only a true result makes it usable.
bool ParseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(out);
}

// Stricter than strtod: from_chars takes no leading space and no plus sign, and a minus only when
// T is signed. A value too large for T comes back as an error instead of wrapping. "12x" fails
// because `ptr` stops before the end, though `out` already holds 12.
template <class T>
bool ParseInteger(const std::string& text, T& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// For "1280x720" the split is at index 4, giving 1280 and 720. In "1280x720x2" the second part is
// "720x2", which ParseInteger refuses. The npos test must come first, since x + 1 would otherwise
// wrap round to 0.
bool ParseSize(const std::string& text, int& w, int& h) {
  size_t x = text.find('x');
  return x != std::string::npos && ParseInteger(text.substr(0, x), w) && ParseInteger(text.substr(x + 1), h) &&
         w > 0 && h > 0 && w <= 16384 && h <= 16384;
}
}  // namespace

// Kept by hand apart from ParseOptions: a new flag or a changed default has to be written here as
// well.
std::string UsageText() {
  return "usage: kotamoto [flags]\n"
         "  --headless             run without a window (fixed frame duration)\n"
         "  --scene NAME           first scene (default: the first scene of the build)\n"
         "  --autopilot            the player's bike is driven by the computer\n"
         "  --race-to-end          a headless race runs until every rider has finished\n"
         "  --laps N               race N laps instead of the track's own\n"
         "  --sky NAME             race under one sky: ClearDay, Sunset, Overcast, Dusk or Night\n"
         "  --difficulty NAME      race the computer riders at Easy, Normal or Hard (the stored\n"
         "                         setting is left as it is)\n"
         "  --focus-loss-at FRAME  the window loses focus at that frame (a race pauses)\n"
         "  --background-at FRAME  the app goes to the background at that frame as on a phone (the GL\n"
         "                         context is taken meanwhile) and returns 60 frames later\n"
         "  --resume-after N       N frames after that focus loss, RESUME is pressed\n"
         "  --seconds S            stop after S simulated seconds\n"
         "  --frames N             stop after N frames\n"
         "  --dt SECONDS           frame duration of the headless host (default 1/60)\n"
         "  --screenshot FILE@N    write a PNG of frame N (repeatable)\n"
         "  --size WxH             screen size (default 1280x720)\n"
         "  --data-dir DIR         where preferences, the local database and analytics live\n"
         "  --seed N               seed of the shared random generator\n"
         "  --report FILE          write a JSON report of the run (with frame times and the quality)\n"
         "  --draw-every-frame     the headless host draws every frame offscreen\n"
         "  --profile-materials    time each material's drawing (slow); the report lists them\n"
         "  --gl core|es           draw through OpenGL 3.3 core (the default) or OpenGL ES 3.0,\n"
         "                         as a phone does (the environment's KM_GL says the same)\n"
         "  --quality N|auto       hold the picture quality at level N (0 best) instead of adapting\n"
         "  --open-settings        open the settings panel over the first scene, focused for keys\n"
         "  --help                 this text\n";
}

// Flags may come in any order, and a repeated one replaces the earlier value, except --screenshot,
// which adds to a list. --help only sets a flag, so a mistake later on the line is still reported.
ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  Options& o = r.options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Advances the loop's own index, so the value is not read again as a flag. The next argument
    // is taken whatever it looks like, which lets "--frames -5" reach the range check. `flag`
    // still refers to the flag's own element afterwards.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        r.error = flag + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (flag == "--headless") o.headless = true;
    else if (flag == "--autopilot") o.autopilot = true;
    else if (flag == "--race-to-end") o.raceToEnd = true;
    else if (flag == "--draw-every-frame") o.drawEveryFrame = true;
    else if (flag == "--profile-materials") o.profileMaterials = true;
    else if (flag == "--help" || flag == "-h") o.help = true;
    else if (flag == "--scene") {
      if (!value(o.scene)) return r;
      // The comma expression stores the message, then returns `r`.
      if (o.scene.empty()) return r.error = "--scene needs a scene name", r;
    } else if (flag == "--seconds") {
      double s;
      if (!value(v)) return r;
      if (!ParseDouble(v, s) || s <= 0) return r.error = "--seconds needs a positive number, got \"" + v + "\"", r;
      o.seconds = s;
    } else if (flag == "--laps") {
      long n = 0;
      if (!value(v)) return r;
      if (!ParseInteger(v, n) || n <= 0 || n > 99) return r.error = "--laps needs a whole number from 1 to 99, got \"" + v + "\"", r;
      o.laps = static_cast<int>(n);
    } else if (flag == "--sky") {
      if (!value(v)) return r;
      // Only proves that the name is known; the options keep the name itself.
      SkyPreset preset;
      if (!Sky::PresetByName(v, preset))
        return r.error = "--sky needs one of ClearDay, Sunset, Overcast, Dusk, Night, got \"" + v + "\"", r;
      o.sky = v;
    } else if (flag == "--difficulty") {
      if (!value(v)) return r;
      if (!RaceDifficulty::FromName(v)) return r.error = "--difficulty needs Easy, Normal or Hard, got \"" + v + "\"", r;
      o.difficulty = v;
    } else if (flag == "--focus-loss-at" || flag == "--resume-after" || flag == "--background-at") {
      long n = 0;
      if (!value(v)) return r;
      if (!ParseInteger(v, n) || n < 0) return r.error = flag + " needs a whole number of frames from 0, got \"" + v + "\"", r;
      (flag == "--focus-loss-at" ? o.focusLossAt : flag == "--resume-after" ? o.resumeAfter : o.backgroundAt) = n;
    } else if (flag == "--frames") {
      long n;
      if (!value(v)) return r;
      // `n` has no initial value, so the parse must stand before the comparison.
      if (!ParseInteger(v, n) || n <= 0) return r.error = "--frames needs a positive whole number, got \"" + v + "\"", r;
      o.frames = n;
    } else if (flag == "--dt") {
      double d;
      if (!value(v)) return r;
      if (!ParseDouble(v, d) || d <= 0 || d > 1) return r.error = "--dt needs seconds between 0 and 1, got \"" + v + "\"", r;
      o.dt = d;
      // Tells a frame duration asked for from the default one, even when both are equal.
      o.dtGiven = true;
    } else if (flag == "--screenshot") {
      if (!value(v)) return r;
      size_t at = v.rfind('@');
      long frame;
      if (at == std::string::npos || at == 0 || !ParseInteger(v.substr(at + 1), frame) || frame < 0)
        return r.error = "--screenshot needs FILE@FRAME (for example shot.png@120), got \"" + v + "\"", r;
      o.screenshots.push_back({v.substr(0, at), frame});
    } else if (flag == "--size") {
      if (!value(v)) return r;
      if (!ParseSize(v, o.width, o.height)) return r.error = "--size needs WIDTHxHEIGHT, got \"" + v + "\"", r;
    } else if (flag == "--data-dir") {
      if (!value(o.dataDir)) return r;
      if (o.dataDir.empty()) return r.error = "--data-dir needs a directory", r;
    } else if (flag == "--seed") {
      // Being unsigned, it takes the full 64-bit range and refuses "-1".
      uint64_t s;
      if (!value(v)) return r;
      if (!ParseInteger(v, s)) return r.error = "--seed needs a whole number, got \"" + v + "\"", r;
      o.seed = s;
    } else if (flag == "--gl") {
      if (!value(v)) return r;
      gl::Api api;
      if (!gl::ParseApi(v, api)) return r.error = "--gl needs \"core\" or \"es\", got \"" + v + "\"", r;
      o.glApi = api;
    } else if (flag == "--quality") {
      std::string v;
      if (!value(v)) return r;
      long n = 0;
      // -1 stands for adapting, which leaves 0 to 9 for a held level.
      if (v == "auto") o.qualityLevel = -1;
      else if (ParseInteger(v, n) && n >= 0 && n <= 9) o.qualityLevel = static_cast<int>(n);
      else return r.error = "--quality needs a level from 0 or \"auto\", got \"" + v + "\"", r;
    } else if (flag == "--open-settings") {
      o.openSettings = true;
    } else if (flag == "--report") {
      if (!value(o.report)) return r;
      if (o.report.empty()) return r.error = "--report needs a file name", r;
    } else {
      r.error = "unknown flag \"" + flag + "\"";
      return r;
    }
  }
  return r;
}

}  // namespace km::app
