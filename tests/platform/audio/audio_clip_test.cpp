/*
 * Checks that clips survive encoding and decoding as WAV and Ogg Vorbis, that damaged bytes are
 * refused with a warning or still yield some sound, and that generated music and engine recordings
 * loop and pulse as they should. Tones of known pitch and length serve as input, so sample counts
 * and zero crossings can be worked out by hand. The lookup test points the asset folder at a
 * temporary directory and puts the old one back afterwards.
 */
#include <fstream>

#include "content/audio/GeneratedSounds.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Resources.h"
#include "tests/platform/audio/AudioTestClips.h"
#include "tests/platform/audio/OggEncode.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

TEST(AudioClipFiles, WavRoundTripAndPackagedLookupByName) {
  SetLogEcho(false);
  auto tone = Tone(440, 0.05f, 22050, 2);
  auto bytes = AudioClips::EncodeWav(*tone);
  auto back = AudioClips::DecodeWav(bytes, "tone");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->channels, 2);
  EXPECT_EQ(back->sampleRate, 22050);
  ASSERT_EQ(back->samples.size(), tone->samples.size());
  for (size_t i = 0; i < tone->samples.size(); ++i) ASSERT_NEAR(back->samples[i], tone->samples[i], 1e-4f);

  auto assets = FreshDataDir("clip-assets");
  std::filesystem::create_directories(assets / "sounds");
  // Each temporary stream closes at the end of its statement, so the files are complete on disk
  // before the first lookup.
  std::ofstream(assets / "sounds" / "Beep.wav", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(assets / "sounds" / "Broken.wav") << "RIFF....WAVEjunk";
  std::ofstream(assets / "sounds" / "Broken2.ogg") << "OggS but not really";
  auto oldAssets = Paths::AssetDir();
  Paths::SetAssetDir(assets);
  LogCapture log;
  auto beep = AudioClips::Find("Beep");
  ASSERT_NE(beep, nullptr);
  EXPECT_EQ(beep->name, "Beep");
  EXPECT_EQ(AudioClips::Find("Beep"), beep) << "decoded once, then shared";
  EXPECT_EQ(AudioClips::Find("Broken"), nullptr);
  EXPECT_EQ(AudioClips::Find("Broken2"), nullptr);
  // Followed from the sounds folder, this path would lead to the real Beep.wav, so null here means
  // that a name cannot climb out of the folder.
  EXPECT_EQ(AudioClips::Find("../sounds/Beep"), nullptr);
  EXPECT_EQ(AudioClips::Find("Nothing"), nullptr);
  // One line each for the two broken files; the path with dots and the missing name must not be
  // reported as unreadable sounds.
  EXPECT_EQ(log.Count("cannot read the sound"), 2);
  Paths::SetAssetDir(oldAssets);
  // Lookups share what was decoded, so the entry is dropped lest a later test be handed a sound
  // whose file is gone.
  Resources::Forget("Beep");
  std::filesystem::remove_all(assets);
}

TEST(AudioClipFiles, DamagedWavBytesGiveNothing) {
  SetLogEcho(false);
  auto good = AudioClips::EncodeWav(*Tone(440, 0.01f));
  // 30 bytes end inside the fmt chunk, whose body fills bytes 20 to 35; the 36 bytes below hold
  // all of it but no data chunk.
  auto truncatedHeader = std::vector<unsigned char>(good.begin(), good.begin() + 30);
  auto noData = std::vector<unsigned char>(good.begin(), good.begin() + 36);
  auto eightBit = good;
  eightBit[34] = 8;  // bits per sample
  auto hugeChunk = good;
  // Little-endian 0x7fffffff, a chunk size of about 2 GB that reaches far past the end of the
  // bytes.
  hugeChunk[16] = 0xff, hugeChunk[17] = 0xff, hugeChunk[18] = 0xff, hugeChunk[19] = 0x7f;  // fmt size
  for (auto* bytes : {&truncatedHeader, &noData, &eightBit, &hugeChunk}) {
    LogCapture log;
    EXPECT_EQ(AudioClips::DecodeWav(*bytes, "bad"), nullptr);
    EXPECT_TRUE(log.ContainsWarning("\"bad\""));
  }
  // A file cut off inside its samples keeps what arrived.
  auto cut = std::vector<unsigned char>(good.begin(), good.end() - 100);
  // The tone has 0.01 s × 44100 = 441 mono samples of 16 bits, so losing 100 bytes costs exactly
  // 50 of them.
  auto partial = AudioClips::DecodeWav(cut, "cut");
  ASSERT_NE(partial, nullptr);
  EXPECT_EQ(partial->samples.size(), 441u - 50u);
}

