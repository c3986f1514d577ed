// Sounds made in the background and kept in the data directory's sound cache: the first ask does
// not wait, the second start reads the cache, and a cache file that cannot be trusted is made
// again and replaced.
#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include "platform/audio/AudioClip.h"
#include "platform/audio/MixCore.h"
#include "platform/audio/SoundCache.h"
#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "tests/platform/audio/AudioTestClips.h"
#include "tests/support/HangGuard.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {
namespace {

class SoundCacheTest : public HeadlessWorld {
 protected:
  static constexpr const char* kName = "Test/Cached Tone";
  static constexpr const char* kOther = "Test/Other Tone";
  void SetUp() override {
    HeadlessWorld::SetUp();
    made = 0;
    Register(1);
  }
  void TearDown() override {
    AudioClips::RegisterGenerator(kName, {});
    Resources::Forget(kName);
    HeadlessWorld::TearDown();
  }
  void Register(uint32_t version) {
    AudioClips::RegisterBackgroundGenerator(
        kName,
        [] {
          ++made;
          return Tone(330, 0.25f, 22050, 2);
        },
        {22050, 2}, version);
  }
  // A new start of the game: the clip library forgets what it holds; the cache stays.
  std::shared_ptr<AudioClip> StartAgainAndFind() {
    Resources::Forget(kName);
    return AudioClips::FindNow(kName);
  }
  std::filesystem::path File() const { return SoundCache::FileFor(dataDir / "sound-cache", kName); }
  std::vector<char> FileBytes() const {
    std::ifstream in(File(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void WriteFile(const std::vector<char>& bytes) const {
    std::ofstream(File(), std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static inline std::atomic<int> made{0};
};

TEST_F(SoundCacheTest, FirstAskReturnsAtOnceThenTheCacheServesTheNextStart) {
  auto clip = AudioClips::Find(kName);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->channels, 2);
  EXPECT_EQ(clip->sampleRate, 22050);
  EXPECT_EQ(AudioClips::Find(kName), clip) << "asked twice, made once";
  AudioClips::WaitForPending();
  EXPECT_FALSE(AudioClips::IsPending(clip));
  auto expected = Tone(330, 0.25f, 22050, 2);
  EXPECT_EQ(clip->samples, expected->samples) << "the clip the sources hold is filled in place";
  EXPECT_EQ(made, 1);
  ASSERT_TRUE(std::filesystem::exists(File()));

  auto again = StartAgainAndFind();
  EXPECT_EQ(made, 1) << "read from the cache, not made";
  EXPECT_EQ(again->samples, expected->samples);
}

TEST_F(SoundCacheTest, AnUntrustworthyFileIsMadeAgainAndReplaced) {
  AudioClips::FindNow(kName);
  const std::vector<char> good = FileBytes();
  ASSERT_GT(good.size(), 64u);
  struct Case {
    const char* what;
    std::vector<char> bytes;
    uint32_t version;
  };
  std::vector<char> flipped = good, truncated(good.begin(), good.end() - 10), grown = good, header(good.begin(), good.begin() + 12);
  // The same recipe stored under another clip's name, copied over this clip's file.
  AudioClips::RegisterBackgroundGenerator(kOther, [] { return Tone(330, 0.25f, 22050, 2); }, {22050, 2}, 1);
  AudioClips::FindNow(kOther);
  std::ifstream otherFile(SoundCache::FileFor(dataDir / "sound-cache", kOther), std::ios::binary);
  const std::vector<char> other{std::istreambuf_iterator<char>(otherFile), {}};
  AudioClips::RegisterGenerator(kOther, {});
  Resources::Forget(kOther);
  flipped[good.size() / 2] ^= 0x40;
  grown.push_back('x');
  std::vector<Case> cases = {
      {"a sample changed", flipped, 1},   {"cut short", truncated, 1},        {"bytes after the samples", grown, 1},
      {"only part of a header", header, 1}, {"not a cache file", {'R', 'I', 'F', 'F'}, 1},
      {"another recipe version", good, 2}, {"another clip's file", other, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Register(c.version);
    WriteFile(c.bytes);
    int before = made;
    LogCapture log;
    auto clip = StartAgainAndFind();
    EXPECT_EQ(made, before + 1) << "made again";
    EXPECT_TRUE(log.ContainsWarning("is not usable")) << "and said so";
    EXPECT_EQ(clip->samples, Tone(330, 0.25f, 22050, 2)->samples);
    // The file was replaced by a good one: the next start reads it without a word.
    LogCapture quiet;
    StartAgainAndFind();
    EXPECT_EQ(made, before + 1);
    EXPECT_FALSE(quiet.ContainsWarning("is not usable"));
    Register(1);
    WriteFile(good);
  }
}

// A pipe in the cache file's place is never opened (the sound worker would wait on it for good,
// and the main thread on the worker): the sound is made and stored as a file in its place.
TEST_F(SoundCacheTest, APipeInPlaceOfTheFileIsRefusedAndReplaced) {
  std::filesystem::create_directories(File().parent_path());
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  // And where this process writes the new file before it renames it.
  ASSERT_EQ(::mkfifo((File().string() + ".tmp" + std::to_string(::getpid())).c_str(), 0600), 0);
  HangGuard guard(120, "a sound whose cache file is a pipe");
  LogCapture log;
  auto clip = StartAgainAndFind();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->samples, Tone(330, 0.25f, 22050, 2)->samples);
  EXPECT_TRUE(log.ContainsWarning("it is a pipe, not a regular file"));
  EXPECT_TRUE(std::filesystem::is_regular_file(File()));
}

// Long clips are held as 16-bit samples: half the memory, the same sound out of the mixer. The
// cache keeps them as they are held (two bytes a sample), and a file of float samples from an
// older start still gives a clip held as 16-bit.
TEST_F(SoundCacheTest, AClipHeldAs16BitMixesLikeItsFloatSamples) {
  AudioClips::RegisterBackgroundGenerator(kName, [] { return Tone(330, 0.25f, 44100, 2); }, {44100, 2, true}, 1);
  auto expected = Tone(330, 0.25f, 44100, 2);
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start == 0 ? "made" : start == 1 ? "read from the cache" : "read from a file of floats");
    if (start == 2) {
      std::string problem;
      ASSERT_TRUE(SoundCache::Store(dataDir / "sound-cache", kName, 1, *expected, problem)) << problem;
    }
    auto clip = StartAgainAndFind();
    if (start < 2) {
      const size_t name = std::string(kName).size();
      EXPECT_LT(FileBytes().size(), 48 + name + 2 * expected->samples.size() + 1) << "two bytes a sample";
    }
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->samples.empty());
    ASSERT_EQ(clip->pcm16.size(), expected->samples.size());
    EXPECT_EQ(clip->Frames(), expected->Frames());
    EXPECT_NEAR(clip->Length(), expected->Length(), 1e-6f);

    auto mix = [](std::shared_ptr<AudioClip> c) {
      audio::MixCore core;
      audio::VoiceCommand v;
      v.id = 3;
      v.clip = std::move(c);
      v.rate = 0.73;  // between samples, so the reads on both sides of each frame are compared
      core.Submit({v});
      std::vector<float> out(2 * 4096);
      for (int at = 0; at < 4096; at += 512) core.Render(out.data() + 2 * at, 512);
      return out;
    };
    std::vector<float> a = mix(clip), b = mix(expected);
    float worst = 0, loudest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      worst = std::max(worst, std::fabs(a[i] - b[i]));
      loudest = std::max(loudest, std::fabs(b[i]));
    }
    EXPECT_GT(loudest, 0.1f) << "the mix is not silent";
    EXPECT_LT(worst, 1.0f / 16384) << "within 16-bit rounding";
  }
}

}  // namespace
}  // namespace km::test
