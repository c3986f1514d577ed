#pragma once
// One game per data folder. Two games writing one folder would each save the preferences they
// hold in memory over the other's, so the second one to start says so and stops instead: the
// first holds a lock on <data dir>/kotamoto.lock for as long as it runs (flock; the system lets
// go of it when the process ends, however it ends, so a crash never leaves the folder locked).
#include <filesystem>
#include <string>

namespace km::DataLock {

enum class Outcome {
  Held,        // this process has the folder (again, when it already had it)
  Busy,        // another process has it: `why` says which
  Unavailable  // no lock could be made (a read-only folder): the run goes on without one
};
Outcome Acquire(const std::filesystem::path& dir, std::string& why);

}  // namespace km::DataLock
