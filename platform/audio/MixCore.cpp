/*
 * Mixes the submitted voices into a stereo buffer, resampling each one linearly. A submitted list
 * waits in pending_, where a newer one replaces it, until Render takes it, matches it by id with
 * the voices already sounding, mixes or advances them, limits the sum and publishes the reports.
 * The mutex covers pending_ and reports_ only; the voices are worked on without it, so only the
 * rendering thread may touch them.
 */
#include "platform/audio/MixCore.h"

#include <algorithm>
#include <cmath>

namespace km::audio {

float SoftLimit(float x) {
  // Linear up to the knee; above it the peaks bend smoothly toward full scale instead of being
  // cut flat, which would crackle when music, engine and skid sum past 1.
  constexpr float kKnee = 0.8f, kRoom = 1.0f - kKnee;
  float a = std::fabs(x);
  if (a <= kKnee) return x;
  // The curve leaves the knee with slope 1, so there is no corner. An input of 1.0 gives 0.8 + 0.2
  // × tanh(1), about 0.952.
  float bent = kKnee + kRoom * std::tanh((a - kKnee) / kRoom);
  return x < 0 ? -bent : bent;
}

void MixCore::Submit(std::vector<VoiceCommand> voices) {
  // Allocated before the lock is taken, so the audio thread does not wait for it.
  auto next = std::make_shared<std::vector<VoiceCommand>>(std::move(voices));
  std::lock_guard lock(mutex_);
  pending_ = std::move(next);
}

std::vector<VoiceReport> MixCore::Reports() {
  std::lock_guard lock(mutex_);
  return reports_;
}

void MixCore::TakeCommands() {
  std::shared_ptr<std::vector<VoiceCommand>> commands;
  {
    std::lock_guard lock(mutex_);
    commands = std::move(pending_);
    pending_.reset();
  }
  // No new list since the last buffer: the voices carry on as last described.
  if (!commands) return;
  std::swap(previous_, voices_);
  voices_.clear();
  for (VoiceCommand& c : *commands) {
    Voice v;
    auto old = std::find_if(previous_.begin(), previous_.end(), [&](const Voice& p) { return p.command.id == c.id; });
    if (old != previous_.end()) {
      v = *old;
      // With serial and clip unchanged the voice plays on from its own position and startPosition
      // is ignored. On a restart the old gains stay, so the level still glides.
      if (old->command.serial != c.serial || old->command.clip != c.clip) {
        v.position = c.startPosition;
        v.ended = false;
      }
    } else {
      v.position = c.startPosition;
      // A voice that begins mid-buffer fades in over it rather than clicking.
      v.gainL = v.gainR = 0;
    }
    v.command = std::move(c);
    voices_.push_back(std::move(v));
  }
  previous_.clear();  // the clips of voices that stopped are let go here, off the main thread's path
}

void MixCore::AdvanceVoice(Voice& v, int frames) {
  const AudioClip& clip = *v.command.clip;
  double length = static_cast<double>(clip.Frames());
  v.position += v.command.rate * frames;
  if (v.position < length) return;
  // A step may cross the end more than once, hence fmod: length 1000, position 990, rate 2 and 20
  // frames give 1030, which wraps to 30.
  if (v.command.loop) v.position = std::fmod(v.position, length);
  else {
    v.position = length;
    v.ended = true;
  }
}

void MixCore::MixVoice(Voice& v, float* out, int frames) {
  const AudioClip& clip = *v.command.clip;
  const size_t length = clip.Frames();
  const int ch = clip.channels;
  const float* f = clip.samples.empty() ? nullptr : clip.samples.data();
  const int16_t* p16 = clip.pcm16.data();
  // Float samples win when the clip has them; otherwise the 16-bit ones are scaled to -1..1.
  auto s = [f, p16](size_t k) { return f ? f[k] : p16[k] * (1.0f / 32768.0f); };
  const double rate = v.command.rate;
  const bool loop = v.command.loop;
  // A paused voice fades to zero over one buffer while its position stands still, instead of being
  // cut off.
  const float targetL = v.command.running ? v.command.gainL : 0.0f;
  const float targetR = v.command.running ? v.command.gainR : 0.0f;
  // Gains glide across the buffer so a changed volume or pan never steps.
  const float stepL = (targetL - v.gainL) / frames, stepR = (targetR - v.gainR) / frames;
  float gL = v.gainL, gR = v.gainR;
  double pos = v.position;
  int i = 0;
  for (; i < frames; ++i) {
    gL += stepL;
    gR += stepR;
    size_t i0 = static_cast<size_t>(pos);
    if (i0 >= length) {
      if (!loop) {
        v.ended = true;
        break;
      }
      pos = std::fmod(pos, static_cast<double>(length));
      i0 = static_cast<size_t>(pos);
    }
    // The last frame blends into the first one in a loop, so the seam is smooth; a one-shot
    // repeats its last frame rather than reading past the end.
    size_t i1 = i0 + 1 < length ? i0 + 1 : (loop ? 0 : i0);
    float t = static_cast<float>(pos - static_cast<double>(i0));
    float a0 = s(i0 * ch), a1 = s(i1 * ch);
    float left = a0 + (a1 - a0) * t;
    float right = left;
    // Mono goes to both sides; of more than two channels only the first two are heard.
    if (ch > 1) {
      float b0 = s(i0 * ch + 1), b1 = s(i1 * ch + 1);
      right = b0 + (b1 - b0) * t;
    }
    out[2 * i] += left * gL;
    out[2 * i + 1] += right * gR;
    if (v.command.running) pos += rate;
  }
  // Catches a clip that runs out exactly with the buffer, so the end is reported now and not one
  // buffer later.
  if (v.command.running && !loop && pos >= static_cast<double>(length)) v.ended = true;
  v.position = v.ended ? static_cast<double>(length) : pos;
  // Stored from the target and not from the ramp, so rounding errors do not build up from buffer
  // to buffer.
  v.gainL = targetL;
  v.gainR = targetR;
}

void MixCore::Render(float* out, int frames) {
  TakeCommands();
  if (out) std::fill(out, out + 2 * frames, 0.0f);
  if (frames > 0)
    for (Voice& v : voices_) {
      // An ended voice is skipped here but still reported below, until a new serial or clip
      // restarts it or a list leaves it out.
      if (!v.command.clip || v.command.clip->Frames() == 0 || v.ended) continue;
      if (out) MixVoice(v, out, frames);
      else if (v.command.running) AdvanceVoice(v, frames);
    }
  if (out)
    for (int i = 0; i < 2 * frames; ++i) out[i] = SoftLimit(out[i]);
  scratchReports_.clear();
  for (const Voice& v : voices_) scratchReports_.push_back({v.command.id, v.command.serial, v.position, v.ended});
  std::lock_guard lock(mutex_);
  // The reports are built outside the lock and swapped in, and the old vector is reused for the
  // next buffer.
  std::swap(reports_, scratchReports_);
}

}  // namespace km::audio
