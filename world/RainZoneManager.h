#pragma once
// Keeps only the rain zones near a followed object switched on. The zones are a chain along the
// track; every updateInterval seconds the zone nearest the target is found, and it and
// windowEachSide neighbours either side in chain order are on, the rest off. Zones change state
// only when the nearest zone changes, and then only those that must.
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

namespace km {
class Node;
}

class RainZoneManager : public km::Behaviour {
 public:
  km::Ref<km::Node> target;                ///< whose position selects the zones
  std::vector<km::Ref<km::Node>> zones;    ///< in chain order; filled from the children when empty
  int windowEachSide = 2;                  ///< zones kept on beyond the nearest, each side
  bool loop = true;                        ///< the chain closes from the last zone to the first
  float updateInterval = 0.2f;             ///< seconds between two selections

  int NearestZone() const { return _lastCur; }  // -9999 before the first selection
  // Whether zone z is inside the window around zone `cur` of a chain of n.
  static bool InWindow(int z, int cur, int n, int windowEachSide, bool loop);

  void OnEnable() override;
  void Tick() override;

 private:
  void SelectZones();

  float _timer = 0;
  int _lastCur = -9999;
};
