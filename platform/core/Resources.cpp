/*
 * Loads packaged files by name and keeps a process-wide table of objects made at run time. For a
 * file, the name is checked, FindFile turns it into a path by trying extensions, and ReadFile
 * loads the bytes; ReadBytes joins these steps and logs a failure, and ReadText builds on it.
 * Objects enter the table with their type through Put or PutLater, and GetRaw hands them out for
 * that same type, building a deferred one at its first request. The two halves share no state: a
 * file lookup does not consult the table.
 */
#include "platform/core/Resources.h"

#include <SDL.h>

#include <map>
#include <sstream>
#include <typeindex>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"

namespace km::Resources {
namespace {
struct Entry {
  std::shared_ptr<void> object;
  std::type_index type;
  bool rebuildable = false;
  std::function<std::shared_ptr<void>()> make = nullptr;  // until the first request
};
// Built at the first call, so registering from another file's static initialiser works whatever
// the initialisation order.
std::map<std::string, Entry>& Objects() {
  static std::map<std::string, Entry> objects;
  return objects;
}

bool IsSafeName(const std::string& name) {
  // Names are relative paths inside the asset directory; nothing may climb out of it.
  if (name.empty() || name.front() == '/') return false;
  // Whole path parts are compared: "a..b" passes, while "a/../b" is refused even though it would
  // stay inside.
  for (auto& part : std::filesystem::path(name))
    if (part == "..") return false;
  return true;
}
}  // namespace

std::optional<std::vector<unsigned char>> ReadFile(const std::filesystem::path& path, std::string* why) {
  auto fail = [&](const std::string& reason) -> std::optional<std::vector<unsigned char>> {
    if (why) *why = reason;
    return std::nullopt;
  };
#if !defined(__ANDROID__)
  // Only a regular file: a pipe or a device among the assets would hang the load that reads it.
  std::string refusal;
  auto text = RegularFile::Read(path, refusal);
  if (!text) return fail(refusal.empty() ? "it is not there" : refusal);
  return std::vector<unsigned char>(text->begin(), text->end());
#else
  SDL_RWops* in = SDL_RWFromFile(path.string().c_str(), "rb");
  if (!in) return fail("it is not there");
  Sint64 size = SDL_RWsize(in);
  std::vector<unsigned char> bytes;
  if (size > 0) {
    // A file that says how long it is is read in one go; a stream that does not, piece by piece.
    bytes.resize(static_cast<size_t>(size));
    size_t got = SDL_RWread(in, bytes.data(), 1, bytes.size());
    if (got != bytes.size()) {
      SDL_RWclose(in);
      return fail(Str("only ", got, " of its ", size, " bytes could be read"));
    }
  } else {
    unsigned char chunk[16384];
    size_t got;
    while ((got = SDL_RWread(in, chunk, 1, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  }
  SDL_RWclose(in);
  return bytes;
#endif
}

bool FileExists(const std::filesystem::path& path) {
#if !defined(__ANDROID__)
  // The error_code overload reports trouble as "not a regular file" instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
#endif
  SDL_RWops* in = SDL_RWFromFile(path.string().c_str(), "rb");
  if (!in) return false;
  SDL_RWclose(in);
  return true;
}

std::optional<std::filesystem::path> FindFile(const std::string& name, const std::vector<std::string>& extensions) {
  if (!IsSafeName(name)) return std::nullopt;
  // The order of the extensions is the priority: with {"", ".txt"}, a file "notes" wins over
  // "notes.txt".
  for (const std::string& ext : extensions) {
    std::filesystem::path p = Paths::AssetDir() / (name + ext);
    if (FileExists(p)) return p;
  }
  return std::nullopt;
}

std::optional<std::vector<unsigned char>> ReadBytes(const std::string& name, const std::vector<std::string>& extensions) {
  // FindFile makes this check too, but its empty result could not tell a bad name from a missing
  // file in the log.
  if (!IsSafeName(name)) {
    LogWarning(Str("resources: \"", name, "\" is not a name inside the packaged assets; nothing read"));
    return std::nullopt;
  }
  auto path = FindFile(name, extensions);
  if (!path) {
    LogWarning(Str("resources: \"", name, "\" is not among the packaged assets in ", Paths::AssetDir().string()));
    return std::nullopt;
  }
  std::string why;
  auto bytes = ReadFile(*path, &why);
  if (!bytes) LogWarning(Str("resources: cannot read ", path->string(), ": ", why));
  return bytes;
}

std::optional<std::string> ReadText(const std::string& name, const std::vector<std::string>& extensions) {
  auto bytes = ReadBytes(name, extensions);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void Put(const std::string& name, std::shared_ptr<void> object, const std::type_info& type, bool rebuildable) {
  Objects().insert_or_assign(name, Entry{std::move(object), std::type_index(type), rebuildable});
}

size_t DropRebuildable() {
  // A count of 1 means the table is the only holder. A copy made by Save also counts as a holder,
  // so its objects stay.
  return std::erase_if(Objects(), [](const auto& item) {
    const Entry& e = item.second;
    return e.rebuildable && e.object.use_count() == 1;
  });
}

std::shared_ptr<void> GetRaw(const std::string& name, const std::type_info& type) {
  auto& objects = Objects();
  auto it = objects.find(name);
  // The type must match exactly: an object stored as a derived class is not found by asking for
  // its base.
  if (it == objects.end() || it->second.type != std::type_index(type)) return nullptr;
  Entry& entry = it->second;
  if (entry.make) {
    // Taken out of the entry before it runs, so it runs once and a request for the same name from
    // inside it does not start it again.
    auto make = std::move(entry.make);
    entry.make = nullptr;
    entry.object = make();
  }
  return entry.object;
}

void PutLater(const std::string& name, std::function<std::shared_ptr<void>()> make, const std::type_info& type) {
  Objects().insert_or_assign(name, Entry{nullptr, std::type_index(type), false, std::move(make)});
}

bool Has(const std::string& name) { return Objects().count(name) > 0; }

void Forget(const std::string& name) { Objects().erase(name); }

// Copies the table but not the objects, which both copies then share.
std::any Save() { return Objects(); }
void Restore(const std::any& saved) { Objects() = std::any_cast<const std::map<std::string, Entry>&>(saved); }

}  // namespace km::Resources
