/*
 * Pushes the stored settings into the mixer, the quality stepper and the touch controls. The
 * functions read GameSettings themselves, so a new value has to be stored before the matching one
 * is called.
 */
#include "frontend/SettingsApply.h"

#include <cmath>

#include "bikes/MobileControls.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/render/QualityStepper.h"

namespace SettingsApply {

void Audio() {
  // Volumes are stored as percentages and the bus takes a fraction: 70 becomes 0.7.
  km::AudioMixer::SetBusVolume(km::AudioBus::Music, GameSettings::MusicVolume() / 100.0f);
  km::AudioMixer::SetBusVolume(km::AudioBus::Effects, GameSettings::EffectsVolume() / 100.0f);
}

int QualityLevelFor(QualitySetting q) {
  if (q == QualitySetting::Auto) return -1;
  const char* rung = q == QualitySetting::High ? "high" : q == QualitySetting::Medium ? "medium" : "low";
  int level = km::AutoQuality::LevelNamed(rung);
  if (level >= 0) return level;
  // A ladder without that rung: the same share of the way down it.
  float share = q == QualitySetting::High ? 0.0f : q == QualitySetting::Medium ? 0.4f : 0.6f;
  // With a Floor() of 5, High gives level 0, Medium 0.4 × 5 = 2 and Low 3.
  level = static_cast<int>(std::lround(share * km::QualityStepper::Floor()));
  km::LogWarning(km::Str("settings: the picture has no level \"", rung, "\"; using level ", level));
  return level;
}

void Picture() { km::AutoQuality::Hold(QualityLevelFor(GameSettings::Quality())); }

void Controls(km::World& world) {
  bool right = GameSettings::Steering() == SteeringSide::Right;
  for (MobileControls* c : world.FindAll<MobileControls>(true)) c->SetSteeringOnRight(right);
}

void All(km::World& world) {
  Audio();
  Picture();
  Controls(world);
}

void Bootstrap() {
  km::World* world = km::World::Current();
  Audio();
  Picture();
  // Sound and picture need no world, so they are applied before this check.
  if (!world) return;
  Controls(*world);
  world->AddSceneLoadedHandler([world](const std::string&) { Controls(*world); });
}

}  // namespace SettingsApply
