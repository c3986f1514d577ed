#pragma once
// The engine-sound synthesiser: a set of looped engine recordings (layers), each made at one
// engine speed under throttle or coasting, blended and re-pitched to the engine speed it is
// told, plus a rev-limiter layer and a road-noise layer.
//
// Inputs, set by whoever drives it (every frame, before LateTick):
//   engineRpm        engine speed, 0 .. RpmLimit()
//   throttle         the throttle is pressed
//   engineLoad       0 (coasting) .. 1 (full load); ignored while simulatePedal is on
//   masterVolume     0 .. 1
//   vehicleSpeed, vehicleMaxSpeed   road speed and top speed, units/s (road noise)
//   role             Player (heard in 2D, up close) or Opponent (a 3D source in the world)
//
// Per frame (LateTick), for the layers of each kind (under load / coasting) sorted by their
// recorded speed: the two layers around engineRpm share the sound with a constant-power
// crossfade, each played at pitch engineRpm / recorded rpm; load sets the balance of the two
// kinds (constant power again). With the throttle held at or above limiterThreshold × the rpm
// limit the limiter layer takes over from the load layers, and lets go when either drops.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Behaviour.h"

namespace km {

struct EngineLayer {
  std::shared_ptr<AudioClip> clip;
  float recordedRpm = 1000;  ///< engine speed the loop was recorded at (rpm)
  bool underLoad = true;     ///< recorded on the throttle (true) or coasting (false)
};

class EngineSoundSynth : public Behaviour {
 public:
  enum class Role { Player, Opponent };

  // --- settings (a template's recordings and curves) --------------------------------------
  float rpmLimit = 9000;                 ///< rpm the limiter holds the engine at (read it with RpmLimit)
  std::vector<EngineLayer> layers;       ///< the engine recordings
  std::shared_ptr<AudioClip> limiterClip;  ///< the engine bouncing on its limiter, looped
  std::shared_ptr<AudioClip> roadClip;   ///< tyre and wind noise, looped
  float limiterThreshold = 0.985f;       ///< fraction of rpmLimit from which the limiter may engage
  float limiterAttack = 25;              ///< per second: how fast the limiter layer takes over
  float limiterRelease = 10;             ///< per second: how fast it lets go
  float pedalSmooth = 6;                 ///< per second: simulated load following the throttle
  float coastingLoad = 0.1f;             ///< simulated load with the throttle released, 0..1
  float engineVolume = 1;                ///< the engine layers' level, 0..1
  float roadVolume = 0.3f;               ///< the road layer's level at top speed, 0..1
  float minDistance = 3, maxDistance = 150;  ///< 3D range as an opponent (units)

  // --- inputs ---------------------------------------------------------------------------
  float engineRpm = 0;
  bool throttle = false;
  float engineLoad = 0;
  float masterVolume = 1;
  float vehicleSpeed = 0;
  float vehicleMaxSpeed = 1;
  bool simulatePedal = true;  ///< on: the load follows the throttle here; off: engineLoad is used
  Role role = Role::Opponent;

  float RpmLimit() const { return rpmLimit; }
  // The copy of a template: every setting, none of the running state.
  void CopySettingsFrom(const EngineSoundSynth& other);

  // What the synthesiser plays, as of the last LateTick (tests, tools).
  float LayerGain(size_t i) const { return i < gains_.size() ? gains_[i] : 0.0f; }
  float LayerPitch(size_t i) const { return i < pitches_.size() ? pitches_[i] : 0.0f; }
  float LimiterGain() const { return limiterGain_; }
  float RoadGain() const { return roadGain_; }
  float EffectiveLoad() const { return load_; }
  const std::vector<Ref<AudioSource>>& Voices() const { return voices_; }

  void OnStart() override;
  void OnEnable() override;   // its voices play again
  void OnDisable() override;  // its voices fall silent with it
  void OnDestroy() override;  // and go with it
  void LateTick() override;

 private:
  AudioSource* AddVoice(const std::shared_ptr<AudioClip>& clip);
  void Mix(float dt);
  void Apply();

  std::vector<Ref<AudioSource>> voices_;  // one per layer, then limiter, then road
  Ref<AudioSource> limiterVoice_, roadVoice_;
  std::vector<float> gains_, pitches_;
  float limiterMix_ = 0, limiterGain_ = 0, roadGain_ = 0, load_ = 0;
};

}  // namespace km
