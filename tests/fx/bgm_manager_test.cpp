/*
 * Checks the background music player: one object that lives through scene loads, keeps its track
 * running and fades to the volume of each scene. The fixture puts a generated tone under the
 * track's resource name and registers small scenes. Each fixture test calls Start, then loads
 * scenes and steps frames, reading the volume, the playback serial and the listener as it goes.
 * The player is reached through a static instance, so Start must come before Volume.
 */
#include "fx/BgmManager.h"

#include "platform/core/Resources.h"
#include "platform/core/Scenes.h"
#include "tests/platform/audio/AudioWorld.h"

namespace km::test {
namespace {

class Bgm : public AudioWorld {
 protected:
  void SetUp() override {
    AudioWorld::SetUp();
    Scenes::Register("BgmMenu", [](World&) {});
    Scenes::Register("GamePlayBgm", [](World&) {});
    Scenes::Register("BgmWithCamera", [](World& w) { w.CreateNode("Camera")->Add<AudioListener>(); });
    Resources::Put<AudioClip>(BgmManager::CLIP_RES, Tone(220, 2.0f, 44100, 2));
  }
  void TearDown() override {
    // Resources outlive a single test, so the tone is taken out again before the audio world goes.
    Resources::Forget(BgmManager::CLIP_RES);
    AudioWorld::TearDown();
  }
  BgmManager* Start(const std::string& scene = "BgmMenu") {
    // The scene is loaded first, so the player starts with that scene already active.
    world->LoadSceneNow(scene);
    BgmManager::Bootstrap();
    return BgmManager::instance.Get();
  }
  float Volume() { return BgmManager::instance->src->volume; }
};

// Only names that begin with GamePlay get the quieter 0.3; the word later in a name, as in
// MyGamePlay, does not count.
TEST(BgmVolume, ByScene) {
  EXPECT_EQ(BgmManager::TargetVolume(""), 0.7f);
  EXPECT_EQ(BgmManager::TargetVolume("Garage"), 0.7f);
  EXPECT_EQ(BgmManager::TargetVolume("GamePlay"), 0.3f);
  EXPECT_EQ(BgmManager::TargetVolume("GamePlay12"), 0.3f);
  EXPECT_EQ(BgmManager::TargetVolume("Loading"), 0.7f);
  EXPECT_EQ(BgmManager::TargetVolume("MyGamePlay"), 0.7f);
}

TEST_F(Bgm, PlaysAcrossScenesAndFadesToEachScenesVolume) {
  BgmManager* bgm = Start();
  ASSERT_NE(bgm, nullptr);
  EXPECT_EQ(bgm->GetNode().Name(), "BGM");
  AudioSource* src = bgm->src.Get();
  EXPECT_TRUE(src->IsPlaying());
  EXPECT_TRUE(src->loop);
  EXPECT_TRUE(src->ignorePause);
  EXPECT_EQ(src->spatialBlend, 0.0f);
  EXPECT_EQ(Volume(), 0.7f);
  // IsPlaying would still be true after a restart, so the serial is kept to compare at the end.
  uint32_t serial = src->PlaybackSerial();

  world->LoadSceneNow("GamePlayBgm");
  Frames(18, 1.0 / 60);  // 0.3 s: half way
  EXPECT_NEAR(Volume(), 0.5f, 0.02f);
  // 18 + 30 frames make 0.8 s, past the 0.6 s fade, so the volume is exactly 0.3 and the fade's
  // handle is back to 0.
  Frames(30, 1.0 / 60);
  EXPECT_EQ(Volume(), 0.3f);
  EXPECT_EQ(bgm->fadeCo, 0u);
  world->LoadSceneNow("BgmMenu");
  // Real time: a stopped game clock does not hold the fade.
  world->GetClock().timeScale = 0;
  Frames(40, 1.0 / 60);
  EXPECT_EQ(Volume(), 0.7f);
  EXPECT_EQ(BgmManager::instance.Get(), bgm) << "the player survives every load";
  EXPECT_EQ(src->PlaybackSerial(), serial) << "the track never restarts";
}

TEST_F(Bgm, ASecondLoadFadesOnFromWhereTheFirstGot) {
  Start();
  world->LoadSceneNow("GamePlayBgm");
  Frames(12, 1.0 / 60);  // 0.2 s of 0.7 → 0.3
  float reached = Volume();
  // 0.2 s is a third of the fade: 0.7 - 0.4 / 3 is about 0.567.
  EXPECT_NEAR(reached, 0.7f - 0.4f / 3, 0.02f);
  world->LoadSceneNow("BgmMenu");
  Frames(18, 1.0 / 60);  // half way back up from `reached`
  // The new fade takes its full 0.6 s from there, so half way is about 0.633. A jump back to 0.3
  // first would give 0.5.
  EXPECT_NEAR(Volume(), reached + 0.5f * (0.7f - reached), 0.02f);
  Frames(20, 1.0 / 60);
  EXPECT_EQ(Volume(), 0.7f);
}

TEST_F(Bgm, ADuplicateDestroysItsOwnObject) {
  BgmManager* first = Start();
  uint32_t serial = first->src->PlaybackSerial();
  Node* extra = world->CreateNode("SceneMusic");
  extra->Add<BgmManager>();
  Frame();
  EXPECT_EQ(world->FindNode("SceneMusic"), nullptr);
  EXPECT_EQ(BgmManager::instance.Get(), first);
  EXPECT_EQ(first->src->PlaybackSerial(), serial);
  BgmManager::Bootstrap();  // a second start-up does nothing either
  EXPECT_EQ(world->FindAll<BgmManager>().size(), 1u);
}

TEST_F(Bgm, WithoutTheTrackNothingPlaysAndNothingBreaks) {
  Resources::Forget(BgmManager::CLIP_RES);
  // An empty generator under the same name, so the clip cannot be generated in place of the
  // forgotten tone.
  AudioClips::RegisterGenerator(BgmManager::CLIP_RES, {});
  LogCapture log;
  BgmManager* bgm = Start();
  ASSERT_NE(bgm, nullptr);
  EXPECT_FALSE(bgm->src->IsPlaying());
  EXPECT_TRUE(log.Contains("Redline_Pursuit"));
  world->LoadSceneNow("GamePlayBgm");
  Frames(60);
  EXPECT_FALSE(bgm->src->IsPlaying());
  // The volume follows the scene even with no clip to play.
  EXPECT_EQ(Volume(), 0.3f);
}

TEST_F(Bgm, ItsOwnListenerStandsInOnlyWhereTheSceneHasNone) {
  BgmManager* bgm = Start();
  EXPECT_TRUE(bgm->ownListener->Enabled());
  world->LoadSceneNow("BgmWithCamera");
  EXPECT_FALSE(bgm->ownListener->Enabled());
  EXPECT_NE(Mixer().ActiveListener(), bgm->ownListener.Get());
  // Going back shows that the choice of listener is made again on a load, not once at the start.
  world->LoadSceneNow("BgmMenu");
  EXPECT_TRUE(bgm->ownListener->Enabled());
  EXPECT_EQ(Mixer().ActiveListener(), bgm->ownListener.Get());
}

}  // namespace
}  // namespace km::test
