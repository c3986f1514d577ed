/*
 * Runs one background thread that reads finished lines of the local event log, packs them into
 * batches keyed by event id and patches them into the database. The thread tracks its place in the
 * log as a byte offset and saves it as it moves forward. Other threads raise a flag under a mutex
 * and wake it; reading, sending and retrying all happen on the thread itself. SkipLogged works
 * through the saved offset alone, so it has to run before an uploader is constructed, which reads
 * that offset once at its start.
 */
#include "platform/online/AnalyticsUpload.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Paths.h"
#include "platform/online/AnalyticsLog.h"
#include "platform/online/DbPath.h"
#include "platform/online/MainThread.h"

namespace km::online {
namespace {

using json = nlohmann::json;

struct Line {
  uint64_t end;  // offset just past the line's newline
  json record;   // discarded when damaged
};

// Whole lines from offset on; a last line without its newline is still being written.
std::vector<Line> ReadLines(const std::string& file, uint64_t offset) {
  std::vector<Line> lines;
  std::string why;
  auto whole = RegularFile::Read(file, why);
  if (!whole || offset >= whole->size()) return lines;
  const std::string text = whole->substr(static_cast<size_t>(offset));
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string body = text.substr(start, nl - start);
    if (body.empty()) continue;
    // Positions in text count from offset, so it is added back. With offset 100 and a first line
    // of 20 bytes, nl is 20 and end is 121, the first byte of the next line. Bad JSON gives a
    // discarded value instead of an exception, and stays in the list so that its end still moves
    // the offset.
    lines.push_back({offset + nl + 1, json::parse(body, nullptr, false)});
  }
  return lines;
}

// Replaces a file in one step: the content is written to a temporary file, flushed, then renamed
// over the old one. The flush has to come before the rename, or a power loss could leave the final
// name on a file whose bytes never reached the disk. A false result leaves the old file in place.
bool WriteWhole(const std::string& file, const std::string& content) {
  // A new file of ours: whatever stands at the temporary name (a crash's leftover, a pipe) goes.
  std::string temp = file + ".tmp";
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) return false;
  std::string dir = std::filesystem::path(file).parent_path().string();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace

struct AnalyticsUploader::Impl {
  std::unique_ptr<DbBackend> backend;
  std::vector<std::string> recordPath;
  Tuning tuning;
  std::string logFile, sentFile;
  // Guards stopping and notified, which other threads set. The paths, the tuning and the backend
  // pointer are filled in before the thread starts and not reassigned, so they are read without
  // it.
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  bool notified = true;  // look at the log once at start: a backlog may wait from earlier runs
  std::atomic<size_t> uploaded{0};
  std::thread thread;

  uint64_t ReadOffset() {
    std::string why;
    auto text = RegularFile::Read(sentFile, why);
    if (!text) {
      if (!why.empty()) WorkerWarning("[Analytics] " + sentFile + " is not read (" + why + "); the whole log will be uploaded again");
      return 0;
    }
    json state = json::parse(*text, nullptr, false);
    if (state.is_discarded() || !state.is_object() || !state.contains("offset") ||
        !state["offset"].is_number_unsigned()) {
      // Sending everything again is safe (the ids make it count once); skipping would lose events.
      WorkerWarning("[Analytics] " + sentFile + " is damaged; the whole log will be uploaded again");
      return 0;
    }
    uint64_t offset = state["offset"].get<uint64_t>();
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(logFile, ec);
    if (ec || offset > size) return 0;  // the log was replaced: start over
    return offset;
  }

  void SaveOffset(uint64_t offset) {
    if (!WriteWhole(sentFile, json{{"offset", offset}}.dump() + "\n"))
      WorkerWarning("[Analytics] cannot write " + sentFile + "; some events may be uploaded again");
  }

  // Waits for a reason to look at the log again; false when stopping.
  bool Wait(double seconds, bool untilNotified) {
    std::unique_lock<std::mutex> lock(mutex);
    // During a retry pause untilNotified is false, so a new event does not cut the pause short.
    // The flag stays set meanwhile, and the next open-ended wait returns at once.
    auto ready = [&] { return stopping || (untilNotified && notified); };
    if (seconds > 0)
      wake.wait_for(lock, std::chrono::duration<double>(seconds), ready);
    else
      wake.wait(lock, ready);
    if (untilNotified) notified = false;
    return !stopping;
  }

