#pragma once
// Puts a rider who cannot go on back into the race: a bike stuck against something, off the
// circuit, lying on its back, or (the player's) asked for by the rescue button or the R key is
// set down on the race path at the last waypoint it passed, facing along the path, after a short
// fade. Its progress in the race (laps, waypoints) stays as it was. One per bike, on the bike's
// main object beside its RaceParticipant.
//
//   state      entered when                                     left when
//   watching   the race is on and the rider has not finished     a reason to rescue holds
//   fading     a reason held (stuck 3 s, off the circuit 1 s,    fadeTime has passed: the bike is
//              upside down 1 s, off the ground 3 s, a request,   set down (a thrown rider back on
//              the rider thrown off by a wall for its crashTime)  it), the picture comes back
//   returning  the bike was set down                             fadeTime has passed
// Nothing happens before "GO!" or after the rider's finish; a fade under way then stops at once.
//
// It also keeps the rider's figures for the race report: rescues, seconds stuck (slower than
// stuckSpeed while trying to ride), seconds off the navigation mesh (outside the kerbs), and the
// wall hits and crashes of its bike (BikeCrash) between "GO!" and the rider's finish.
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

class ArcadeBikeController;
class BikeCrash;
class BikeAI;
class EnemyBikeController;
class RaceParticipant;

namespace km {
class Node;
class UiImage;
}  // namespace km

class RaceRescue : public km::Behaviour {
 public:
  enum class Reason { None, Stuck, OffCircuit, UpsideDown, Requested, OffTheGround, Crashed };

  float stuckSpeed = 1.0f;           ///< world units/s: slower than this while riding counts as stuck
  float stuckTime = 3.0f;            ///< seconds stuck before a rescue
  float offCircuitDistance = 20.0f;  ///< world units (horizontal) from the race path that are off the circuit
  float offCircuitTime = 1.0f;       ///< seconds off the circuit before a rescue
  float upsideDownTime = 1.0f;       ///< seconds with the bike's top facing down before a rescue
  float offGroundTime = 3.0f;        ///< seconds without road under the wheel (carried off on
                                     ///< something, lodged on a ledge) before a rescue: a jump is shorter
  float fadeTime = 0.3f;             ///< seconds to black, and again back from it (the player's view)
  float meshCheckInterval = 0.25f;   ///< seconds between two off-mesh checks
  float offMeshTolerance = 1.0f;     ///< world units beyond the mesh's edge still on it (the kerb)
  km::Ref<RaceParticipant> participant;  ///< found on the same node when created

  // Asks for a rescue now (the player's button and key come through MobileInput instead).
  void Request() { requested_ = true; }

  bool Rescuing() const { return phase_ != Phase::Watching; }
  Reason LastReason() const { return lastReason_; }
  int Rescues() const { return rescues_; }
  float SecondsStuck() const { return secondsStuck_; }
  float SecondsOffMesh() const { return secondsOffMesh_; }
  int WallHits() const { return wallHits_; }
  int Crashes() const { return crashes_; }
  // How dark the player's view is, 0..1 (always 0 on a computer rider).
  float FadeAlpha() const;

  void OnCreate() override;
  void Tick() override;

 private:
  enum class Phase { Watching, Fading, Returning };

  bool RaceOn() const;
  bool IsPlayer() const;
  float Throttle() const;
  Reason Watch(float dt);
  // Farther than `limit` (horizontally) from every leg of the path near the rider.
  bool OffPath(float limit) const;
  bool HeldAtCrossing() const;
  bool BeyondClosedCrossing(const km::vec3& point) const;
  void CheckMesh(float dt);
  void CountHits(bool racing);
  void SetDown();
  void Cancel();
  void ShowFade(float alpha);

  km::Ref<ArcadeBikeController> bike_;
  km::Ref<EnemyBikeController> enemy_;
  km::Ref<BikeCrash> crash_;
  km::Ref<BikeAI> ai_;
  km::Ref<km::UiImage> veil_;
  Phase phase_ = Phase::Watching;
  float phaseTime_ = 0;
  bool requested_ = false;
  Reason lastReason_ = Reason::None;
  float stuckFor_ = 0, offFor_ = 0, upsideDownFor_ = 0, offGroundFor_ = 0, meshTimer_ = 0;
  int rescues_ = 0;
  int wallHits_ = 0, crashes_ = 0, hitsSeen_ = 0, crashesSeen_ = 0;
  float secondsStuck_ = 0, secondsOffMesh_ = 0;
};
