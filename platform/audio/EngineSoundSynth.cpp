/*
 * Turns engine speed, throttle and road speed into volumes and pitches for a group of looping
 * AudioSource voices on its own node. OnStart creates the voices in a fixed order, and Apply
 * depends on it to pair voices_ with gains_ and pitches_ by index. Each LateTick runs Mix, which
 * only computes numbers from the inputs, and then Apply, which writes them to the voices that
 * still exist.
 */
#include "platform/audio/EngineSoundSynth.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"

namespace km {

// Copied field by field, so a new setting has to be added here too. It must run before OnStart,
// which hands the clips to the voices.
void EngineSoundSynth::CopySettingsFrom(const EngineSoundSynth& o) {
  rpmLimit = o.rpmLimit;
  layers = o.layers;
  limiterClip = o.limiterClip;
  roadClip = o.roadClip;
  limiterThreshold = o.limiterThreshold;
  limiterAttack = o.limiterAttack;
  limiterRelease = o.limiterRelease;
  pedalSmooth = o.pedalSmooth;
  coastingLoad = o.coastingLoad;
  engineVolume = o.engineVolume;
  roadVolume = o.roadVolume;
  minDistance = o.minDistance;
  maxDistance = o.maxDistance;
  simulatePedal = o.simulatePedal;
  role = o.role;
}

AudioSource* EngineSoundSynth::AddVoice(const std::shared_ptr<AudioClip>& clip) {
  auto* s = GetNode().Add<AudioSource>();
  s->clip = clip;
  s->loop = true;
  // Silent until the first Apply sets a level, because Play below starts the loop at once.
  s->volume = 0;
  if (clip) s->Play();
  // Added even when there is no clip, so that voice i stays layer i.
  voices_.emplace_back(s);
  return s;
}

void EngineSoundSynth::OnStart() {
  for (const EngineLayer& layer : layers) AddVoice(layer.clip);
  limiterVoice_ = AddVoice(limiterClip);
  roadVoice_ = AddVoice(roadClip);
  // Mix indexes these two by the current size of layers, so the number of layers must not grow
  // after this point.
  gains_.assign(layers.size(), 0.0f);
  pitches_.assign(layers.size(), 1.0f);
  load_ = simulatePedal ? coastingLoad : Clamp01(engineLoad);
}

void EngineSoundSynth::OnEnable() {
  for (auto& ref : voices_)
    if (AudioSource* v = ref.Get()) {
      v->SetEnabled(true);
      // Disabling a source stops it, and these voices do not set playOnStart, so they have to be
      // started again here.
      if (v->clip && !v->IsPlaying()) v->Play();
    }
}

void EngineSoundSynth::OnDisable() {
  for (auto& ref : voices_)
    if (AudioSource* v = ref.Get()) v->SetEnabled(false);
}

void EngineSoundSynth::OnDestroy() {
  for (auto& ref : voices_)
    if (AudioSource* v = ref.Get()) GetWorld().Destroy(v);
}

void EngineSoundSynth::Mix(float dt) {
  float rpm = Clamp(engineRpm, 0, std::max(rpmLimit, 1.0f));
  // Clamping the step keeps a long frame from overshooting. At dt 1/60 and pedalSmooth 6 the step
  // is 0.1: a load of 0.1 with the throttle pressed becomes 0.1 + 0.1 × 0.9 = 0.19.
  if (simulatePedal) load_ += Clamp01(dt * pedalSmooth) * ((throttle ? 1.0f : coastingLoad) - load_);
  else load_ = Clamp01(engineLoad);

  // With the defaults this engages from 0.985 × 9000 = 8865 rpm. Without a limiter clip it stays
  // off, otherwise the load layers would fade out with nothing to replace them.
  bool onLimiter = throttle && rpm >= limiterThreshold * rpmLimit && limiterClip;
  float rate = onLimiter ? limiterAttack : limiterRelease;
  limiterMix_ += Clamp01(dt * rate) * ((onLimiter ? 1.0f : 0.0f) - limiterMix_);

  std::fill(gains_.begin(), gains_.end(), 0.0f);
  for (bool underLoad : {true, false}) {
    std::vector<size_t> kind;
    for (size_t i = 0; i < layers.size(); ++i)
      if (layers[i].underLoad == underLoad && layers[i].clip) kind.push_back(i);
    if (kind.empty()) continue;
    std::sort(kind.begin(), kind.end(), [&](size_t a, size_t b) { return layers[a].recordedRpm < layers[b].recordedRpm; });
    // Without coasting recordings the load layers carry the sound alone, and the other way round.
    bool otherKindExists = std::any_of(layers.begin(), layers.end(), [&](auto& l) { return l.underLoad != underLoad && l.clip; });
    // Square roots keep the summed power of the two kinds constant: load 0.64 gives 0.8 and 0.6,
    // whose squares add up to 1.
    float share = !otherKindExists ? 1.0f : std::sqrt(underLoad ? load_ : 1 - load_);
    if (underLoad) share *= 1 - limiterMix_;
    size_t upper = std::find_if(kind.begin(), kind.end(), [&](size_t i) { return layers[i].recordedRpm > rpm; }) - kind.begin();
    // Below the lowest or above the highest recording there is no pair to blend, so the nearest
    // layer plays alone.
    if (upper == 0) gains_[kind.front()] = share;
    else if (upper == kind.size()) gains_[kind.back()] = share;
    else {
      const EngineLayer& lo = layers[kind[upper - 1]];
      const EngineLayer& hi = layers[kind[upper]];
      // At 4000 rpm between loops of 3000 and 5000, t is 0.5 and both layers get about 0.707 of
      // the share.
      float t = (rpm - lo.recordedRpm) / std::max(hi.recordedRpm - lo.recordedRpm, 1.0f);
      gains_[kind[upper - 1]] = share * std::cos(t * kPi * 0.5f);
      gains_[kind[upper]] = share * std::sin(t * kPi * 0.5f);
    }
  }
  for (size_t i = 0; i < layers.size(); ++i)
    pitches_[i] = Clamp(rpm / std::max(layers[i].recordedRpm, 1.0f), 0.25f, 4.0f);
  limiterGain_ = limiterMix_;
  float s = Clamp01(std::fabs(vehicleSpeed) / std::max(vehicleMaxSpeed, 1.0f));
  // Squared, so half the top speed gives a quarter of the level: 0.3 × 0.25 = 0.075.
  roadGain_ = roadVolume * s * s;
}

void EngineSoundSynth::Apply() {
  float master = Clamp01(masterVolume);
  float spatial = role == Role::Player ? 0.0f : 1.0f;
  for (size_t i = 0; i < voices_.size(); ++i) {
    AudioSource* v = voices_[i].Get();
    if (!v) continue;
    v->spatialBlend = spatial;
    v->minDistance = minDistance;
    v->maxDistance = maxDistance;
    // The limiter and road voices lie past the layers in voices_ and get their levels below.
    if (i < layers.size()) {
      v->volume = gains_[i] * engineVolume * master;
      v->pitch = pitches_[i];
    }
  }
  if (AudioSource* l = limiterVoice_.Get()) {
    l->volume = limiterGain_ * engineVolume * master;
    l->pitch = Clamp(engineRpm / std::max(rpmLimit, 1.0f), 0.5f, 1.0f);
  }
  if (AudioSource* r = roadVoice_.Get()) {
    r->volume = roadGain_ * master;
    r->pitch = 0.8f + 0.4f * Clamp01(std::fabs(vehicleSpeed) / std::max(vehicleMaxSpeed, 1.0f));
  }
}

void EngineSoundSynth::LateTick() {
  Mix(Time::Delta());
  Apply();
}

}  // namespace km
