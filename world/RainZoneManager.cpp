/*
 * Switches on just the zones in a window of list positions around the one nearest the target.
 * OnEnable starts with them all off, Tick reselects at intervals, and SelectZones changes zones
 * only when the nearest index differs from the last.
 */
#include "world/RainZoneManager.h"

#include <algorithm>

#include "platform/core/Node.h"
#include "platform/core/Time.h"

using namespace km;

void RainZoneManager::OnEnable() {
  if (zones.empty())
    for (Node* child : GetNode().Children()) zones.push_back(child);
  for (auto& z : zones)
    if (z) z->SetActive(false);
  // No index equals this, so the next selection is sure to apply its window.
  _lastCur = -9999;
  // Without a target there is no position to select by yet; the per-frame selection catches up.
  if (target) SelectZones();
}

void RainZoneManager::Tick() {
  if (!target || zones.empty()) return;
  _timer -= Time::Delta();
  if (_timer > 0) return;
  _timer = updateInterval;
  SelectZones();
}

bool RainZoneManager::InWindow(int z, int cur, int n, int windowEachSide, bool loop) {
  for (int k = -windowEachSide; k <= windowEachSide; ++k) {
    // With n 5, cur 0 and k -1, looping gives 4, while the clamp gives 0.
    const int w = loop ? (((cur + k) % n) + n) % n : std::clamp(cur + k, 0, n - 1);
    if (w == z) return true;
  }
  return false;
}

void RainZoneManager::SelectZones() {
  const vec3 at = target->Position();
  const int n = static_cast<int>(zones.size());
  int cur = 0;
  float best = 0;
  bool found = false;
  for (int i = 0; i < n; ++i) {
    const Node* z = zones[static_cast<size_t>(i)].Get();
    if (!z) continue;
    const float d = glm::distance(z->Position(), at);
    // On equal distances the earlier zone wins.
    if (!found || d < best) cur = i, best = d, found = true;
  }
  if (cur == _lastCur) return;
  _lastCur = cur;
  for (int z = 0; z < n; ++z) {
    Node* zone = zones[static_cast<size_t>(z)].Get();
    if (!zone) continue;
    const bool on = InWindow(z, cur, n, windowEachSide, loop);
    if (zone->ActiveSelf() != on) zone->SetActive(on);
  }
}
