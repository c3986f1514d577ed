#pragma once
// What each group of draws costs, for finding where a frame goes on a renderer that pays per
// pixel. Between two marks the renderer is made to finish, so the time between is the group's
// own; where the context can count them, the pixels that passed the depth test (what a software
// renderer shades) are counted too. Slows every frame it is on: a profiling aid, never on in play.
#include <chrono>
#include <map>
#include <string>

namespace km {

struct RenderStats;

struct DrawCost {
  double ms = 0;
  long draws = 0;
  long triangles = 0;
  long pixels = 0;  // -1 when the context cannot count them
};

class DrawProfile {
 public:
  // Starts a group at this point of the frame (finishing what is queued first).
  DrawProfile(bool on, std::map<std::string, DrawCost>& totals, const RenderStats& stats);
  ~DrawProfile();
  DrawProfile(const DrawProfile&) = delete;
  DrawProfile& operator=(const DrawProfile&) = delete;
  // Charges everything since the last mark to `name` and starts the next group.
  void Mark(const std::string& name);

 private:
  void Start();
  bool on_;
  std::map<std::string, DrawCost>& totals_;
  const RenderStats& stats_;
  std::chrono::steady_clock::time_point start_;
  long draws_ = 0, triangles_ = 0;
  [[maybe_unused]] unsigned query_ = 0;  // no sample counting in an ES 3.0 build
};

}  // namespace km
