#pragma once
// Uploads the analytics log to the online database in batches. The log itself
// (analytics.jsonl) is the queue: events past the offset in analytics.sent have not been
// confirmed by the server. A batch is one write of {event id: event} into the device's record
// under "events"; only when the server has answered is the offset moved on (written whole:
// temporary file, fsync, rename). A kill between the two sends the batch again, and since the
// ids name the same children, nothing counts twice; nothing is lost either.
//
// Failures are retried with a growing pause; a server that refuses the device (401) or keeps
// no more of its events (413) is not asked again this run. When more than maxQueued events
// wait (a long time offline), the oldest are not uploaded: they stay in the local log.
#include <memory>
#include <string>
#include <vector>

#include "platform/online/Database.h"

namespace km::online {

class AnalyticsUploader {
 public:
  struct Tuning {
    size_t batchSize = 100;         ///< events per write (1..500)
    size_t maxQueued = 1000;        ///< most events waiting for upload before the oldest are given up
    double firstRetrySeconds = 2;   ///< pause after the first failure (s); doubles per failure
    double maxRetrySeconds = 300;   ///< longest pause between attempts (s)
  };

  // Starts the upload thread at once. recordPath: the device's record, e.g. {"events", id}.
  AnalyticsUploader(std::unique_ptr<DbBackend> backend, std::vector<std::string> recordPath);
  AnalyticsUploader(std::unique_ptr<DbBackend> backend, std::vector<std::string> recordPath, Tuning tuning);
  ~AnalyticsUploader();  // ends a request in flight and waits for the thread
  AnalyticsUploader(const AnalyticsUploader&) = delete;
  AnalyticsUploader& operator=(const AnalyticsUploader&) = delete;

  // A new event is in the log (any thread).
  void Notify();
  // Events confirmed by the server so far in this run (any thread).
  size_t Uploaded() const;

  static std::string SentFilePath();
  // Marks every event in the log now as never to be uploaded (they stay in the log): events
  // logged while the player had not said yes to sharing them. Call it with no uploader running.
  // False when the mark could not be written.
  static bool SkipLogged();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace km::online
