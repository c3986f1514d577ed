// Engine recordings made in code: a train of exhaust pulses, one per firing, each a short ring
// of the pipe over a low thump, with noise that puffs out after every firing. Lengths are whole
// engine cycles so every loop closes without a seam.
#include <algorithm>
#include <cmath>
#include <random>

#include "content/audio/GeneratedSounds.h"
#include "platform/core/Math.h"

namespace km::content {

namespace {
constexpr int kRate = 44100;

void Normalise(std::vector<float>& s, float peak) {
  float m = 0;
  for (float v : s) m = std::max(m, std::fabs(v));
  if (m > 1e-6f)
    for (float& v : s) v *= peak / m;
}

// One-pole low pass run twice round the loop, so the filter's state at the end meets its start.
void LowPassLoop(std::vector<float>& s, float cutoffHz, int rate) {
  float a = 1 - std::exp(-2 * kPi * cutoffHz / rate);
  float y = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (float& v : s) {
      y += a * (v - y);
      if (pass == 1) v = y;
    }
}

void RemoveDc(std::vector<float>& s) {
  double mean = 0;
  for (float v : s) mean += v;
  mean /= std::max<size_t>(1, s.size());
  for (float& v : s) v -= static_cast<float>(mean);
}
}  // namespace

float RecordedRpm(float rpm) {
  int cycle = std::max(8, static_cast<int>(std::lround(kRate * 120.0 / std::max(rpm, 300.0f))));
  return kRate * 120.0f / cycle;
}

std::shared_ptr<AudioClip> MakeEngineRecording(const EngineVoice& voice, float rpm, bool underLoad, bool limiter,
                                               float* recordedRpm) {
  rpm = std::max(rpm, 300.0f);
  const int cycle = std::max(8, static_cast<int>(std::lround(kRate * 120.0 / rpm)));  // two crank turns
  const float exactRpm = kRate * 120.0f / cycle;
  if (recordedRpm) *recordedRpm = exactRpm;
  const int cycles = std::max(4, static_cast<int>(std::lround(0.6 * kRate / cycle)));
  const int length = cycle * cycles;
  std::vector<float> s(static_cast<size_t>(length), 0.0f);
  std::mt19937 rng(voice.seed * 7919u + static_cast<unsigned>(rpm) + (underLoad ? 0u : 31u) + (limiter ? 77u : 0u));
  std::uniform_real_distribution<float> uni(-1, 1);

  // On the limiter the ignition cuts out for part of each bounce; there are whole bounces per loop.
  const int bounces = std::max(1, static_cast<int>(std::lround(length / double(kRate) * 12)));
  const float bounceLen = float(length) / bounces;

  const float level = underLoad ? 1.0f : 0.45f;
  const float decay = voice.resonanceDecay * (underLoad ? 1.0f : 0.7f);
  // Long enough for the slower thump to die away (e^-7), so no pulse ends in a step.
  const int pulseLen = std::min(length, static_cast<int>(kRate * decay * 2.5f * 7));
  // Every firing has the same shape, only its strength differs.
  std::vector<float> pulse(static_cast<size_t>(pulseLen)), puff(static_cast<size_t>(pulseLen));
  for (int t = 0; t < pulseLen; ++t) {
    float sec = float(t) / kRate;
    float ring = std::exp(-sec / decay) * std::sin(2 * kPi * voice.resonanceHz * sec);
    float thump = std::exp(-sec / (decay * 2.5f)) * std::sin(2 * kPi * voice.thumpHz * sec);
    pulse[static_cast<size_t>(t)] = 0.6f * ring + 0.8f * thump;
    puff[static_cast<size_t>(t)] = std::exp(-sec / (decay * 1.5f));
  }
  std::vector<float> hissEnv(s.size(), 0.0f);
  for (int c = 0; c < cycles; ++c)
    for (int f = 0; f < std::clamp(voice.cylinders, 1, 4); ++f) {
      int at = c * cycle + static_cast<int>(voice.firingOffsets[f] * cycle);
      if (limiter && std::fmod(float(at), bounceLen) > 0.6f * bounceLen) continue;
      float amp = level * (1 + voice.roughness * uni(rng));
      if (!underLoad && uni(rng) > 0.93f) amp *= 2.2f;  // an unburnt puff popping in the pipe
      for (int t = 0; t < pulseLen; ++t) {
        size_t i = static_cast<size_t>((at + t) % length);
        s[i] += amp * pulse[static_cast<size_t>(t)];
        hissEnv[i] += amp * puff[static_cast<size_t>(t)];
      }
    }
  for (size_t i = 0; i < s.size(); ++i) s[i] += voice.hiss * hissEnv[i] * uni(rng);
  LowPassLoop(s, 600 + 5400 * voice.brightness * (underLoad ? 1.0f : 0.6f), kRate);
  RemoveDc(s);
  Normalise(s, underLoad ? 0.8f : 0.55f);
  auto clip = std::make_shared<AudioClip>();
  clip->sampleRate = kRate;
  clip->channels = 1;
  clip->samples = std::move(s);
  return clip;
}

std::shared_ptr<AudioClip> MakeSkidLoop() {
  // A tyre squeal: a wavering tone with its overtones over scrubbing noise. One second holds
  // whole cycles of the tone and of its wavering, so the loop is seamless.
  const int n = kRate;
  std::vector<float> s(n);
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> uni(-1, 1);
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    float t = float(i) / kRate;
    double hz = 1500 + 40 * std::sin(2 * kPi * 6 * t);
    phase += hz / kRate;
    float tone = std::sin(2 * kPi * float(std::fmod(phase, 1.0))) + 0.35f * std::sin(4 * kPi * float(std::fmod(phase, 1.0)));
    s[i] = 0.5f * tone * (0.75f + 0.25f * std::sin(2 * kPi * 3 * t)) + 0.35f * uni(rng);
  }
  LowPassLoop(s, 5000, kRate);
  RemoveDc(s);
  Normalise(s, 0.7f);
  auto clip = std::make_shared<AudioClip>();
  clip->samples = std::move(s);
  return clip;
}

std::shared_ptr<AudioClip> MakeRoadNoise() {
  // Rolling tyres and wind: noise with its weight low, one second long.
  const int n = kRate;
  std::vector<float> s(n);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> uni(-1, 1);
  for (float& v : s) v = uni(rng);
  LowPassLoop(s, 700, kRate);
  LowPassLoop(s, 1400, kRate);
  RemoveDc(s);
  Normalise(s, 0.6f);
  auto clip = std::make_shared<AudioClip>();
  clip->samples = std::move(s);
  return clip;
}

}  // namespace km::content
