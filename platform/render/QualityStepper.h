#pragma once
// Automatic quality: the game watches its own frame time and steps the picture down until a
// frame fits the frame budget (60 per second) or the lowest level is reached, and back up when
// there is room. The decisions are made over windows of frames, not single frames, so that one
// hitch (a scene load, a shader compiled late) changes nothing.
//
//   window median > budget × kSlowMargin   → one level down (unless at the floor); the level
//                                            left is marked too slow for this device
//   window 90th percentile < budget × kRoomMargin
//                                          → one level up, but never into a level marked too slow
//   after a change                         → the next kSettleFrames frames are not judged
//
// Marking is what keeps it from oscillating: every step down marks a level, every step up goes
// into an unmarked one, so a run makes at most two changes per level. The chosen level is kept
// per device (the preference store) and is where the next race starts.
#include <string>
#include <vector>

namespace km {

// One rung of the ladder, best first. Every field only ever gets cheaper down the ladder.
struct QualityLevel {
  const char* name;
  bool shadows;
  bool softShadows;           // four filtered taps instead of one
  float shadowDistanceScale;  // × the device's shadow distance
  float renderScale;          // the 3D scene's resolution, × the screen's (the UI stays sharp)
  float drawDistanceScale;    // × each camera's far plane and the city's level-of-detail distances
  bool effects;               // tyre smoke, skid trails and other particles
  bool edgeSmoothing;         // offscreen scene, smoothed edges, sRGB encoded once (else per fragment)
  int multisamples;           // where the context offers them
  bool softParticles;         // particles fade where they meet the world
  int anisotropy;             // texture filtering at grazing angles (1: off)
  bool surfaceDetail = false; // road, pavements and facades varied by world position (a lookup a pixel)
  bool skyClouds = false;     // clouds and stars: a noise lookup or a hash at every sky pixel
  bool cloudDetail = false;   // a second noise lookup at every sky pixel
  // × the shadow map's texels along a side; 0: as the shadow distance (the same sharpness).
  float shadowMapScale = 0;
};

// The three levels a player chooses between (and Auto, which is the stepper's own choice): each
// stands for the first rung of the ladder it covers.
enum class QualityTier { Low, Medium, High };
QualityTier TierOfLevel(int level);
int LevelOfTier(QualityTier tier);
const char* TierName(QualityTier tier);  // "Low", "Medium", "High"

class QualityStepper {
 public:
  static constexpr float kSlowMargin = 1.08f;
  static constexpr float kRoomMargin = 0.70f;
  static constexpr int kWindowFrames = 45;
  static constexpr int kSettleFrames = 15;

  static const std::vector<QualityLevel>& Ladder();
  static int Floor() { return static_cast<int>(Ladder().size()) - 1; }

  explicit QualityStepper(float budgetSeconds = 1.0f / 60.0f) : budget_(budgetSeconds) {}
  // A race begins at `level` (the stored one); what was marked too slow is kept across races.
  void Begin(int level);
  // One frame's working time (seconds, without pacing). True when the level changed.
  bool AddFrame(float seconds);
  int Level() const { return level_; }
  const QualityLevel& Current() const { return Ladder()[static_cast<size_t>(level_)]; }
  bool MarkedTooSlow(int level) const;
  void MarkTooSlow(int level);
  int Changes() const { return changes_; }

 private:
  float budget_;
  int level_ = 0;
  int settle_ = kSettleFrames;
  int changes_ = 0;
  std::vector<float> window_;
  std::vector<bool> tooSlow_ = std::vector<bool>(Ladder().size(), false);
};

// A device without a level of its own yet: its first race measures the ladder before the racing
// starts, from the cheapest rung up, a few drawn frames at each, and stops at the first rung
// that does not fit the budget. The race then starts from the best rung that fitted, instead of
// from the top and a long way down in frames a player sees.
class QualityCalibration {
 public:
  static constexpr int kFramesPerLevel = 5;
  // The first frames after a change still show the level before it (a frame's drawing finishes
  // under the next one's game work): only the last ones are judged.
  static constexpr int kJudgedFrames = 3;

  explicit QualityCalibration(float budgetSeconds = 1.0f / 60.0f);
  // One drawn frame's working time at Level(). True when the calibration has just finished.
  bool AddFrame(float seconds);
  bool Finished() const { return finished_; }
  int Level() const { return level_; }     // the rung the next frame is drawn at
  int Chosen() const { return chosen_; }   // once finished: where the race starts
  int TooSlow() const { return tooSlow_; } // the first rung found too slow, or -1

 private:
  float budget_;
  int level_;
  int chosen_;
  int tooSlow_ = -1;
  bool finished_ = false;
  std::vector<float> frames_;
};

// Applies a level to the quality settings the renderer reads. `baseShadowDistance` is the
// device's own (set at start-up); levels scale it.
void ApplyQualityLevel(const QualityLevel& level, float baseShadowDistance);

// The stepper the hosts drive: started at the stored level when a race opens, fed each frame,
// its level written back to the preference store when it changes. A device with no stored level
// calibrates first (QualityCalibration), once frames are drawn one after another; a run that
// draws only a few frames (screenshots) keeps the top level.
namespace AutoQuality {
void BeginRace();
void AddFrame(float seconds);
// Holds the quality at `level` (clamped to the ladder) from now on, at once when a race is on;
// -1 goes back to adapting, from wherever the level is now.
void Hold(int level);
int Held();  // -1 while adapting
// The rung with this name ("high", "medium", "low"...), or -1.
int LevelNamed(const std::string& name);
void ResetForTests();
bool Calibrating();
int Level();
const QualityLevel& Current();
// The preference key of the stored level.
inline constexpr const char* kPrefKey = "quality.autoLevel";
}  // namespace AutoQuality

}  // namespace km