TEST(AudioClipFiles, OggDecodesAndDamagedOggIsRefusedWithALogLine) {
  SetLogEcho(false);
  auto tone = Tone(440, 0.5f, 22050, 2);
  const auto good = EncodeOgg(*tone);
  ASSERT_GT(good.size(), 200u);
  auto back = AudioClips::DecodeOgg(good, "tone");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->channels, 2);
  EXPECT_EQ(back->sampleRate, 22050);
  EXPECT_NEAR(back->Length(), 0.5f, 0.01f);
  // A sine changes sign twice a cycle: 440 Hz over half a second gives 440 crossings, with a
  // little slack because the codec is lossy.
  EXPECT_NEAR(ZeroCrossings(back->samples.data(), back->Frames(), 0), 440, 6);

  // Damage of every kind a download or a disk can do: every one is refused or decodes to a
  // sound, never a crash, and a refusal names the sound.
  std::vector<std::vector<unsigned char>> damaged = {
      {},
      std::vector<unsigned char>(good.begin(), good.begin() + 40),
      std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2),
  };
  for (size_t at : {size_t(30), size_t(60), good.size() / 3, good.size() - 20}) {
    auto flipped = good;
    // XOR with a non-zero mask changes every byte it touches, so up to eight bytes from each
    // offset are sure to be wrong.
    for (size_t k = at; k < std::min(flipped.size(), at + 8); ++k) flipped[k] ^= 0x5a;
    damaged.push_back(flipped);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    LogCapture log;
    auto clip = AudioClips::DecodeOgg(damaged[i], "Damaged");
    if (!clip) EXPECT_TRUE(log.ContainsWarning("Damaged"));
    else EXPECT_FALSE(clip->samples.empty());
  }
  // No bytes, or only 40, cannot hold the Vorbis headers, so these two must be refused, while the
  // loop above accepts either outcome for the rest.
  EXPECT_EQ(AudioClips::DecodeOgg(damaged[0], "Damaged"), nullptr);
  EXPECT_EQ(AudioClips::DecodeOgg(damaged[1], "Damaged"), nullptr);
}

TEST(GeneratedSounds, MusicLoopsSeamlesslyAndEnginesHitTheirSpeed) {
  auto music = content::MakeMusicTrack();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->channels, 2);
  EXPECT_NEAR(music->Length(), 16 * 4 * 60.0f / 147, 0.01f);
  float peak = 0;
  for (float s : music->samples) peak = std::max(peak, std::fabs(s));
  EXPECT_NEAR(peak, 0.85f, 0.01f);
  // Around the loop point the wave moves no more than it does elsewhere: no click.
  auto& s = music->samples;
  // Samples are interleaved stereo, so s.size() - 2 is the last left sample and this is the left
  // channel's jump from the end back to the start. The loop below steps by two to compare left
  // with left as well.
  float seam = std::fabs(s[0] - s[s.size() - 2]);
  float typical = 0;
  for (size_t i = 2; i < s.size(); i += 2) typical = std::max(typical, std::fabs(s[i] - s[i - 2]));
  EXPECT_LE(seam, typical);

  // An engine recording's strongest period is its firing interval.
  content::EngineVoice single;
  single.cylinders = 1;
  single.firingOffsets[0] = 0;
  float rpm = 0;
  // The speed the recording really has comes back through rpm and may differ slightly from the
  // 3000 asked for, so the period below is worked out from rpm.
  auto engine = content::MakeEngineRecording(single, 3000, true, false, &rpm);
  EXPECT_NEAR(rpm, 3000, 5);
  EXPECT_EQ(rpm, content::RecordedRpm(3000));
  // A four-stroke cylinder fires once in two turns, which take 120 / rpm seconds: at exactly 3000
  // rpm that is 0.04 s, or 1764 samples.
  int period = static_cast<int>(std::lround(44100 * 120.0 / rpm));
  EXPECT_EQ(engine->Frames() % static_cast<size_t>(period), 0u) << "whole cycles loop without a seam";
  // Multiplies the sound by itself shifted by lag samples; the sum is large when the shift lines
  // the pulses up. With one cylinder, half a cycle should line up badly, in either sign.
  auto correlation = [&](int lag) {
    double sum = 0;
    for (size_t i = 0; i + static_cast<size_t>(lag) < engine->Frames(); ++i) sum += engine->samples[i] * engine->samples[i + static_cast<size_t>(lag)];
    return sum;
  };
  EXPECT_GT(correlation(period), 3 * std::fabs(correlation(period / 2)));
  // On the limiter the ignition cuts out about twelve times a second: the sound's level dips
  // far deeper between bursts than a steady engine's does.
  auto dip = [](const AudioClip& clip) {
    const size_t window = 220;  // 5 ms
    double lowest = 1e9, total = 0;
    size_t windows = clip.Frames() / window;
    for (size_t w = 0; w < windows; ++w) {
      double e = 0;
      for (size_t i = w * window; i < (w + 1) * window; ++i) e += clip.samples[i] * clip.samples[i];
      lowest = std::min(lowest, e);
      total += e;
    }
    return lowest / (total / windows);
  };
  auto steady = content::MakeEngineRecording(single, 9000, true, false);
  auto limiter = content::MakeEngineRecording(single, 9000, true, true);
  EXPECT_LT(dip(*limiter), 0.2 * dip(*steady));
}

}  // namespace
}  // namespace km::test
