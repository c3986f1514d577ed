#pragma once
// The sample-level heart of the mixer, apart from any device so tests and benchmarks can run it.
//
// Two threads meet here. The main thread describes, once per frame, every voice that should
// sound (Submit) and reads back where each one has got to (Reports). The audio thread renders
// stereo frames from the latest description (Render). Voice playback positions belong to the
// audio thread; the main thread moves one only by bumping the voice's serial with a new start.
// One mutex guards the hand-over; it is held for a copy of a pointer or a short vector, never
// while mixing.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace km::audio {

struct VoiceCommand {
  uint64_t id = 0;                          // stable per source
  std::shared_ptr<const AudioClip> clip;
  uint32_t serial = 0;                      // a change restarts the voice at startPosition
  double startPosition = 0;                 // clip frames
  bool loop = false;
  bool running = true;                      // false: hold the position (paused)
  float gainL = 1, gainR = 1;
  double rate = 1;                          // clip frames per output frame (pitch and rates)
};

struct VoiceReport {
  uint64_t id = 0;
  uint32_t serial = 0;
  double position = 0;
  bool ended = false;  // a one-shot voice ran off the end of its clip
};

// The output stage: unchanged up to 0.8, then bent smoothly so the sum never passes ±1.
float SoftLimit(float x);

class MixCore {
 public:
  // Main thread.
  void Submit(std::vector<VoiceCommand> voices);
  std::vector<VoiceReport> Reports();

  // Audio thread: writes `frames` interleaved stereo frames (added to nothing: out is
  // overwritten). With out == nullptr the voices only advance, as in a run without a device.
  void Render(float* out, int frames);

  size_t VoiceCount() const { return voices_.size(); }

 private:
  struct Voice {
    VoiceCommand command;
    double position = 0;
    float gainL = 0, gainR = 0;  // the gains reached at the end of the last buffer
    bool ended = false;
  };
  void TakeCommands();
  static void MixVoice(Voice& v, float* out, int frames);
  static void AdvanceVoice(Voice& v, int frames);

  std::mutex mutex_;
  std::shared_ptr<std::vector<VoiceCommand>> pending_;
  std::vector<VoiceReport> reports_;
  // Audio thread only.
  std::vector<Voice> voices_, previous_;
  std::vector<VoiceReport> scratchReports_;
};

}  // namespace km::audio
