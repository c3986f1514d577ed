#pragma once
// A box that cuts its footprint out of the scene's navigation mesh while it is enabled, and
// follows its node: once the node has moved or turned past a threshold the cut is made anew
// (after the frame's late ticks, so paths searched in the next frame see where it is now) —
// while someone queries the mesh near it; far from every query the old cut waits (Navigation.h).
//
// The box turns with the node about the vertical only; its size is in the node's units and
// scales with it.
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/nav/NavMesh.h"

namespace km {

class NavBoxObstacle : public Behaviour {
 public:
  vec3 size{1};                 ///< box size in the node's own units
  vec3 center{0};               ///< box centre in the node's own space
  bool carving = true;          ///< cut the mesh; off: the box leaves the mesh alone
  float moveThreshold = 0.25f;  ///< world units the node moves before the cut follows
  float turnThreshold = 3.0f;   ///< degrees the node turns before the cut follows
  /// World units the cut reaches further along the node's +z. For things that only drive
  /// forward: with it as large as moveThreshold the cut still covers them until it follows.
  float leadAhead = 0.0f;

  bool IsCarved() const { return id_ != 0; }
  // Where the node stood when its cut was made.
  vec3 CarvedAt() const { return carvedAt_; }

  void OnEnable() override;
  void OnDisable() override;

  // Called by the navigation system after the late ticks; a moved cut follows only if `watched`.
  // False while the cut waits for room in the mesh's queue of changes.
  bool Sync(NavMesh* mesh, bool watched = true);
  void Release();

 private:
  void Carve(NavMesh& mesh);

  NavMesh* mesh_ = nullptr;
  NavMesh::ObstacleId id_ = 0;
  vec3 carvedAt_{0};
  float carvedYaw_ = 0;
  vec3 carvedSize_{0};
  vec3 carvedCenter_{0};
};

}  // namespace km
