#include "platform/core/Prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"

namespace km::Prefs {
namespace {
using Value = std::variant<int, float, std::string>;

struct Store {
  bool loaded = false;
  // The file exists but could not be read: it is kept as it is and never saved over this run.
  bool unreadable = false;
  bool unreadableWarned = false;
  std::filesystem::path file;
  std::map<std::string, Value> values;
};

Store& S() {
  static Store store;
  return store;
}

std::filesystem::path FilePath() { return Paths::DataDir() / "prefs.json"; }

// A name beside `file` that no earlier copy holds, so two copies set aside in the same second
// never overwrite each other.
std::filesystem::path AsideName(const std::filesystem::path& file) {
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  std::filesystem::path aside = file;
  aside += ".damaged-" + std::to_string(stamp);
  return RegularFile::UnusedName(aside);
}

void MoveAside(const std::filesystem::path& file, const std::string& why) {
  const auto aside = AsideName(file);
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  LogWarning(Str("preferences file ", file.string(), " is damaged (", why, "); kept as ", aside.string(),
                 " and starting with empty preferences"));
}

// A file whose good entries are read while some are not: the whole file is copied aside first,
// because the next flush writes only the good ones.
void CopyAside(const std::filesystem::path& file, const std::vector<std::string>& badKeys) {
  const auto aside = AsideName(file);
  std::error_code ec;
  std::filesystem::copy_file(file, aside, ec);
  std::string keys;
  for (const auto& k : badKeys) keys += (keys.empty() ? "\"" : ", \"") + k + "\"";
  LogWarning(Str("preferences file ", file.string(), " has unreadable entries (", keys, "); they are dropped, the ",
                 "others kept, and the file as it was is kept as ", aside.string()));
}

// One stored entry, or nothing when it cannot be a value of its type. Integers beyond 32 bits
// are clamped rather than wrapped, so an out-of-range count can only ever read as the largest.
std::optional<Value> ParseEntry(const nlohmann::json& entry) {
  if (!entry.is_object() || !entry.contains("value") || !entry.contains("type")) return std::nullopt;
  const nlohmann::json& type = entry.at("type");
  const nlohmann::json& v = entry.at("value");
  if (!type.is_string()) return std::nullopt;
  if (type == "int") {
    if (v.is_number_unsigned()) return static_cast<int>(std::min<uint64_t>(v.get<uint64_t>(), INT_MAX));
    if (v.is_number_integer())
      return static_cast<int>(std::clamp<int64_t>(v.get<int64_t>(), INT_MIN, INT_MAX));
    return std::nullopt;
  }
  if (type == "float") {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(d);
  }
  if (type == "string" && v.is_string()) return v.get<std::string>();
  return std::nullopt;
}

// Throws when the file as a whole is not a store; bad single entries go to `badKeys`.
void Parse(Store& s, const std::string& text, std::vector<std::string>& badKeys) {
  nlohmann::json doc = nlohmann::json::parse(text);  // throws on damage
  if (!doc.is_object() || !doc.contains("values") || !doc["values"].is_object())
    throw std::runtime_error("no \"values\" object");
  std::map<std::string, Value> values;
  for (auto& [key, entry] : doc["values"].items()) {
    if (auto value = ParseEntry(entry)) values[key] = *value;
    else badKeys.push_back(key);
  }
  s.values = std::move(values);
}

// Reads the whole file. Nothing there means "no store yet"; anything else that stops a plain
// read (no permission, a folder, a pipe or a device in its place) is `unreadable`.
enum class ReadResult { Read, Missing, Unreadable };
ReadResult ReadFile(const std::filesystem::path& file, std::string& text, std::string& why) {
  auto read = RegularFile::Read(file, why);
  if (!read) return why.empty() ? ReadResult::Missing : ReadResult::Unreadable;
  text = std::move(*read);
  return ReadResult::Read;
}

Store& Loaded() {
  Store& s = S();
  std::filesystem::path file = FilePath();
  if (s.loaded && s.file == file) return s;
  s = Store{};
  s.loaded = true;
  s.file = file;
  std::string text, why;
  switch (ReadFile(file, text, why)) {
    case ReadResult::Missing:
      return s;  // no file yet: empty preferences
    case ReadResult::Unreadable:
      s.unreadable = true;
      LogWarning(Str("cannot read the preferences file ", file.string(), " (", why, "); it is kept as it is, ",
                     "and nothing is saved over it while the game runs"));
      return s;
    case ReadResult::Read:
      break;
  }
  try {
    std::vector<std::string> badKeys;
    Parse(s, text, badKeys);
    if (!badKeys.empty()) CopyAside(file, badKeys);
  } catch (const std::exception& e) {
    s.values.clear();
    MoveAside(file, e.what());
  }
  return s;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The temporary file is always a new file of ours, under a name no other writer uses (another
// process, or a crash's leftover, never has it unlinked from under it): created exclusively,
// never through a link that someone left at its name, readable by the owner only.
int CreateTemporary(const std::filesystem::path& file, std::filesystem::path& tmp) {
  static unsigned serial = 0;
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = file;
    tmp += Str(".tmp-", ::getpid(), "-", ++serial);
    int fd = ::open(tmp.c_str(), flags, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}
}  // namespace

int GetInt(const std::string& key, int fallback) {
  auto& v = Loaded().values;
  auto it = v.find(key);
  return it != v.end() && std::holds_alternative<int>(it->second) ? std::get<int>(it->second) : fallback;
}

float GetFloat(const std::string& key, float fallback) {
  auto& v = Loaded().values;
  auto it = v.find(key);
  return it != v.end() && std::holds_alternative<float>(it->second) ? std::get<float>(it->second) : fallback;
}

std::string GetString(const std::string& key, const std::string& fallback) {
  auto& v = Loaded().values;
  auto it = v.find(key);
  return it != v.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second)
                                                                          : fallback;
}

void SetInt(const std::string& key, int value) { Loaded().values[key] = value; }
void SetFloat(const std::string& key, float value) {
  // The file could not hold it (nor read it back): refuse it here, where the caller is.
  if (!std::isfinite(value)) {
    LogWarning(Str("preference \"", key, "\" not set: ", value, " cannot be stored"));
    return;
  }
  Loaded().values[key] = value;
}
void SetString(const std::string& key, const std::string& value) { Loaded().values[key] = value; }
bool Has(const std::string& key) { return Loaded().values.count(key) > 0; }
void Delete(const std::string& key) { Loaded().values.erase(key); }
void DeleteAll() { Loaded().values.clear(); }

std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  for (auto& [k, v] : Loaded().values) keys.push_back(k);
  return keys;
}

bool Flush() {
  Store& s = Loaded();
  if (s.unreadable) {
    if (!s.unreadableWarned)
      LogWarning(Str("preferences not saved: ", s.file.string(), " could not be read and is kept as it is"));
    s.unreadableWarned = true;
    return false;
  }
  nlohmann::json values = nlohmann::json::object();
  for (auto& [key, value] : s.values) {
    if (auto* i = std::get_if<int>(&value)) values[key] = {{"type", "int"}, {"value", *i}};
    else if (auto* f = std::get_if<float>(&value)) values[key] = {{"type", "float"}, {"value", *f}};
    else values[key] = {{"type", "string"}, {"value", std::get<std::string>(value)}};
  }
  std::string text = nlohmann::json{{"version", 1}, {"values", values}}.dump(1);

  std::filesystem::path tmp;
  int fd = CreateTemporary(s.file, tmp);
  if (fd < 0) {
    LogWarning(Str("cannot write preferences to ", tmp.string()));
    return false;
  }
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), s.file.c_str()) != 0) {
    LogWarning(Str("cannot save preferences to ", s.file.string()));
    ::unlink(tmp.c_str());
    return false;
  }
  int dir = ::open(s.file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  Paths::DataWritten();
  return true;
}

void Reload() { S().loaded = false; }

}  // namespace km::Prefs
