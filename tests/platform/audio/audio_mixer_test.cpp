#include <SDL.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/platform/audio/AudioWorld.h"

namespace km::test {
namespace {

using AudioMixerSilent = AudioWorld;

TEST_F(AudioMixerSilent, WithoutADeviceTheGameGoesOnAndOneShotsStillEnd) {
  LogCapture log;
  Listener();
  AudioSource* shot = Source(Tone(440, 0.1f));
  shot->Play();
  EXPECT_FALSE(Mixer().HasDevice());
  Frames(5);  // 0.083 s
  EXPECT_TRUE(shot->IsPlaying());
  EXPECT_GT(shot->PlaybackPosition(), 3000);
  Frames(2);  // 0.117 s: past the clip's end
  EXPECT_FALSE(shot->IsPlaying());
  EXPECT_LE(log.Count("no sound device"), 1);
}

TEST_F(AudioMixerSilent, PitchLoopAndPauseShapeHowFarVoicesGet) {
  Listener();
  AudioSource* fast = Source(Tone(440, 0.1f));
  fast->pitch = 2;
  AudioSource* looping = Source(Tone(440, 0.1f), true);
  AudioSource* held = Source(Tone(440, 0.1f));
  AudioSource* music = Source(Tone(440, 0.1f));
  music->ignorePause = true;
  for (AudioSource* s : {fast, looping, held, music}) s->Play();
  Frames(4);  // 0.067 s: twice that at pitch 2 is past the end
  EXPECT_FALSE(fast->IsPlaying());
  Mixer().SetPaused(true);
  Frames(6);  // 0.167 s in all
  EXPECT_TRUE(looping->IsPlaying());
  EXPECT_LT(looping->PlaybackPosition(), 4410);
  EXPECT_TRUE(held->IsPlaying()) << "paused sources hold their place";
  EXPECT_FALSE(music->IsPlaying()) << "a source that ignores the pause plays on to its end";
  Mixer().SetPaused(false);
  Frames(3);
  EXPECT_FALSE(held->IsPlaying());
}

TEST_F(AudioMixerSilent, SwitchingOffStopsAndPlayOnStartReplaysOnTheWayBack) {
  AudioListener* ears = Listener();
  AudioSource* s = Source(Tone(440, 1.0f), true);
  s->playOnStart = true;
  Frames(2);
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_EQ(Mixer().SourceCount(), 1u);
  s->GetNode().SetActive(false);
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(Mixer().SourceCount(), 0u);
  s->GetNode().SetActive(true);
  EXPECT_TRUE(s->IsPlaying());
  // Without a live listener nothing is heard, but voices keep their place.
  EXPECT_EQ(Mixer().ActiveListener(), ears);
  ears->SetEnabled(false);
  EXPECT_EQ(Mixer().ActiveListener(), nullptr);
  Frames(3);
  EXPECT_EQ(Mixer().VoicesSubmitted(), 1u);
  EXPECT_GT(s->PlaybackPosition(), 2000);
}

// The real device path: SDL's disk driver writes the mixed samples to a file.
class AudioMixerDisk : public AudioWorld {
 protected:
  const char* Driver() const override { return "disk"; }
  void SetUp() override {
    file = FreshDataDir("disk-audio") / "out.raw";
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "2", 1);  // hurry: a buffer every 2 ms instead of every 12
    AudioWorld::SetUp();
  }
  void TearDown() override {
    AudioWorld::TearDown();
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::filesystem::remove_all(file.parent_path());
  }
  std::filesystem::path file;
};

TEST_F(AudioMixerDisk, A440HzToneComesOutAt440HzAndItsVolume) {
  Listener();
  AudioSource* tone = Source(Tone(440, 1.0f), true);
  tone->volume = 0.6f;
  tone->Play();
  AudioSource* muted = Source(Tone(1000, 1.0f), true, "Muted");
  muted->mute = true;
  muted->Play();
  if (!Mixer().HasDevice()) FAIL() << "this SDL has no disk audio driver";
  ASSERT_EQ(Mixer().OutputRate(), 44100);
  // Enough output for a quarter second of tone after the start; a busy machine may take longer.
  const uintmax_t enough = 30000 * 2 * sizeof(float);
  for (int i = 0; i < 600; ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::error_code ec;
    if (std::filesystem::file_size(file, ec) >= enough && !ec) break;
  }
  world.reset();  // closes the device: the file is complete
  std::vector<float> out;
  {
    std::ifstream raw(file, std::ios::binary);
    raw.seekg(0, std::ios::end);
    size_t bytes = static_cast<size_t>(raw.tellg());
    raw.seekg(0);
    out.resize(bytes / sizeof(float));
    raw.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
  }
  size_t first = 0;
  while (first < out.size() / 2 && out[2 * first] == 0.0f) ++first;
  size_t start = first + 1024;  // past the fade-in of the first buffer
  ASSERT_GT(out.size() / 2, start + 11025) << "too little sound came out";
  EXPECT_NEAR(ZeroCrossings(out.data() + 2 * start, 11025, 0), 220, 2);
  EXPECT_NEAR(ZeroCrossings(out.data() + 2 * start, 11025, 1), 220, 2);
  float peak = 0;
  for (size_t i = start; i < start + 11025; ++i) peak = std::max(peak, std::fabs(out[2 * i]));
  EXPECT_NEAR(peak, 0.5f * 0.6f, 0.01f) << "the muted 1 kHz source must add nothing";
}

}  // namespace
}  // namespace km::test
