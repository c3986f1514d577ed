/*
 * Keeps two process-wide lists in registration order: scene builders by name, and start-up hooks
 * with a flag telling whether they have run. Lookups are linear searches. Save and Restore copy
 * whole lists, and Restore throws std::bad_any_cast when given the other namespace's state.
 */
#include "platform/core/Scenes.h"

#include <algorithm>

#include "platform/core/Log.h"

namespace km {

namespace {
struct SceneEntry {
  std::string name;
  Scenes::Builder builder;
};
std::vector<SceneEntry>& SceneList() {
  static std::vector<SceneEntry> list;
  return list;
}
struct Hook {
  std::string name;
  std::function<void()> fn;
};
std::vector<Hook>& HookList() {
  static std::vector<Hook> hooks;
  return hooks;
}
bool g_hooksRan = false;
}  // namespace

void Scenes::Register(const std::string& name, Builder builder) {
  auto& list = SceneList();
  for (auto& e : list)
    if (e.name == name) {
      // Registering a name again swaps the builder but keeps its place, so the first scene stays
      // first.
      e.builder = std::move(builder);
      return;
    }
  list.push_back({name, std::move(builder)});
}

bool Scenes::Has(const std::string& name) { return Find(name) != nullptr; }

// The pointer goes into the list and may dangle after a Register or Restore; copy the builder
// before running code that could do either.
const Scenes::Builder* Scenes::Find(const std::string& name) {
  for (auto& e : SceneList())
    if (e.name == name) return &e.builder;
  return nullptr;
}

std::vector<std::string> Scenes::Names() {
  std::vector<std::string> names;
  for (auto& e : SceneList()) names.push_back(e.name);
  return names;
}

void StartupHooks::Register(const std::string& name, std::function<void()> hook) {
  auto& hooks = HookList();
  // Unlike scenes, the first hook under a name wins and later ones are dropped.
  if (std::any_of(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.name == name; })) return;
  hooks.push_back({name, std::move(hook)});
}

int StartupHooks::RunOnce() {
  if (g_hooksRan) return 0;
  // Set before the hooks run, so a hook that calls RunOnce gets 0 instead of starting them all
  // again.
  g_hooksRan = true;
  int ran = 0;
  for (auto& h : HookList()) {
    h.fn();
    ++ran;
  }
  return ran;
}

bool StartupHooks::HaveRun() { return g_hooksRan; }

std::vector<std::string> StartupHooks::Names() {
  std::vector<std::string> names;
  for (auto& h : HookList()) names.push_back(h.name);
  return names;
}

void StartupHooks::ResetForTests() { g_hooksRan = false; }

namespace {
// The flag travels with the list, so restoring a state from before the run lets its hooks run
// again.
struct SavedHooks {
  std::vector<Hook> hooks;
  bool ran = false;
};
}  // namespace

std::any Scenes::Save() { return SceneList(); }
void Scenes::Restore(const std::any& saved) { SceneList() = std::any_cast<const std::vector<SceneEntry>&>(saved); }

std::any StartupHooks::Save() { return SavedHooks{HookList(), g_hooksRan}; }
void StartupHooks::Restore(const std::any& saved) {
  const auto& s = std::any_cast<const SavedHooks&>(saved);
  HookList() = s.hooks;
  g_hooksRan = s.ran;
}

}  // namespace km
