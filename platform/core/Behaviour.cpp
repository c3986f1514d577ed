/*
 * Turns enabling and routine calls on a behaviour into calls on its world, reached through the
 * node, so the behaviour must be attached first.
 */
#include "platform/core/Behaviour.h"

#include "platform/core/Node.h"
#include "platform/core/World.h"

namespace km {

World& Behaviour::GetWorld() const { return node_->GetWorld(); }

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // On an inactive node only the flag changes; the hooks wait.
  if (destroyed_ || !node_->ActiveInHierarchy()) return;
  if (enabled && !live_) {
    if (!created_) {
      created_ = true;
      OnCreate();
    }
    // OnCreate may itself have disabled or activated this behaviour, so both flags are read again.
    if (enabled_ && !live_) GetWorld().ActivateBehaviour(this);
  } else if (!enabled && live_) {
    GetWorld().DeactivateBehaviour(this);
  }
}

RoutineId Behaviour::StartRoutine(Routine routine) {
  return GetWorld().StartRoutineFor(this, std::move(routine));
}
void Behaviour::StopRoutine(RoutineId id) { GetWorld().StopRoutine(id); }
void Behaviour::StopAllRoutines() { GetWorld().StopRoutinesOf(this); }

}  // namespace km
