#pragma once
// Packaged resources looked up by name ("Shaders/RaceWarmup", "character", ...). A name maps to
// a file under the asset directory with any of the given extensions, or to an object that code
// registered under that name at run time (generated content). Missing names give empty results;
// reading one that is missing, or a file that cannot be read, says so in the log.
//
// Every packaged file is read here, through SDL's file layer: on the desktop it reads the asset
// folder, and on a phone the same calls read from inside the app's package (where the asset
// directory is empty and names are paths inside the package), so no code above this knows which.
#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace km::Resources {
// A whole file through SDL's file layer (a path inside the package on a phone). nullopt when it
// is missing or cannot be read whole; `why` then says which, for the caller's log line.
std::optional<std::vector<unsigned char>> ReadFile(const std::filesystem::path& path, std::string* why = nullptr);
bool FileExists(const std::filesystem::path& path);
std::optional<std::filesystem::path> FindFile(const std::string& name,
                                              const std::vector<std::string>& extensions = {""});
std::optional<std::string> ReadText(const std::string& name,
                                    const std::vector<std::string>& extensions = {"", ".txt", ".json"});
std::optional<std::vector<unsigned char>> ReadBytes(const std::string& name,
                                                    const std::vector<std::string>& extensions = {""});

// Objects made at run time and shared by name (a generated texture, a decoded clip...).
// `rebuildable`: whoever asks for it again can make it again (read from its file, or from a
// registered generator), so it may be let go when memory runs low.
void Put(const std::string& name, std::shared_ptr<void> object, const std::type_info& type, bool rebuildable = false);
std::shared_ptr<void> GetRaw(const std::string& name, const std::type_info& type);
template <class T> void Put(const std::string& name, std::shared_ptr<T> object) {
  Put(name, std::static_pointer_cast<void>(object), typeid(T));
}
template <class T> void PutRebuildable(const std::string& name, std::shared_ptr<T> object) {
  Put(name, std::static_pointer_cast<void>(object), typeid(T), true);
}
// Lets go of the rebuildable objects nobody else holds (low memory). Returns how many.
size_t DropRebuildable();
template <class T> std::shared_ptr<T> Get(const std::string& name) {
  return std::static_pointer_cast<T>(GetRaw(name, typeid(T)));
}
// An object made only when it is first asked for, then kept like a Put one: generated content
// that a run may never show (a headless race never opens the menus that draw the racer).
void PutLater(const std::string& name, std::function<std::shared_ptr<void>()> make, const std::type_info& type);
template <class T> void PutLater(const std::string& name, std::function<std::shared_ptr<T>()> make) {
  PutLater(name, [make = std::move(make)]() -> std::shared_ptr<void> { return make(); }, typeid(T));
}
// Whether an object is registered under the name, made yet or not.
bool Has(const std::string& name);
void Forget(const std::string& name);
// Every object made at run time, to be put back as it was (as Scenes::Save).
std::any Save();
void Restore(const std::any& saved);
}  // namespace km::Resources
