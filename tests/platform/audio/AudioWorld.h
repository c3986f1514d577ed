#pragma once
// A headless world whose mixer has the audio driver this fixture names: a made-up one runs the
// mixer without a device (voices advance with the frame time, so tests are exact), "disk"
// writes what comes out to a file.
#include <cstdlib>
#include <string>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "tests/platform/audio/AudioTestClips.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {

class AudioWorld : public HeadlessWorld {
 protected:
  virtual const char* Driver() const { return "no-such-driver"; }
  void SetUp() override {
    const char* before = std::getenv("SDL_AUDIODRIVER");
    savedDriver = before ? before : "";
    setenv("SDL_AUDIODRIVER", Driver(), 1);
    HeadlessWorld::SetUp();
  }
  void TearDown() override {
    HeadlessWorld::TearDown();
    if (savedDriver.empty()) unsetenv("SDL_AUDIODRIVER");
    else setenv("SDL_AUDIODRIVER", savedDriver.c_str(), 1);
  }
  AudioListener* Listener(const vec3& at = vec3(0)) {
    Node* n = world->CreateNode("Ears");
    n->SetPosition(at);
    return n->Add<AudioListener>();
  }
  AudioSource* Source(std::shared_ptr<AudioClip> clip, bool loop = false, const std::string& name = "Speaker") {
    auto* s = world->CreateNode(name)->Add<AudioSource>();
    s->clip = std::move(clip);
    s->loop = loop;
    return s;
  }
  AudioMixer& Mixer() { return world->System<AudioMixer>(); }

  std::string savedDriver;
};

}  // namespace km::test
