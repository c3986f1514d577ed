// What the audio costs: mixing one device buffer on the audio thread, and making the generated
// sounds once per run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "content/audio/EngineTemplates.h"
#include "content/audio/GeneratedSounds.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/MixCore.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"

namespace {

std::shared_ptr<km::AudioClip> BenchTone() {
  auto clip = std::make_shared<km::AudioClip>();
  for (int i = 0; i < 44100; ++i) clip->samples.push_back(0.3f * std::sin(i * 0.0627f));
  return clip;
}

// One 512-frame buffer with N looping voices at assorted pitches; the label gives how many
// times faster than real time the buffer is made.
void BM_MixBuffer512Frames(benchmark::State& state) {
  km::audio::MixCore core;
  std::vector<km::audio::VoiceCommand> voices;
  auto clip = BenchTone();
  for (int i = 0; i < state.range(0); ++i) {
    km::audio::VoiceCommand v;
    v.id = static_cast<uint64_t>(i + 1);
    v.clip = clip;
    v.loop = true;
    v.rate = 0.6 + 0.05 * i;
    v.gainL = 0.3f;
    v.gainR = 0.2f;
    voices.push_back(v);
  }
  std::vector<float> out(2 * km::AudioMixer::kBufferFrames);
  core.Submit(voices);
  for (auto _ : state) {
    core.Render(out.data(), km::AudioMixer::kBufferFrames);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = static_cast<double>(state.range(0));
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(km::AudioMixer::kBufferFrames) / 44100.0 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.SetLabel("mix of one 512-frame stereo buffer; x_realtime = audio seconds mixed per second");
}
BENCHMARK(BM_MixBuffer512Frames)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_GenerateMusicTrack(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(km::content::MakeMusicTrack());
  state.SetLabel("render \"Redline_Pursuit\" (26 s stereo) once");
}
BENCHMARK(BM_GenerateMusicTrack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GenerateEngineTemplate(benchmark::State& state) {
  const auto& voice = km::content::EngineTemplateVoice(3);
  for (auto _ : state)
    for (float rpm : {1750.0f, 5000.0f, 9000.0f, 12800.0f, 13500.0f})
      benchmark::DoNotOptimize(km::content::MakeEngineRecording(voice, rpm, true, rpm > 13000));
  state.SetLabel("five engine recordings of the four-cylinder template");
}
BENCHMARK(BM_GenerateEngineTemplate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

// The main thread's share: one frame of the mixer reading N playing 3D sources around a
// listener and handing them to the audio thread (run without a device, as headless).
void BM_MixerFrameWithSources(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  km::SetLogEcho(false);
  {
    km::World world;
    world.CreateNode("Ears")->Add<km::AudioListener>();
    auto clip = BenchTone();
    for (int i = 0; i < state.range(0); ++i) {
      km::Node* n = world.CreateNode("Speaker");
      n->SetPosition(km::vec3(float(i % 8) * 5, 0, float(i / 8) * 5));
      auto* s = n->Add<km::AudioSource>();
      s->clip = clip;
      s->loop = true;
      s->spatialBlend = 1;
      s->Play();
    }
    for (auto _ : state) world.RunFrame(1.0 / 60);
    state.counters["sources"] = static_cast<double>(state.range(0));
  }
  unsetenv("SDL_AUDIODRIVER");
  state.SetLabel("one frame of a world whose only work is N sources in the mixer");
}
BENCHMARK(BM_MixerFrameWithSources)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
