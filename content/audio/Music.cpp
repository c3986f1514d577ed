// "Redline_Pursuit": the game's one music track, composed and rendered in code. 147 beats a
// minute in A minor, sixteen bars that loop without a seam: four-on-the-floor drums, a driving
// octave bass, a detuned pad and, in the second half, an echoing arpeggio lead.
//
// 147 bpm at 44.1 kHz is exactly 4500 samples a sixteenth, so every note starts on a sample and
// the loop is a whole number of bars. Tails that run past the end wrap round to the start.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "content/audio/GeneratedSounds.h"
#include "platform/core/Math.h"

namespace km::content {

namespace {
constexpr int kRate = 44100;
constexpr int kSixteenth = 4500;
constexpr int kBars = 16;
constexpr int kLength = kBars * 16 * kSixteenth;

float MidiHz(int note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

struct Track {
  std::vector<float> left = std::vector<float>(kLength, 0.0f), right = std::vector<float>(kLength, 0.0f);
  void Add(int at, float l, float r) {
    size_t i = static_cast<size_t>(((at % kLength) + kLength) % kLength);
    left[i] += l;
    right[i] += r;
  }
};

// Chords, two bars each (root notes as MIDI numbers and a minor/major third).
struct Chord {
  int root;
  bool minor;
};
const Chord kChords[8] = {{57, true}, {53, false}, {48, false}, {55, false},
                          {57, true}, {53, false}, {48, false}, {52, false}};

void Kick(Track& t, int at) {
  float phase = 0, sweep = 1, env = 0.9f;
  const float sweepStep = std::exp(-30.0f / kRate), envStep = std::exp(-9.0f / kRate);
  for (int i = 0; i < kRate * 3 / 10; ++i) {
    phase += (45 + 110 * sweep) / kRate;
    if (phase >= 1) phase -= 1;
    float v = std::sin(2 * kPi * phase) * env;
    sweep *= sweepStep;
    env *= envStep;
    t.Add(at + i, v, v);
  }
}

void Snare(Track& t, int at, std::mt19937& rng) {
  std::uniform_real_distribution<float> uni(-1, 1);
  float last = 0;
  for (int i = 0; i < kRate / 5; ++i) {
    float sec = float(i) / kRate;
    float n = uni(rng);
    float bright = n - last;  // a first difference: the noise's top end
    last = n;
    float v = (0.45f * bright * std::exp(-sec * 18) + 0.35f * std::sin(2 * kPi * 190 * sec) * std::exp(-sec * 35)) * 0.7f;
    t.Add(at + i, v, v);
  }
}

void Hat(Track& t, int at, bool open, std::mt19937& rng) {
  std::uniform_real_distribution<float> uni(-1, 1);
  float last = 0, decay = open ? 14.0f : 60.0f;
  for (int i = 0; i < kRate / (open ? 4 : 15); ++i) {
    float n = uni(rng);
    float v = (n - last) * std::exp(-float(i) / kRate * decay) * 0.12f;
    last = n;
    t.Add(at + i, v * 0.8f, v);
  }
}

// A saw through a closing low pass: the bass and the pad voices.
void SawNote(Track& t, int at, int length, float hz, float gain, float cutoff, float panRight, float detune = 0) {
  float p1 = 0, p2 = 0.37f;
  float y = 0, closing = 1;
  const float closeStep = std::exp(-8.0f / kRate);
  float release = 1;
  const float releaseStep = std::exp(-60.0f / kRate);
  const float inc1 = hz / kRate, inc2 = hz * (1 + detune) / kRate;
  for (int i = 0; i < length + kRate / 20; ++i) {
    if (i >= length) release *= releaseStep;
    float env = i < length ? std::min(1.0f, float(i) * (200.0f / kRate)) : release;
    p1 += inc1;
    p2 += inc2;
    if (p1 >= 1) p1 -= 1;
    if (p2 >= 1) p2 -= 1;
    float saw = (2 * p1 - 1) + (detune != 0 ? 2 * p2 - 1 : 0.0f);
    // The filter opens on the attack and closes over an eighth of a second or so.
    closing *= closeStep;
    float a = std::min(1.0f, 2 * kPi * cutoff * (0.4f + 0.6f * closing) / kRate);
    y += a * (saw - y);
    float v = y * env * gain;
    t.Add(at + i, v * (1 - panRight), v * panRight);
  }
}

// A soft square for the lead, written to a separate track so its echoes can be added.
void PulseNote(Track& t, int at, int length, float hz, float gain) {
  float phase = 0, y = 0, decay = 1;
  const float a = 1 - std::exp(-2 * kPi * 2800.0f / kRate), decayStep = std::exp(-7.0f / kRate);
  for (int i = 0; i < length; ++i) {
    phase += hz / kRate;
    if (phase >= 1) phase -= 1;
    float sq = phase < 0.3f ? 1.0f : -1.0f;
    y += a * (sq - y);
    decay *= decayStep;
    float env = std::min(1.0f, float(i) / 80) * decay;
    t.Add(at + i, y * env * gain, y * env * gain);
  }
}
}  // namespace

std::shared_ptr<AudioClip> MakeMusicTrack() {
  // The lead is let go once it is mixed in: each track is megabytes, and a first start makes
  // this while the race scene is being built.
  Track mix;
  auto lead = std::make_unique<Track>();
  std::mt19937 rng(147);
  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& chord = kChords[bar / 2];
    int third = chord.root + (chord.minor ? 3 : 4), fifth = chord.root + 7;
    for (int step = 0; step < 16; ++step) {
      int at = (bar * 16 + step) * kSixteenth;
      if (step % 4 == 0) Kick(mix, at);
      if (step == 4 || step == 12) Snare(mix, at, rng);
      if (step % 4 == 2) Hat(mix, at, true, rng);
      else if (bar >= 4) Hat(mix, at, false, rng);
      // Octave bass on the eighths, the upper note on the off-beat.
      if (step % 2 == 0) {
        int note = chord.root - 24 + (step % 4 == 2 ? 12 : 0);
        SawNote(mix, at, kSixteenth * 2 - 400, MidiHz(note), 0.22f, 900, 0.5f);
      }
      if (bar >= 8) {
        const int arp[4] = {chord.root + 12, third + 12, fifth + 12, third + 24};
        PulseNote(*lead, at, kSixteenth * 2, MidiHz(arp[step % 4] + (step >= 8 && bar % 2 ? 12 : 0)), 0.07f);
      }
    }
    // The pad holds each chord for the bar, one voice leaning left, one right.
    int barStart = bar * 16 * kSixteenth, barLen = 16 * kSixteenth;
    SawNote(mix, barStart, barLen - 600, MidiHz(chord.root), 0.035f, 1400, 0.3f, 0.004f);
    SawNote(mix, barStart, barLen - 600, MidiHz(third), 0.03f, 1400, 0.7f, 0.005f);
    SawNote(mix, barStart, barLen - 600, MidiHz(fifth), 0.03f, 1400, 0.5f, 0.003f);
  }
  // The lead and its echoes three and six sixteenths later, one on each side.
  for (int i = 0; i < kLength; ++i) {
    float dry = lead->left[static_cast<size_t>(i)];
    size_t e1 = static_cast<size_t>((i - 3 * kSixteenth + kLength) % kLength);
    size_t e2 = static_cast<size_t>((i - 6 * kSixteenth + kLength) % kLength);
    mix.left[static_cast<size_t>(i)] += dry + 0.3f * lead->left[e2];
    mix.right[static_cast<size_t>(i)] += dry + 0.4f * lead->left[e1];
  }
  lead.reset();
  // The bass and kick lean the wave slightly one way: centre it before setting the level.
  for (auto* side : {&mix.left, &mix.right}) {
    double mean = 0;
    for (float v : *side) mean += v;
    mean /= kLength;
    for (float& v : *side) v -= static_cast<float>(mean);
  }
  float peak = 0;
  for (int i = 0; i < kLength; ++i)
    peak = std::max({peak, std::fabs(mix.left[static_cast<size_t>(i)]), std::fabs(mix.right[static_cast<size_t>(i)])});
  float gain = peak > 1e-6f ? 0.85f / peak : 1.0f;
  auto clip = std::make_shared<AudioClip>();
  clip->sampleRate = kRate;
  clip->channels = 2;
  clip->samples.resize(static_cast<size_t>(kLength) * 2);
  for (int i = 0; i < kLength; ++i) {
    clip->samples[2 * static_cast<size_t>(i)] = mix.left[static_cast<size_t>(i)] * gain;
    clip->samples[2 * static_cast<size_t>(i) + 1] = mix.right[static_cast<size_t>(i)] * gain;
  }
  return clip;
}

}  // namespace km::content