  void Run() {
    uint64_t offset = ReadOffset();
    double pause = 0;
    double backoff = 0;  // grows with each failure in a row, back to nothing after a success
    while (Wait(pause, pause == 0)) {
      std::vector<Line> lines = ReadLines(logFile, offset);
      if (lines.size() > tuning.maxQueued) {
        // With 1300 lines waiting and maxQueued at 1000, drop is 300 and the offset moves to the
        // end of lines[299]. It is saved at once so that a restart does not bring the dropped
        // lines back.
        size_t drop = lines.size() - tuning.maxQueued;
        offset = lines[drop - 1].end;
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(drop));
        SaveOffset(offset);
        WorkerWarning(Str("[Analytics] offline queue full: the ", drop,
                          " oldest events are not uploaded (they stay in analytics.jsonl)"));
      }
      pause = 0;
      while (!lines.empty()) {
        size_t count = std::min(lines.size(), tuning.batchSize);
        json children = json::object();
        for (size_t i = 0; i < count; ++i) {
          const json& r = lines[i].record;
          if (r.is_discarded() || !r.is_object() || !r.contains("event") || !r["event"].is_string()) {
            WorkerWarning(Str("[Analytics] a damaged line before byte ", lines[i].end, " is not uploaded"));
            continue;
          }
          // Lines written before events had ids are named by where they sit in the log.
          std::string id = r.contains("id") && r["id"].is_string() ? r["id"].get<std::string>()
                                                                   : "at" + std::to_string(lines[i].end);
          // An id that cannot be a key is replaced, because DbService refuses a whole write over
          // one bad child name, and the 400 would then skip the whole batch.
          if (!IsValidKey(id)) id = "at" + std::to_string(lines[i].end);
          json event = {{"event", r["event"]}};
          if (r.contains("t")) event["t"] = r["t"];
          if (r.contains("params") && r["params"].is_object()) event["params"] = r["params"];
          children[id] = std::move(event);
        }
        // A batch of nothing but damaged lines counts as sent without asking the server, so that
        // the offset can pass them.
        DbResult result = children.empty() ? DbResult{true, 200, "", {}, {}} : backend->Patch(recordPath, children);
        if (result.ok || result.status == 400) {
          if (!result.ok)
            WorkerWarning("[Analytics] the server refused a batch as malformed (" + result.error + "); it is skipped");
          offset = lines[count - 1].end;
          SaveOffset(offset);
          uploaded += children.size();
          backoff = 0;
          lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
          continue;
        }
        {
          std::lock_guard<std::mutex> lock(mutex);
          // Cancel can make a running request fail, so a failure during shutdown ends the thread
          // here without a warning or a retry.
          if (stopping) return;
        }
        // Refused for good: another device's record, or this device's record is as large as the
        // server keeps one (413). Asking again would only be refused again.
        if (result.status == 401 || result.status == 413) {
          WorkerWarning(std::string("[Analytics] the server ") +
                        (result.status == 413 ? "keeps no more of this device's events (" : "refused this device's events (") +
                        result.error + "); they stay in the local log");
          return;
        }
        // With the default tuning the pauses run 2, 4, 8 and so on up to 256, then stay at 300.
        backoff = backoff == 0 ? tuning.firstRetrySeconds : std::min(backoff * 2, tuning.maxRetrySeconds);
        pause = backoff;
        WorkerWarning(Str("[Analytics] upload failed (", result.error, "); trying again in ", pause, " s"));
        // Lines not yet sent are let go here; after the pause they are read from the log again,
        // together with those written since.
        break;
      }
    }
  }
};

AnalyticsUploader::AnalyticsUploader(std::unique_ptr<DbBackend> backend, std::vector<std::string> recordPath)
    : AnalyticsUploader(std::move(backend), std::move(recordPath), Tuning{}) {}

AnalyticsUploader::AnalyticsUploader(std::unique_ptr<DbBackend> backend, std::vector<std::string> recordPath,
                                     Tuning tuning)
    : impl_(std::make_unique<Impl>()) {
  impl_->backend = std::move(backend);
  impl_->recordPath = std::move(recordPath);
  // A batch size of 0 would make lines[count - 1] reach before the first line, hence the lower
  // bound of 1.
  tuning.batchSize = std::clamp<size_t>(tuning.batchSize, 1, 500);
  tuning.maxQueued = std::max<size_t>(tuning.maxQueued, 1);
  impl_->tuning = tuning;
  impl_->logFile = Analytics::FilePath();
  impl_->sentFile = SentFilePath();
  // The thread starts last because Run reads the fields above without a lock. It holds a plain
  // pointer to Impl, which stays valid since the destructor joins before impl_ is released.
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

AnalyticsUploader::~AnalyticsUploader() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  // stopping is set before the cancel, so that the request it ends is taken as a shutdown and not
  // as a failure to retry.
  impl_->backend->Cancel();
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void AnalyticsUploader::Notify() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->notified = true;
  }
  impl_->wake.notify_all();
}

size_t AnalyticsUploader::Uploaded() const { return impl_->uploaded.load(); }

bool AnalyticsUploader::SkipLogged() {
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(Analytics::FilePath(), ec);
  if (ec) return true;  // no log yet: nothing to skip
  if (!WriteWhole(SentFilePath(), json{{"offset", size}}.dump() + "\n")) {
    LogWarning("[Analytics] cannot write " + SentFilePath() + "; no event is uploaded this run, so that none logged before the yes leaves");
    return false;
  }
  return true;
}

std::string AnalyticsUploader::SentFilePath() { return (Paths::DataDir() / "analytics.sent").string(); }

}  // namespace km::online
