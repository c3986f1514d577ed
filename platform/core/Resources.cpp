#include "platform/core/Resources.h"

#include <fstream>
#include <map>
#include <sstream>
#include <typeindex>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"

namespace km::Resources {
namespace {
struct Entry {
  std::shared_ptr<void> object;
  std::type_index type;
  std::function<std::shared_ptr<void>()> make = nullptr;  // until the first request
};
std::map<std::string, Entry>& Objects() {
  static std::map<std::string, Entry> objects;
  return objects;
}

bool IsSafeName(const std::string& name) {
  // Names are relative paths inside the asset directory; nothing may climb out of it.
  if (name.empty() || name.front() == '/') return false;
  for (auto& part : std::filesystem::path(name))
    if (part == "..") return false;
  return true;
}
}  // namespace

std::optional<std::filesystem::path> FindFile(const std::string& name, const std::vector<std::string>& extensions) {
  if (!IsSafeName(name)) return std::nullopt;
  for (const std::string& ext : extensions) {
    std::filesystem::path p = Paths::AssetDir() / (name + ext);
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

std::optional<std::vector<unsigned char>> ReadBytes(const std::string& name, const std::vector<std::string>& extensions) {
  auto path = FindFile(name, extensions);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> ReadText(const std::string& name, const std::vector<std::string>& extensions) {
  auto bytes = ReadBytes(name, extensions);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void Put(const std::string& name, std::shared_ptr<void> object, const std::type_info& type) {
  Objects().insert_or_assign(name, Entry{std::move(object), std::type_index(type)});
}

std::shared_ptr<void> GetRaw(const std::string& name, const std::type_info& type) {
  auto& objects = Objects();
  auto it = objects.find(name);
  if (it == objects.end() || it->second.type != std::type_index(type)) return nullptr;
  Entry& entry = it->second;
  if (entry.make) {
    auto make = std::move(entry.make);
    entry.make = nullptr;
    entry.object = make();
  }
  return entry.object;
}

void PutLater(const std::string& name, std::function<std::shared_ptr<void>()> make, const std::type_info& type) {
  Objects().insert_or_assign(name, Entry{nullptr, std::type_index(type), std::move(make)});
}

bool Has(const std::string& name) { return Objects().count(name) > 0; }

void Forget(const std::string& name) { Objects().erase(name); }

std::any Save() { return Objects(); }
void Restore(const std::any& saved) { Objects() = std::any_cast<const std::map<std::string, Entry>&>(saved); }

}  // namespace km::Resources
