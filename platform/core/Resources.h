#pragma once
// Packaged resources looked up by name ("Shaders/RaceWarmup", "character", ...). A name maps to
// a file under the asset directory with any of the given extensions, or to an object that code
// registered under that name at run time (generated content). Missing names give empty results.
#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace km::Resources {
std::optional<std::filesystem::path> FindFile(const std::string& name,
                                              const std::vector<std::string>& extensions = {""});
std::optional<std::string> ReadText(const std::string& name,
                                    const std::vector<std::string>& extensions = {"", ".txt", ".json"});
std::optional<std::vector<unsigned char>> ReadBytes(const std::string& name,
                                                    const std::vector<std::string>& extensions = {""});

// Objects made at run time and shared by name (a generated texture, a decoded clip...).
void Put(const std::string& name, std::shared_ptr<void> object, const std::type_info& type);
std::shared_ptr<void> GetRaw(const std::string& name, const std::type_info& type);
template <class T> void Put(const std::string& name, std::shared_ptr<T> object) {
  Put(name, std::static_pointer_cast<void>(object), typeid(T));
}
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
