#pragma once
// The analytics logger: events with at most one integer parameter, appended durably (one JSON
// object per line, fsync'd) to <data dir>/analytics.jsonl so that a crash never loses an event
// already reported as logged, and so that runs can be inspected from the command line
// (`cat analytics.jsonl`). Collection is off until switched on. Each line:
//   {"event": "race_finish", "t": 1766500000.5, "id": "<run>-<n>", "params": {"position": 2}}
// The log is also the upload queue (AnalyticsUpload.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace km::Analytics {

struct Event {
  std::string name;
  std::string parameter;         // empty when the event has none
  int64_t value = 0;
  double unixSeconds = 0;
  std::string id;                // unique per event, for uploads that may be sent twice
};

// Whether events can be stored here at all (the data directory can be created and written).
// Returns the reason when they cannot.
std::optional<std::string> Unavailable();
void SetCollectionEnabled(bool enabled);
bool CollectionEnabled();
// Throws std::runtime_error when collection is off or the event could not be stored.
void LogEvent(const std::string& name);
void LogEvent(const std::string& name, const std::string& parameter, int64_t value);
// Every event stored in the data directory, oldest first; damaged lines are skipped with a warning.
std::vector<Event> ReadEvents();
std::string FilePath();
void ResetForTests();

}  // namespace km::Analytics
