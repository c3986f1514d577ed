#pragma once
// Poses a skeleton of nodes every frame, after all ticks (LateTick):
//
//   1. the base motion: each bone's bind pose turned by a looping clip (AnimationClip);
//   2. the body: the hips move to the body target (position and turn), the spine and chest bend
//      so the chest points at the spine target;
//   3. the inverse-kinematics pass: every IkPassListener on the animator's node sets its goals
//      (hands, feet: positions, rotations, weights, elbow or knee hints), then each limb with a
//      goal is solved as a two-bone chain.
//
// Culling: with cullingMode CullUpdateTransforms an animator none of whose renderers was visible
// in the last frame leaves its bones where they are and does no work (it always poses once, so a
// figure never appears in its bind pose). With no frame drawn for a while (World::DrawnSoon), no
// animator poses at all, whatever its mode: a pose is only ever for the picture.
//
// Bones keep their bind pose until the first update; CaptureBindPose() takes the bones' current
// local poses as the bind pose and must run once the skeleton is built.
#include <array>
#include <string>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {

class Node;
class Renderer;
class Animator;

enum class AnimatorCulling { AlwaysAnimate, CullUpdateTransforms };
enum class IkGoal { LeftFoot, RightFoot, LeftHand, RightHand };
inline constexpr int kIkGoalCount = 4;

// Whoever sets goals: behaviours on the animator's own node that implement this are called in
// step 3, in the order they were added.
class IkPassListener {
 public:
  virtual ~IkPassListener() = default;
  virtual void OnIkPass(Animator& animator) = 0;
};

// A looping clip of bone turns: for each track, a bone index and (time, rotation) keys. The
// rotation is applied on top of the bone's bind rotation; between keys it is blended smoothly.
struct AnimationClip {
  struct Key {
    float time;
    quat rotation;
  };
  struct Track {
    int bone;
    std::vector<Key> keys;  // by time, within 0..length
  };
  float length = 1.0f;  // seconds; the clip repeats
  std::vector<Track> tracks;
  quat Sample(const Track& track, float time) const;
};

// Which bones play which part. Limbs are upper bone, lower bone, end bone (shoulder to hand or
// hip to foot).
struct BodyRig {
  Ref<Node> hips, spine, chest;
  struct Limb {
    Ref<Node> upper, lower, end;
    // Which way the middle joint bends when no hint says otherwise, in the animator node's
    // space (elbows down and out, knees forward): added to the base motion's own bend, so a
    // limb pulled straight never flips to bend backwards.
    vec3 bend{0};
  };
  std::array<Limb, kIkGoalCount> limbs;  // by IkGoal
};

class Animator : public Behaviour {
 public:
  AnimatorCulling cullingMode = AnimatorCulling::AlwaysAnimate;
  std::vector<Ref<Node>> bones;          // every bone the clip and the bind pose cover
  std::vector<Ref<Renderer>> renderers;  // whose visibility counts for culling
  BodyRig rig;
  AnimationClip clip;
  float speed = 1.0f;                    // clip time per second
  Ref<Node> bodyTarget;                  // the hips follow its position and turn (when set)
  Ref<Node> spineTarget;                 // the chest points at it (when set)
  float spineBend = 1.0f;                // 0..1: how much of the turn towards the spine target

  void CaptureBindPose();

  // --- goals, valid for the pass they are set in (weights start at 0 every frame) ---------
  void SetGoalPosition(IkGoal goal, const vec3& worldPosition);
  void SetGoalRotation(IkGoal goal, const quat& worldRotation);
  void SetGoalPositionWeight(IkGoal goal, float weight);
  void SetGoalRotationWeight(IkGoal goal, float weight);
  // Where the elbow or knee should point; used in proportion to its weight (0 keeps the bend
  // of the base motion).
  void SetHintPosition(IkGoal goal, const vec3& worldPosition);
  void SetHintWeight(IkGoal goal, float weight);

  // One update with this much time (LateTick calls it with the frame's duration).
  void UpdatePose(float dt);
  bool WouldPose() const;  // false while culled
  int PoseCount() const { return poses_; }
  float ClipTime() const { return time_; }

  void LateTick() override;

 private:
  struct Goal {
    vec3 position{0};
    quat rotation{1, 0, 0, 0};
    vec3 hint{0};
    float positionWeight = 0, rotationWeight = 0, hintWeight = 0;
  };
  struct Rest {
    vec3 position{0};
    quat rotation{1, 0, 0, 0};
  };
  void ApplyBaseMotion();
  void FollowBodyTargets();
  void SolveLimb(IkGoal which, const Goal& goal);
  quat RestRelative(const Node& bone) const;

  std::vector<Rest> rest_;
  std::array<Goal, kIkGoalCount> goals_{};
  std::array<quat, kIkGoalCount> endRest_{};  // each limb end's bind turn relative to the animator node
  quat hipsRest_{1, 0, 0, 0};
  float time_ = 0;
  int poses_ = 0;
  bool captured_ = false;
};

// Two-bone inverse kinematics: where the middle joint goes so that a chain of lengths upper and
// lower from `root` reaches `target` (or stretches towards it when out of reach), bending towards
// `pole`. Exposed for tests.
vec3 SolveTwoBoneMiddle(const vec3& root, const vec3& target, const vec3& pole, float upper, float lower);

}  // namespace km
