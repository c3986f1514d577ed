#pragma once
// What rides along with the frame loop without being part of the game: the scripted host events
// of the tests, the screenshots asked for on the command line, the headless demo's tour and the
// material profile. The loop calls each driver at fixed points of a frame, in the order they were
// added; a frame on a phone or in a browser runs the same loop with no drivers at all.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Host.h"
#include "app/MenuTour.h"
#include "app/Options.h"

namespace km {
class World;
}

namespace km::app {

// What a driver may touch: the run's world and host, and the count of pictures saved.
struct RunContext {
  World& world;
  Host& host;
  int shotsWritten = 0;
  // Saves the frame just drawn (before it is shown) and counts it.
  bool SaveShot(const std::string& file);
};

class FrameDriver {
 public:
  virtual ~FrameDriver() = default;
  // Before the host polls the frame's events, and right after.
  virtual void BeforePoll(RunContext&, long /*frame*/) {}
  virtual void AfterPoll(RunContext&, long /*frame*/) {}
  // Whether every frame the host can draw must be drawn, as it is not known before a frame runs
  // whether this driver wants a picture of it.
  virtual bool DrawsEveryFrame(const RunContext&) const { return false; }
  // After the frame's game work: true when this frame must be drawn for the driver.
  virtual bool AfterFrame(RunContext&, long /*frame*/) { return false; }
  // The frame is drawn and not yet shown.
  virtual void OnDrawn(RunContext&, long /*frame*/) {}
  // Adds what the driver measured to the report, once the run is over.
  virtual void AddToReport(RunContext&, long /*framesDrawn*/, nlohmann::json&) {}
  // Not 0 when what the driver was to do could not be done: the run's exit status says so.
  virtual int ExitStatus() const { return 0; }
};

// The drivers the options ask for, in the order the loop calls them.
std::vector<std::unique_ptr<FrameDriver>> DriversFor(const Options& o);

}  // namespace km::app
