/*
 * Keeps one music source playing across scenes and fades it to the volume each scene calls for.
 * OnCreate claims `instance`, starts the track and registers OnSceneLoaded, which restarts a
 * stopped track, rechecks the listener and starts a new Fade. OnDestroy undoes the claim and the
 * registration.
 */
#include "fx/BgmManager.h"

#include "platform/audio/AudioClip.h"
#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"

using namespace km;

void BgmManager::Bootstrap() {
  World* world = World::Current();
  if (instance || !world) return;
  world->CreateNode("BGM")->Add<BgmManager>();
}

float BgmManager::TargetVolume(const std::string& sceneName) {
  // Searching backwards from position 0 can match only at the start of the name.
  return sceneName.rfind("GamePlay", 0) == 0 ? VOL_GAME : VOL_MENU;
}

void BgmManager::OnCreate() {
  // A duplicate leaves before it registers anything, and OnDestroy then skips it because
  // `instance` is another object.
  if (instance && instance.Get() != this) {
    GetWorld().Destroy(&GetNode());
    return;
  }
  instance = this;
  GetWorld().KeepAcrossLoads(&GetNode());

  auto* source = GetNode().Add<AudioSource>();
  source->clip = AudioClips::Find(CLIP_RES);
  source->loop = true;
  source->playOnStart = false;
  source->spatialBlend = 0;
  source->ignorePause = true;
  source->bus = AudioBus::Music;  // the player's music volume, not the effects one
  source->volume = TargetVolume(GetWorld().ActiveSceneName());
  src = source;
  if (source->clip) source->Play();
  else Log(Str("BgmManager: the music track \"", CLIP_RES, "\" is not among the packaged sounds; no music"));

  auto* listener = GetNode().Add<AudioListener>();
  listener->SetEnabled(false);
  ownListener = listener;
  CheckListener();

  sceneHandler_ = GetWorld().AddSceneLoadedHandler([this](const std::string& name) { OnSceneLoaded(name); });
}

void BgmManager::OnDestroy() {
  if (instance.Get() != this) return;
  // The handler captures `this`, so it must not outlive the player.
  if (sceneHandler_) GetWorld().RemoveSceneLoadedHandler(sceneHandler_);
  sceneHandler_ = 0;
  instance.Reset();
}

void BgmManager::CheckListener() {
  AudioListener* own = ownListener.Get();
  if (!own) return;
  bool sceneHasOne = false;
  for (AudioListener* l : GetWorld().FindAll<AudioListener>())
    if (l != own && l->Enabled()) sceneHasOne = true;
  own->SetEnabled(!sceneHasOne);
}

void BgmManager::OnSceneLoaded(const std::string& sceneName) {
  AudioSource* source = src.Get();
  if (!source) return;
  if (source->clip && !source->IsPlaying()) source->Play();
  CheckListener();
  // Two fades at once would both write the volume.
  if (fadeCo) StopRoutine(fadeCo);
  fadeCo = 0;
  fadeCo = StartRoutine(Fade(TargetVolume(sceneName)));
}

Routine BgmManager::Fade(float target) {
  // Starting from the current volume lets an interrupted fade continue without a jump. From 0.7 to
  // 0.3, half the time gives 0.5.
  float start = src ? src->volume : target;
  double elapsed = 0;
  while (true) {
    if (elapsed >= FADE_SECONDS) {
      if (src) src->volume = target;
      fadeCo = 0;
      co_return;
    }
    elapsed += Time::UnscaledDelta();
    if (src) src->volume = start + Clamp01(static_cast<float>(elapsed / FADE_SECONDS)) * (target - start);
    co_await NextFrame{};
  }
}
