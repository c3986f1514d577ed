/*
 * Finds sounds by name and turns them into clips, from the resource library, a registered
 * generator, or an Ogg or WAV file. A background generator yields an empty placeholder at once,
 * and a worker thread loads the samples from the cache or makes them. The main thread then moves
 * the result into that same placeholder in Update, so whoever holds the clip gets the sound
 * without asking again. The mutex covers only the worker's queues, so the functions that touch the
 * library, the generators or the pending list belong on the main thread. The file also holds the
 * decoders, a WAV encoder and the conversion to 16 bits.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstring>
#include <map>
#include <cmath>

#include "platform/audio/SoundCache.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Resources.h"

#include <vorbis/vorbisfile.h>

namespace km::AudioClips {
namespace {
// The shape and version serve background clips only; a generator run directly in Find uses
// neither. The version goes to the cache on load and store.
struct Registration {
  Generator generator;
  bool background = false;
  ClipShape shape;
  uint32_t version = 0;
};
// Built on first use, so registering from another file's static initialiser works whatever the
// start-up order.
std::map<std::string, Registration>& Generators() {
  static std::map<std::string, Registration> generators;
  return generators;
}

bool Usable(const std::shared_ptr<AudioClip>& clip) {
  return clip && clip->SampleCount() > 0 && clip->channels > 0 && clip->sampleRate > 0;
}

// One worker thread makes background clips in the order they were asked for. It only runs the
// generator and reads or writes the cache; everything else (the clip library, the log, the
// clip the sources hold) is touched on the main thread in Update.
class SoundWorker {
 public:
  // Carries its own copy of the registration, so replacing or erasing a generator does not disturb
  // a job already queued.
  struct Job {
    std::string name;
    Registration registration;
    std::filesystem::path cacheDir;
    std::shared_ptr<AudioClip> placeholder;
    std::shared_ptr<AudioClip> made;  // filled by the worker
    std::vector<std::string> notes;   // log lines for the main thread
  };

  ~SoundWorker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      // Jobs not yet begun are dropped, but join still waits for the one under way.
      queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Add(Job job) {
    {
      std::lock_guard lock(mutex_);
      // Counts jobs from here until TakeFinished or Cancel hands them out, so it covers the
      // queued, the running and the finished ones.
      ++outstanding_;
      queue_.push_back(std::move(job));
      // The thread starts with the first job, so a run without background sounds has none.
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
  }

  std::vector<Job> TakeFinished() {
    std::lock_guard lock(mutex_);
    std::vector<Job> out = std::move(finished_);
    // A moved-from vector is only promised to be valid, not empty.
    finished_.clear();
    outstanding_ -= out.size();
    return out;
  }

  // Drops the jobs not yet begun (returned, so their clips can be forgotten) and waits for the
  // one under way.
  std::vector<Job> Cancel() {
    std::unique_lock lock(mutex_);
    std::vector<Job> dropped(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    outstanding_ -= dropped.size();
    // The job under way is not returned here. It lands in finished_ and is collected by the next
    // TakeFinished.
    done_.wait(lock, [&] { return busy_ == nullptr; });
    return dropped;
  }

  void WaitFor(const AudioClip* clip) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] {
      // With no clip given, wait until each outstanding job is finished, which means nothing is
      // queued or running.
      if (!clip) return finished_.size() == outstanding_;
      for (const Job& j : finished_)
        if (j.placeholder.get() == clip) return true;
      // A clip found in no list has been collected or cancelled already. The wait then ends at
      // once instead of hanging.
      bool queued = busy_ == clip;
      for (const Job& j : queue_) queued = queued || j.placeholder.get() == clip;
      return !queued;
    });
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Tested before the queue is read, because the destructor wakes the thread with an empty
      // queue.
      if (stop_) return;
      Job job = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the pop, so a waiting thread sees the job in the queue, in
      // busy_ or in finished_, with no gap between them.
      busy_ = job.placeholder.get();
      // The lock is released while the sound is made, so Add and TakeFinished are not held up by a
      // slow generator.
      lock.unlock();
      Make(job);
      lock.lock();
      busy_ = nullptr;
      finished_.push_back(std::move(job));
      done_.notify_all();
    }
  }

  static void Make(Job& job) {
    MakeSamples(job);
    // Converted here, off the main thread (a clip read from an older cache file still has floats).
    if (job.made && job.registration.shape.as16Bit) job.made->KeepAs16Bit();
  }

  static void MakeSamples(Job& job) {
    std::string problem;
    const Registration& r = job.registration;
    // An empty directory turns the cache off, for loading here and for storing below.
    if (!job.cacheDir.empty()) {
      job.made = SoundCache::Load(job.cacheDir, job.name, r.version, problem);
      if (!problem.empty())
        job.notes.push_back(Str("audio: the cached sound \"", job.name, "\" is not usable (", problem,
                                "); it is made again"));
      // A cached clip whose layout differs from the registered one is passed over and made again,
      // even if its version matched.
      if (Usable(job.made) && job.made->channels == r.shape.channels && job.made->sampleRate == r.shape.sampleRate)
        return;
    }
    job.made = r.generator ? r.generator() : nullptr;
    // Stored as it will be held, so that the next start reads it back ready.
    if (job.made && r.shape.as16Bit) job.made->KeepAs16Bit();
    // A result without sound is not stored; Update reports it from the main thread.
    if (!Usable(job.made) || job.cacheDir.empty()) return;
    if (!SoundCache::Store(job.cacheDir, job.name, r.version, *job.made, problem))
      job.notes.push_back(Str("audio: the sound \"", job.name, "\" is not cached: ", problem));
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job> queue_;
  std::vector<Job> finished_;
  size_t outstanding_ = 0;
  const AudioClip* busy_ = nullptr;
  bool stop_ = false;
  std::thread thread_;
};

SoundWorker& Worker() {
  static SoundWorker worker;
  return worker;
}

// Clips handed out and not yet filled in.
std::vector<std::shared_ptr<AudioClip>>& Pending() {
  static std::vector<std::shared_ptr<AudioClip>> pending;
  return pending;
}

// Stays empty when there is no data directory, which MakeSamples takes as no cache.
std::filesystem::path CacheDir() {
  std::filesystem::path data = Paths::DataDir();
  return data.empty() ? data : data / "sound-cache";
}

std::shared_ptr<AudioClip> StartInBackground(const std::string& name, const Registration& r) {
  auto placeholder = std::make_shared<AudioClip>();
  placeholder->name = name;
  // The registered layout is filled in now, so a holder can read the channels and rate before any
  // samples exist.
  placeholder->sampleRate = r.shape.sampleRate;
  placeholder->channels = r.shape.channels;
  // Stored before the job is queued, so a second Find for this name returns the same placeholder
  // instead of starting another job.
  Resources::Put(name, placeholder);
  Pending().push_back(placeholder);
  Worker().Add({name, r, CacheDir(), placeholder, nullptr, {}});
  return placeholder;
}

// Bytes are read lowest first, whatever the machine's own order: 44 AC 00 00 in hex is 44100. The
// top byte is widened before its shift, since a set high bit would not fit a signed int.
uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutU32(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutU16(std::vector<unsigned char>& out, uint16_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

// Logs the reason and returns null, so a decoder can give up in one statement.
std::shared_ptr<AudioClip> Bad(const std::string& name, const std::string& why) {
  LogWarning(Str("audio: cannot read the sound \"", name, "\": ", why));
  return nullptr;
}
}  // namespace

// An empty generator removes the name. A clip already in the library is untouched, and Find goes
// on returning it.
void RegisterGenerator(const std::string& name, Generator generator) {
  if (generator) Generators()[name] = {std::move(generator), false, {}, 0};
  else Generators().erase(name);
}

void RegisterBackgroundGenerator(const std::string& name, Generator generator, ClipShape shape, uint32_t version) {
  if (generator) Generators()[name] = {std::move(generator), true, shape, version};
  else Generators().erase(name);
}

void Update() {
  if (Pending().empty()) return;
  for (SoundWorker::Job& job : Worker().TakeFinished()) {
    for (const std::string& note : job.notes) LogWarning(note);
    // Removed before the result is checked, so a failed sound does not count as pending for good.
    // Its placeholder stays in the library without samples, and later calls to Find return it
    // without another try.
    std::erase(Pending(), job.placeholder);
    if (!Usable(job.made)) {
      LogWarning(Str("audio: the generator of \"", job.name, "\" made no sound"));
      continue;
    }
    if (job.made->channels != job.placeholder->channels || job.made->sampleRate != job.placeholder->sampleRate)
      LogWarning(Str("audio: \"", job.name, "\" came out as ", job.made->channels, " channel(s) at ",
                     job.made->sampleRate, " Hz, not as registered"));
    // The made clip's own layout wins over the registered one, because the samples are laid out by
    // it. The contents are moved into the placeholder rather than replacing it, since other code
    // may already hold that pointer.
    job.placeholder->sampleRate = job.made->sampleRate;
    job.placeholder->channels = job.made->channels;
    job.placeholder->samples = std::move(job.made->samples);
    job.placeholder->pcm16 = std::move(job.made->pcm16);
  }
}

bool IsPending(const std::shared_ptr<AudioClip>& clip) {
  return clip && std::find(Pending().begin(), Pending().end(), clip) != Pending().end();
}

std::shared_ptr<AudioClip> FindNow(const std::string& name) {
  std::shared_ptr<AudioClip> clip = Find(name);
  if (IsPending(clip)) {
    // Waiting alone is not enough: the samples reach the clip only when Update moves them over.
    Worker().WaitFor(clip.get());
    Update();
  }
  return clip;
}

void CancelBackgroundWork() {
  for (SoundWorker::Job& job : Worker().Cancel()) {
    std::erase(Pending(), job.placeholder);
    // The name is forgotten only if it still leads to this placeholder, so a clip stored under it
    // since then survives. Once forgotten, the next Find starts the sound afresh.
    if (Resources::Get<AudioClip>(job.name) == job.placeholder) Resources::Forget(job.name);
  }
  // Cancel waited for the job under way, so its result can be handed over now.
  Update();
}

void WaitForPending() {
  if (Pending().empty()) return;
  Worker().WaitFor(nullptr);
  Update();
}

bool HasGenerator(const std::string& name) { return Generators().count(name) > 0; }

// The whole table is copied, so later registrations do not alter what was saved.
std::any SaveGenerators() { return Generators(); }
void RestoreGenerators(const std::any& saved) {
  // Replaces the table rather than merging into it, and throws bad_any_cast if the value did not
  // come from SaveGenerators.
  Generators() = std::any_cast<const std::map<std::string, Registration>&>(saved);
}

std::vector<std::string> GeneratorNames() {
  std::vector<std::string> names;
  for (auto& [name, generator] : Generators()) names.push_back(name);
  return names;
}

std::shared_ptr<AudioClip> Find(const std::string& name) {
  // The library comes first, then generators, then files. This also returns placeholders that are
  // still being filled.
  if (auto made = Resources::Get<AudioClip>(name)) return made;
  auto gen = Generators().find(name);
  if (gen != Generators().end()) {
    if (gen->second.background) return StartInBackground(name, gen->second);
    std::shared_ptr<AudioClip> clip = gen->second.generator();
    if (clip && !clip->samples.empty() && clip->channels > 0 && clip->sampleRate > 0) {
      clip->name = name;
      Resources::PutRebuildable(name, clip);
      return clip;
    }
    // A registered name does not fall back to a file of the same name when its generator fails.
    LogWarning(Str("audio: the generator of \"", name, "\" made no sound"));
    return nullptr;
  }
  for (const std::string& base : {name, "sounds/" + name}) {
    auto path = Resources::FindFile(base, {".ogg", ".wav"});
    if (!path) continue;
    // Only the extension just found is passed on, so the bytes match the decoder picked below.
    auto bytes = Resources::ReadBytes(base, {path->extension().string()});
    if (!bytes) return Bad(name, "the file cannot be opened");
    auto clip = path->extension() == ".ogg" ? DecodeOgg(*bytes, name) : DecodeWav(*bytes, name);
    if (clip) Resources::PutRebuildable(name, clip);
    return clip;
  }
  return nullptr;
}

std::shared_ptr<AudioClip> DecodeWav(const std::vector<unsigned char>& bytes, const std::string& name) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return Bad(name, "not a RIFF/WAVE file");
  int format = 0, channels = 0, rate = 0, bits = 0;
  const unsigned char* data = nullptr;
  size_t dataSize = 0;
  size_t at = 12;
  // Walks the chunks in whatever order they come, passing over unknown ones. Each has an 8-byte
  // header, a tag and a size, before its body.
  while (at + 8 <= bytes.size()) {
    const unsigned char* chunk = bytes.data() + at;
    size_t size = U32(chunk + 4);
    size_t body = at + 8;
    size_t available = bytes.size() - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || available < 16) return Bad(name, "short format chunk");
      format = U16(chunk + 8);
      channels = U16(chunk + 10);
      rate = static_cast<int>(U32(chunk + 12));
      bits = U16(chunk + 22);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      dataSize = std::min(size, available);  // a cut-off file keeps what arrived
    }
    // A chunk that claims more than is left ends the walk; a cut-off data chunk has been noted by
    // then.
    if (size > available) break;
    // Chunks are padded to an even length: a body of 5 bytes at offset 20 puts the next chunk at
    // 26.
    at = body + size + (size & 1);
  }
  if (!data) return Bad(name, "no sample data");
  // Also catches a file without a format chunk, where the channels and rate are still 0.
  if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000) return Bad(name, "unsupported channel count or rate");
  bool pcm16 = format == 1 && bits == 16, float32 = format == 3 && bits == 32;
  if (!pcm16 && !float32) return Bad(name, Str("unsupported sample format ", format, "/", bits, " bits"));
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->channels = channels;
  clip->sampleRate = rate;
  size_t bytesPerFrame = static_cast<size_t>(channels) * (bits / 8);
  // Rounds down, dropping a partial frame at the end: 10 bytes of 16-bit stereo at 4 bytes a frame
  // give 2 frames, or 4 samples.
  size_t frames = dataSize / bytesPerFrame;
  clip->samples.resize(frames * channels);
  for (size_t i = 0; i < clip->samples.size(); ++i) {
    if (pcm16) {
      // The cast to a signed type restores negative values. -32768 becomes exactly -1, and 32767
      // lands just below 1.
      clip->samples[i] = static_cast<int16_t>(U16(data + 2 * i)) / 32768.0f;
    } else {
      float v;
      // Copied rather than read through a float pointer, as the data may start at an address not
      // aligned for one.
      std::memcpy(&v, data + 4 * i, 4);
      clip->samples[i] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    }
  }
  if (clip->samples.empty()) return Bad(name, "no whole sample frame");
  return clip;
}

namespace {
// The decoder reads the file straight from memory through these.
struct MemoryStream {
  // Borrowed, so the bytes must outlive the stream. Reads and seeks keep the position within 0 and
  // the size, so the subtraction in ReadMemory cannot wrap.
  const std::vector<unsigned char>* bytes;
  size_t at = 0;
};
size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
  auto* m = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  // Like fread, hands out whole items only and returns how many: with 10 bytes left and items of
  // 4, at most 2.
  const size_t n = std::min(count, (m->bytes->size() - m->at) / size);
  if (n == 0) return 0;
  std::memcpy(out, m->bytes->data() + m->at, n * size);
  m->at += n * size;
  return n;
}
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemoryStream*>(source);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m->at) : int64_t(m->bytes->size());
  const int64_t to = base + offset;
  // A refused seek leaves the position as it was. The very end is a valid place, where the next
  // read returns 0.
  if (to < 0 || to > int64_t(m->bytes->size())) return -1;
  m->at = static_cast<size_t>(to);
  return 0;
}
long TellMemory(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->at); }

// A sound longer than this is not one of ours: refusing it keeps a damaged length from asking
// for gigabytes.
constexpr double kLongestOggSeconds = 30 * 60;
}  // namespace

std::shared_ptr<AudioClip> DecodeOgg(const std::vector<unsigned char>& bytes, const std::string& name) {
  MemoryStream stream{&bytes};
  OggVorbis_File file;
  // There is no close function, because the bytes belong to the caller.
  const ov_callbacks io{&ReadMemory, &SeekMemory, nullptr, &TellMemory};
  if (int error = ov_open_callbacks(&stream, &file, nullptr, 0, io); error != 0)
    return Bad(name, Str("not an Ogg Vorbis stream (error ", error, ")"));
  const vorbis_info* info = ov_info(&file, -1);
  // From a successful open onwards, each way out has to call ov_clear, or the decoder's memory
  // leaks.
  if (!info || info->channels < 1 || info->channels > 8 || info->rate < 8000 || info->rate > 192000) {
    ov_clear(&file);
    return Bad(name, "the stream's channels or sample rate are not a sound's");
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->channels = info->channels;
  clip->sampleRate = static_cast<int>(info->rate);
  // Counted in single samples over all channels: 48000 Hz stereo allows 1800 * 48000 * 2 =
  // 172,800,000.
  const size_t most = static_cast<size_t>(kLongestOggSeconds * info->rate) * static_cast<size_t>(info->channels);
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    long frames = ov_read_float(&file, &pcm, 4096, &section);
    if (frames == OV_HOLE) continue;  // a gap in the data: skip it, the rest still plays
    if (frames < 0) {
      ov_clear(&file);
      return Bad(name, Str("the stream is damaged (error ", frames, ")"));
    }
    if (frames == 0) break;
    // A stream may change its layout between sections; only the first layout is ours.
    const vorbis_info* now = ov_info(&file, section);
    if (!now || now->channels != clip->channels) {
      ov_clear(&file);
      return Bad(name, "the stream changes its channels part way");
    }
    // Checked before appending, so the vector does not grow past the limit.
    if (clip->samples.size() + size_t(frames) * clip->channels > most) {
      ov_clear(&file);
      return Bad(name, "the stream is longer than any sound of the game");
    }
    // The decoder gives one array per channel, while clips hold the channels interleaved: left 0,
    // right 0, left 1, right 1.
    for (long f = 0; f < frames; ++f)
      for (int c = 0; c < clip->channels; ++c) {
        float v = pcm[c][f];
        clip->samples.push_back(std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f);
      }
  }
  ov_clear(&file);
  if (clip->samples.empty()) return Bad(name, "the stream holds no samples");
  return clip;
}

std::vector<unsigned char> EncodeWav(const AudioClip& clip) {
  std::vector<unsigned char> out;
  uint32_t dataBytes = static_cast<uint32_t>(clip.SampleCount() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The 36 bytes are what follows this field besides the samples: 4 for WAVE, 24 for the format
  // chunk and 8 for the data chunk's header.
  PutU32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(out, 16);
  PutU16(out, 1);
  PutU16(out, static_cast<uint16_t>(clip.channels));
  PutU32(out, static_cast<uint32_t>(clip.sampleRate));
  // Bytes per second: 44100 Hz stereo gives 176400.
  PutU32(out, static_cast<uint32_t>(clip.sampleRate * clip.channels * 2));
  PutU16(out, static_cast<uint16_t>(clip.channels * 2));
  PutU16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutU32(out, dataBytes);
  for (size_t i = 0; i < clip.SampleCount(); ++i) {
    // Scaling by 32767 keeps +1 within 16 bits. DecodeWav divides by 32768, so a full-scale sample
    // comes back very slightly quieter.
    int v = static_cast<int>(std::lround(std::clamp(clip.Sample(i), -1.0f, 1.0f) * 32767.0f));
    PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  return out;
}

}  // namespace km::AudioClips

namespace km {

namespace {
// Rounded half away from zero, as std::lround does, without a library call for each of the
// millions of samples a start makes: within ±32767 the cut towards zero and what it leaves
// are exact.
int16_t Pcm16Of(float v) {
  // Expects a finite value from -1 to 1, which KeepAs16Bit ensures. For 0.5 the scaled value is
  // 16383.5, cut to 16383 with 0.5 left over, and so rounded to 16384; -0.5 gives -16384.
  const float scaled = v * 32767.0f;
  const int whole = static_cast<int>(scaled);
  const float rest = scaled - static_cast<float>(whole);
  return static_cast<int16_t>(whole + (rest >= 0.5f) - (rest <= -0.5f));
}
}  // namespace

void AudioClip::KeepAs16Bit() {
  // Makes a second call harmless: the floats are gone by then, and going on would resize pcm16 to
  // nothing.
  if (samples.empty()) return;
  pcm16.resize(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    // A NaN or infinity becomes silence, as converting one to an integer is undefined.
    float v = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
    pcm16[i] = Pcm16Of(v);
  }
  // Swapping with an empty vector gives the memory back, where clear() would keep it reserved.
  std::vector<float>().swap(samples);
}

}  // namespace km
