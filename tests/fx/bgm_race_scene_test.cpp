// The game's own start-up and race scene, heard: the music player made by its start-up hook
// with the generated track, the race camera's listener, the player's synthesised engine.
#include "content/Game.h"
#include "fx/BgmManager.h"
#include "platform/audio/EngineSoundSynth.h"
#include "platform/core/Scenes.h"
#include "tests/platform/audio/AudioWorld.h"

namespace km::test {
namespace {

class BgmInTheGame : public AudioWorld {
 protected:
  void SetUp() override {
    AudioWorld::SetUp();
    content::RegisterGame();
    StartupHooks::ResetForTests();
  }
};

TEST_F(BgmInTheGame, TheStartUpHookPlaysTheTrackAndTheRaceIsHeardFromItsCamera) {
  StartupHooks::RunOnce();
  BgmManager* bgm = BgmManager::instance.Get();
  ASSERT_NE(bgm, nullptr);
  AudioSource* music = bgm->src.Get();
  ASSERT_TRUE(music->clip);
  EXPECT_EQ(music->clip->name, "Redline_Pursuit");
  EXPECT_EQ(music->clip->channels, 2);
  EXPECT_TRUE(music->IsPlaying());

  ASSERT_TRUE(world->LoadSceneNow("GamePlay1"));
  Node* camera = world->FindNode("RaceCamera");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Mixer().ActiveListener(), camera->Get<AudioListener>());
  EXPECT_FALSE(bgm->ownListener->Enabled());
  AudioClips::WaitForPending();  // made on the sound worker; silent until then
  Simulate(0.7);
  EXPECT_EQ(music->volume, BgmManager::VOL_GAME);
  EXPECT_TRUE(music->IsPlaying());

  auto synths = world->FindAll<EngineSoundSynth>();
  ASSERT_EQ(synths.size(), 1u) << "the player's copy only; the templates stay switched off";
  EXPECT_EQ(synths[0]->GetNode().Name(), "PlayerEngine_StockTwin");
  EXPECT_EQ(synths[0]->role, EngineSoundSynth::Role::Player);
  EXPECT_GT(synths[0]->engineRpm, 0);
  // Music, the plain engine and skid loops and every synthesiser voice go to the device.
  EXPECT_GE(Mixer().VoicesSubmitted(), 3u + synths[0]->Voices().size());
}

}  // namespace
}  // namespace km::test
