#include "platform/core/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"

namespace km::Prefs {
namespace {
using Value = std::variant<int, float, std::string>;

struct Store {
  bool loaded = false;
  std::filesystem::path file;
  std::map<std::string, Value> values;
};

Store& S() {
  static Store store;
  return store;
}

std::filesystem::path FilePath() { return Paths::DataDir() / "prefs.json"; }

void MoveAside(const std::filesystem::path& file, const std::string& why) {
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  std::filesystem::path aside = file;
  aside += ".damaged-" + std::to_string(stamp);
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  LogWarning(Str("preferences file ", file.string(), " is damaged (", why, "); kept as ", aside.string(),
                 " and starting with empty preferences"));
}

void Parse(Store& s, const std::string& text) {
  nlohmann::json doc = nlohmann::json::parse(text);  // throws on damage
  if (!doc.is_object() || !doc.contains("values") || !doc["values"].is_object())
    throw std::runtime_error("no \"values\" object");
  std::map<std::string, Value> values;
  for (auto& [key, entry] : doc["values"].items()) {
    const std::string type = entry.value("type", "");
    const nlohmann::json& v = entry.at("value");
    if (type == "int" && v.is_number_integer()) values[key] = v.get<int>();
    else if (type == "float" && v.is_number()) values[key] = v.get<float>();
    else if (type == "string" && v.is_string()) values[key] = v.get<std::string>();
    else throw std::runtime_error("entry \"" + key + "\" has no valid type and value");
  }
  s.values = std::move(values);
}

Store& Loaded() {
  Store& s = S();
  std::filesystem::path file = FilePath();
  if (s.loaded && s.file == file) return s;
  s.loaded = true;
  s.file = file;
  s.values.clear();
  std::ifstream in(file, std::ios::binary);
  if (!in) return s;  // no file yet: empty preferences
  std::stringstream buffer;
  buffer << in.rdbuf();
  try {
    Parse(s, buffer.str());
  } catch (const std::exception& e) {
    s.values.clear();
    in.close();
    MoveAside(file, e.what());
  }
  return s;
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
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
void SetFloat(const std::string& key, float value) { Loaded().values[key] = value; }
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
  nlohmann::json values = nlohmann::json::object();
  for (auto& [key, value] : s.values) {
    if (auto* i = std::get_if<int>(&value)) values[key] = {{"type", "int"}, {"value", *i}};
    else if (auto* f = std::get_if<float>(&value)) values[key] = {{"type", "float"}, {"value", *f}};
    else values[key] = {{"type", "string"}, {"value", std::get<std::string>(value)}};
  }
  std::string text = nlohmann::json{{"version", 1}, {"values", values}}.dump(1);

  std::filesystem::path tmp = s.file;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
  return true;
}

void Reload() { S().loaded = false; }

}  // namespace km::Prefs
