#include "platform/render/QualityStepper.h"

#include <algorithm>
#include <optional>

#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "platform/core/Time.h"
#include "platform/render/ShaderWarmup.h"

namespace km {

const std::vector<QualityLevel>& QualityStepper::Ladder() {
  // Cheapest first where it shows least: the shadow filter, then resolution (the software
  // renderer pays per pixel), then how far shadows and the city reach, then effects.
  // From "low" down the scene goes without the edge pass: the shaders encode to sRGB
  // themselves and the picture is only stretched, which costs what it did before there was a
  // pass at all.
  static const std::vector<QualityLevel> ladder = {
      // Surface detail, clouds and stars, finer clouds (the last three) as the sky and surfaces
      // benchmark found them worth it.
      {"high", true, true, 1.0f, 1.0f, 1.0f, true, true, 4, true, 8, true, true, true},
      {"high, hard shadows", true, false, 1.0f, 1.0f, 1.0f, true, true, 0, true, 8, true, true, true},
      // Medium's map is a little coarser than its reach would keep (a texel about a third of a
      // unit): hard shadows of the same shape for about half the texels drawn and cleared.
      {"medium", true, false, 0.7f, 0.85f, 0.85f, true, true, 0, true, 4, false, true, false, 0.5f},
      {"low", true, false, 0.5f, 0.7f, 0.7f, true, false, 0, false, 1},
      {"lower, no shadows", false, false, 0.5f, 0.6f, 0.6f, true, false, 0, false, 1},
      // The floor draws the scene at 0.4 of the screen and the city to 0.4 of its distance: the
      // software renderer's cost there is pixels and triangles, and the floor must fit a frame.
      {"lowest", false, false, 0.5f, 0.4f, 0.4f, false, false, 0, false, 1},
  };
  return ladder;
}

QualityTier TierOfLevel(int level) {
  if (level <= 1) return QualityTier::High;
  return level == 2 ? QualityTier::Medium : QualityTier::Low;
}

int LevelOfTier(QualityTier tier) {
  switch (tier) {
    case QualityTier::High: return 0;
    case QualityTier::Medium: return 2;
    case QualityTier::Low: return 3;
  }
  return 0;
}

const char* TierName(QualityTier tier) {
  switch (tier) {
    case QualityTier::High: return "High";
    case QualityTier::Medium: return "Medium";
    case QualityTier::Low: return "Low";
  }
  return "High";
}

void QualityStepper::Begin(int level) {
  level_ = std::clamp(level, 0, Floor());
  settle_ = kSettleFrames;
  window_.clear();
}

bool QualityStepper::MarkedTooSlow(int level) const {
  return level >= 0 && level < static_cast<int>(tooSlow_.size()) && tooSlow_[static_cast<size_t>(level)];
}

bool QualityStepper::AddFrame(float seconds) {
  if (!(seconds >= 0)) return false;
  if (settle_ > 0) {
    --settle_;
    return false;
  }
  window_.push_back(seconds);
  if (static_cast<int>(window_.size()) < kWindowFrames) return false;
  std::vector<float> sorted = window_;
  window_.clear();
  std::sort(sorted.begin(), sorted.end());
  float median = sorted[sorted.size() / 2];
  float p90 = sorted[sorted.size() * 9 / 10];
  int next = level_;
  if (median > budget_ * kSlowMargin && level_ < Floor()) {
    tooSlow_[static_cast<size_t>(level_)] = true;
    next = level_ + 1;
  } else if (p90 < budget_ * kRoomMargin && level_ > 0 && !MarkedTooSlow(level_ - 1)) {
    next = level_ - 1;
  }
  if (next == level_) return false;
  level_ = next;
  settle_ = kSettleFrames;
  ++changes_;
  return true;
}

void QualityStepper::MarkTooSlow(int level) {
  if (level >= 0 && level < static_cast<int>(tooSlow_.size())) tooSlow_[static_cast<size_t>(level)] = true;
}

QualityCalibration::QualityCalibration(float budgetSeconds)
    : budget_(budgetSeconds), level_(QualityStepper::Floor()), chosen_(QualityStepper::Floor()) {}

bool QualityCalibration::AddFrame(float seconds) {
  if (finished_ || !(seconds >= 0)) return false;
  frames_.push_back(seconds);
  if (static_cast<int>(frames_.size()) < kFramesPerLevel) return false;
  std::vector<float> judged(frames_.end() - kJudgedFrames, frames_.end());
  frames_.clear();
  std::sort(judged.begin(), judged.end());
  const bool fits = judged[judged.size() / 2] <= budget_ * QualityStepper::kSlowMargin;
  if (fits) chosen_ = level_;
  else tooSlow_ = level_;
  if (!fits || level_ == 0) {
    finished_ = true;
    return true;
  }
  --level_;
  return false;
}

void ApplyQualityLevel(const QualityLevel& level, float baseShadowDistance) {
  Quality::Settings& q = Quality::Current();
  q.shadows = level.shadows;
  q.softShadows = level.softShadows;
  q.shadowDistance = baseShadowDistance * level.shadowDistanceScale;
  q.shadowMapScale = level.shadowMapScale > 0 ? level.shadowMapScale : level.shadowDistanceScale;
  q.renderScale = level.renderScale;
  q.drawDistanceScale = level.drawDistanceScale;
  q.effects = level.effects;
  q.edgeSmoothing = level.edgeSmoothing;
  q.multisamples = level.multisamples;
  q.softParticles = level.softParticles;
  q.anisotropy = level.anisotropy;
  q.surfaceDetail = level.surfaceDetail;
  q.skyClouds = level.skyClouds;
  q.cloudDetail = level.cloudDetail;
}

namespace AutoQuality {
namespace {
struct State {
  QualityStepper stepper;
  bool begun = false;
  int held = -1;
  float baseShadowDistance = 0;
  std::optional<QualityCalibration> calibration;  // a fresh device's first race, until it is done
  int64_t lastFrame = -2;
  int inARow = 0;  // drawn frames one after another
};
// Drawn frames in a row before a calibration starts: a run drawing only a screenshot here and
// there never calibrates.
constexpr int kFramesInARowToCalibrate = 3;
State& S() {
  static State s;
  return s;
}

// The stepper's level on the settings, and the programs of the levels left behind let go: a
// fresh device measuring the ladder would otherwise hold every level's, 20 MB on a software
// renderer. Should the level come back, its variants are built again as they are drawn.
void Apply(const State& s) {
  ApplyQualityLevel(s.stepper.Current(), s.baseShadowDistance);
  ShaderVariantCollection::LetGoOfOthers(Quality::Current());
}
}  // namespace

void BeginRace() {
  State& s = S();
  if (!s.begun) s.baseShadowDistance = Quality::Current().shadowDistance;
  s.begun = true;
  if (s.held >= 0) {
    s.stepper.Begin(s.held);
    Apply(s);
    return;
  }
  s.calibration.reset();
  s.inARow = 0;
  if (!Prefs::Has(kPrefKey)) {
    s.calibration.emplace();
    s.stepper.Begin(0);
    Apply(s);
    return;
  }
  int stored = Prefs::GetInt(kPrefKey, 0);
  if (stored < 0 || stored > QualityStepper::Floor()) {
    LogWarning(Str("quality: the stored level ", stored, " is not one of ours; starting from the top"));
    stored = 0;
  }
  s.stepper.Begin(stored);
  Apply(s);
}

// Feeds a calibration under way; true while it still decides the level.
bool Calibrate(State& s, float seconds) {
  if (!s.calibration) return false;
  const int64_t frame = Time::Frame();
  s.inARow = frame == s.lastFrame + 1 ? s.inARow + 1 : 1;
  s.lastFrame = frame;
  if (s.inARow < kFramesInARowToCalibrate) return true;
  QualityCalibration& c = *s.calibration;
  // The first frame of the run is drawn at the top level: it says nothing about the floor.
  const bool starting = s.inARow == kFramesInARowToCalibrate;
  if (!starting && c.AddFrame(seconds)) {
    for (int level = 0; level <= c.TooSlow(); ++level) s.stepper.MarkTooSlow(level);
    s.stepper.Begin(c.Chosen());
    Apply(s);
    Prefs::SetInt(kPrefKey, c.Chosen());
    Log(Str("quality: measured this device, starting at \"", s.stepper.Current().name, "\" (level ", c.Chosen(), ")"));
    s.calibration.reset();
    return true;
  }
  if (s.stepper.Level() != c.Level()) {
    s.stepper.Begin(c.Level());
    Apply(s);
  }
  return true;
}

void AddFrame(float seconds) {
  State& s = S();
  if (!s.begun || s.held >= 0) return;
  if (Calibrate(s, seconds)) return;
  if (!s.stepper.AddFrame(seconds)) return;
  Apply(s);
  Prefs::SetInt(kPrefKey, s.stepper.Level());
  Log(Str("quality: \"", s.stepper.Current().name, "\" (level ", s.stepper.Level(), ")"));
}

void Hold(int level) {
  State& s = S();
  // A level the player picked is a choice made for this device: nothing is left to measure.
  s.calibration.reset();
  s.held = level < 0 ? -1 : std::min(level, QualityStepper::Floor());
  if (s.held < 0 || !s.begun) return;
  s.stepper.Begin(s.held);
  Apply(s);
}

int Held() { return S().held; }

bool Calibrating() { return S().calibration.has_value(); }

int LevelNamed(const std::string& name) {
  const auto& ladder = QualityStepper::Ladder();
  for (size_t i = 0; i < ladder.size(); ++i)
    if (name == ladder[i].name) return static_cast<int>(i);
  return -1;
}

void ResetForTests() {
  State fresh;
  S() = fresh;
}

int Level() { return S().stepper.Level(); }
const QualityLevel& Current() { return S().stepper.Current(); }
}  // namespace AutoQuality

}  // namespace km
