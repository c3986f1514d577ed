#pragma once
// The build's list of scenes (name → builder) and the start-up hooks that run once per process
// before the first scene loads.
#include <any>
#include <functional>
#include <string>
#include <vector>

namespace km {

class World;

namespace Scenes {
using Builder = std::function<void(World&)>;
void Register(const std::string& name, Builder builder);
bool Has(const std::string& name);
const Builder* Find(const std::string& name);
std::vector<std::string> Names();  // in registration order: the first is the game's first scene
// The whole list, to be put back as it was: a host running several games in one process, or a
// test runner between tests, undoes what one left registered.
std::any Save();
void Restore(const std::any& saved);
}  // namespace Scenes

namespace StartupHooks {
void Register(const std::string& name, std::function<void()> hook);
// Runs every registered hook once per process; later calls do nothing. Returns how many ran.
int RunOnce();
bool HaveRun();
std::vector<std::string> Names();
void ResetForTests();  // lets a test run the hooks again
std::any Save();      // the hooks and whether they ran, as Scenes::Save
void Restore(const std::any& saved);
}  // namespace StartupHooks

}  // namespace km
