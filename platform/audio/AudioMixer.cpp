#include "platform/audio/AudioMixer.h"

#include "platform/audio/AudioClip.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"

namespace km {

namespace {
bool g_reportedNoDevice = false;

void Callback(void* user, Uint8* stream, int bytes) {
  // A stereo float frame is 8 bytes, so a 4096-byte buffer asks for 512 frames.
  static_cast<audio::MixCore*>(user)->Render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

// The silent driver throws whatever it is given away: the voices only move on, as they do
// without a device, and no sample is mixed for nobody.
void DiscardedCallback(void* user, Uint8* stream, int bytes) {
  std::memset(stream, 0, static_cast<size_t>(bytes));
  static_cast<audio::MixCore*>(user)->Render(nullptr, bytes / static_cast<int>(2 * sizeof(float)));
}

bool DriverDiscardsSound() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver && std::string(driver) == "dummy";
}

// Index in the upper 32 bits, generation below: index 3 and generation 2 give 0x300000002.
// BuildVoices sends this id and ApplyReports matches reports by it, so both must form it the same
// way.
uint64_t IdOf(const Object* o) { return (uint64_t(o->HandleIndex()) << 32) | o->HandleGeneration(); }

template <class T>
void EraseRef(std::vector<Ref<T>>& list, T* item) {
  // Drops refs that have gone empty along with the item itself.
  std::erase_if(list, [&](const Ref<T>& r) { return !r || r.Get() == item; });
}
}  // namespace

StereoGain SpatialGain(float spatialBlend, const vec3& sourcePosition, const vec3& listenerPosition,
                       const quat& listenerRotation, float minDistance, float maxDistance) {
  float blend = Clamp01(spatialBlend);
  if (blend <= 0) return {1, 1};
  // Turned into the listener's own axes, so that x is the distance to its right whichever way it
  // faces.
  vec3 local = glm::inverse(listenerRotation) * (sourcePosition - listenerPosition);
  float d = glm::length(local);
  float minD = std::max(minDistance, 0.01f);
  // Keeps the range from being negative; a maximum below the minimum becomes equal to it.
  float maxD = std::max(maxDistance, minD);
  float attenuation = 0;
  if (d < maxD) {
    attenuation = minD / std::max(d, minD);
    // With a minimum of 1 and a maximum of 11 the fade starts at 9; at distance 10 the gain is
    // 1/10 times (11 - 10) / 2, or 0.05.
    float fadeStart = maxD - 0.2f * (maxD - minD);
    if (d > fadeStart) attenuation *= (maxD - d) / (maxD - fadeStart);
  }
  float pan = d > 1e-4f ? Clamp(local.x / d, -1, 1) : 0.0f;
  // The nearer side is capped at 1 and the farther one falls: a pan of 0.5 gives about 0.71 left
  // and 1 right. Straight ahead both are 1.
  float l = std::min(1.0f, std::sqrt(1 - pan)), r = std::min(1.0f, std::sqrt(1 + pan));
  return {(1 - blend) + blend * attenuation * l, (1 - blend) + blend * attenuation * r};
}

namespace {
// Desktop Linux lists its sound cards here (no list: no sound support at all); elsewhere assume one.
bool SoundCardPresent() {
#if defined(__linux__) && !defined(__ANDROID__)
  std::ifstream cards("/proc/asound/cards");
  if (!cards) return false;
  std::string line;
  while (std::getline(cards, line))
    if (line.find("no soundcards") != std::string::npos) return false;
#endif
  return true;
}
}  // namespace

AudioMixer::AudioMixer(World&) {
  OpenDevice();
  appEvents_ = App::Subscribe([this](App::AppEvent e) {
    if (e == App::AppEvent::WillEnterBackground || e == App::AppEvent::DidEnterBackground) SuspendDevice(true);
    else if (e == App::AppEvent::DidEnterForeground) SuspendDevice(false);
  });
}

AudioMixer::~AudioMixer() {
  App::Unsubscribe(appEvents_);
  // Closed before core_ is destroyed, because the callback holds a pointer to it.
  if (device_) SDL_CloseAudioDevice(device_);
  if (sdlAudioUp_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioMixer::OpenDevice() {
  auto silent = [](const std::string& why) {
    if (!g_reportedNoDevice) Log(Str("audio: no sound device (", why, "); the game runs silent"));
    g_reportedNoDevice = true;
  };
  if (!std::getenv("SDL_AUDIODRIVER") && !SoundCardPresent()) {
    // Probing for a card that is not there makes the sound library print a page of errors;
    // the silent driver keeps the clock and every source running without any of that.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    silent("no sound card");
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent(SDL_GetError());
  sdlAudioUp_ = true;
  SDL_AudioSpec want{}, have{};
  want.freq = kPreferredRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kBufferFrames;
  want.callback = DriverDiscardsSound() ? &DiscardedCallback : &Callback;
  want.userdata = &core_;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) return silent(SDL_GetError());
  outputRate_ = have.freq > 0 ? have.freq : kPreferredRate;
  soundDiscarded_ = want.callback == &DiscardedCallback;
  SDL_PauseAudioDevice(device_, 0);
}

void AudioMixer::SuspendDevice(bool suspended) {
  // Both background events ask for a pause; the second one ends here.
  if (suspended == suspended_) return;
  suspended_ = suspended;
  if (device_) SDL_PauseAudioDevice(device_, suspended ? 1 : 0);
  Log(suspended ? "audio: the device is paused while the game is in the background" : "audio: the device plays again");
}

bool AudioMixer::DevicePlaying() const { return device_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING; }

void AudioMixer::Add(AudioSource* source) {
  if (std::none_of(sources_.begin(), sources_.end(), [&](auto& r) { return r.Get() == source; }))
    sources_.emplace_back(source);
}
void AudioMixer::Remove(AudioSource* source) { EraseRef(sources_, source); }
void AudioMixer::Add(AudioListener* listener) {
  if (std::none_of(listeners_.begin(), listeners_.end(), [&](auto& r) { return r.Get() == listener; }))
    listeners_.emplace_back(listener);
}
void AudioMixer::Remove(AudioListener* listener) { EraseRef(listeners_, listener); }

AudioListener* AudioMixer::ActiveListener() const {
  for (auto& l : listeners_)
    if (l && l->IsLive()) return l.Get();
  return nullptr;
}

void AudioMixer::ApplyReports() {
  auto reports = core_.Reports();
  // The voices report in the order the sources were handed over, so each search starts where
  // the last one matched (and wraps): a source's report is then found at the first look.
  size_t from = 0;
  for (auto& ref : sources_) {
    AudioSource* s = ref.Get();
    if (!s) continue;
    uint64_t id = IdOf(s);
    for (size_t k = 0, at = from; k < reports.size(); ++k, ++at) {
      if (at >= reports.size()) at = 0;
      const audio::VoiceReport& r = reports[at];
      if (r.id == id) {
        s->ReportPlayback(r.serial, r.position, r.ended);
        from = at + 1;
        break;
      }
    }
  }
}

namespace {
float g_busVolume[2] = {1.0f, 1.0f};
size_t BusIndex(AudioBus bus) { return bus == AudioBus::Music ? 0 : 1; }
}  // namespace

void AudioMixer::SetBusVolume(AudioBus bus, float volume) {
  // Anything not finite becomes full volume; other values are held to 0..1.
  g_busVolume[BusIndex(bus)] = std::isfinite(volume) ? Clamp01(volume) : 1.0f;
}
float AudioMixer::BusVolume(AudioBus bus) { return g_busVolume[BusIndex(bus)]; }
void AudioMixer::ResetBusVolumesForTests() { g_busVolume[0] = g_busVolume[1] = 1.0f; }

StereoGain AudioMixer::Heard(const AudioSource& s) const {
  AudioListener* listener = ActiveListener();
  if (!listener || s.mute) return {};
  StereoGain g = SpatialGain(s.spatialBlend, s.GetNode().Position(), listener->GetNode().Position(),
                             listener->GetNode().Rotation(), s.minDistance, s.maxDistance);
  float volume = Clamp01(s.volume) * BusVolume(s.bus);
  return {g.left * volume, g.right * volume};
}

std::vector<audio::VoiceCommand> AudioMixer::BuildVoices() const {
  std::vector<audio::VoiceCommand> voices;
  voices.reserve(sources_.size());
  // Nobody listening: nothing is heard, but the voices play on so they are in step later.
  AudioListener* listener = ActiveListener();
  vec3 ear = listener ? listener->GetNode().Position() : vec3(0);
  quat facing = listener ? listener->GetNode().Rotation() : kIdentity;
  for (auto& ref : sources_) {
    AudioSource* s = ref.Get();
    if (!s || !s->IsLive() || !s->IsPlaying() || !s->clip || s->clip->Frames() == 0) continue;
    audio::VoiceCommand v;
    v.id = IdOf(s);
    v.clip = s->clip;
    v.serial = s->PlaybackSerial();
    v.startPosition = s->PlaybackPosition();
    v.loop = s->loop;
    v.running = !paused_ || s->ignorePause;
    if (soundDiscarded_) {
      // Only mixing reads the gains, and nothing is mixed: the voices just move on.
      v.gainL = v.gainR = 0;
    } else {
      StereoGain g = SpatialGain(s->spatialBlend, s->GetNode().Position(), ear, facing, s->minDistance, s->maxDistance);
      float volume = s->mute || !listener ? 0.0f : Clamp01(s->volume) * BusVolume(s->bus);
      v.gainL = g.left * volume;
      v.gainR = g.right * volume;
    }
    v.rate = std::max(0.0f, s->pitch) * static_cast<double>(s->clip->sampleRate) / outputRate_;
    voices.push_back(std::move(v));
  }
  return voices;
}

void AudioMixer::OnAfterLateTick(World& world) {
  AudioClips::Update();  // clips the sound worker finished join in from this frame
  // Comes before BuildVoices, so the voices are built from what the sources have just been told.
  ApplyReports();
  auto voices = BuildVoices();
  lastVoices_ = voices.size();
  core_.Submit(std::move(voices));
  if (!device_) {
    // No audio thread: the voices advance here by the real time of the frame.
    int frames = static_cast<int>(std::lround(world.GetClock().unscaledDelta * outputRate_));
    core_.Render(nullptr, frames);
    ApplyReports();
  }
}

}  // namespace km
