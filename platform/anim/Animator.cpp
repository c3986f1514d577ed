/*
 * Rebuilds a skeleton's pose from its bind pose on each update that is not culled. The clip turns
 * the bones first, then the hips and spine follow their targets, then listeners set limb goals and
 * each limb is bent to meet its goal. The order matters, because each stage starts from the world
 * positions the stage before it left. The bind pose is captured once, before the first write to a
 * bone, and the goal weights last for a single pass.
 */
#include "platform/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/render/Renderer.h"

namespace km {

namespace {
quat FromTo(const vec3& from, const vec3& to) {
  vec3 a = SafeNormalize(from, kUp), b = SafeNormalize(to, kUp);
  float d = glm::dot(a, b);
  if (d > 0.99999f) return kIdentity;
  // For opposite directions the cross product vanishes and gives no axis, so a half turn is made
  // about an axis square to a, built from whichever helper direction is not close to a.
  if (d < -0.99999f) {
    vec3 axis = glm::cross(a, std::fabs(a.x) < 0.9f ? kRight : kUp);
    return glm::angleAxis(kPi, SafeNormalize(axis, kForward));
  }
  return glm::rotation(a, b);
}
size_t Index(IkGoal g) { return static_cast<size_t>(g); }
}  // namespace

quat AnimationClip::Sample(const Track& track, float t) const {
  const auto& k = track.keys;
  if (k.empty()) return kIdentity;
  if (k.size() == 1 || t <= k.front().time) return k.front().rotation;
  for (size_t i = 0; i + 1 < k.size(); ++i)
    if (t <= k[i + 1].time) {
      // The floor keeps two keys at the same time from dividing by zero.
      float span = std::max(k[i + 1].time - k[i].time, 1e-5f);
      float f = Clamp01((t - k[i].time) / span);
      // The weight eases in and out of each key: f of 0.25 becomes 0.0625 * 2.5, about 0.156.
      return glm::slerp(k[i].rotation, k[i + 1].rotation, f * f * (3 - 2 * f));
    }
  // Past the last key: blend back to the first, so the loop has no seam.
  float span = std::max(length - k.back().time + k.front().time, 1e-5f);
  // With length 2, the first key at 0 and the last at 1.5, the span is 0.5, and t of 1.75 gives f
  // of 0.5.
  float f = Clamp01((t - k.back().time) / span);
  return glm::slerp(k.back().rotation, k.front().rotation, f * f * (3 - 2 * f));
}

vec3 SolveTwoBoneMiddle(const vec3& root, const vec3& target, const vec3& pole, float upper, float lower) {
  vec3 toTarget = target - root;
  float reach = std::max(upper + lower - 1e-4f, 1e-4f);
  float dist = glm::length(toTarget);
  vec3 dir = dist > 1e-6f ? toTarget / dist : kForward;
  // Keeps the three lengths a real triangle. Bones of 3 and 2 allow distances from just over 1 to
  // just under 5, and equal bones still leave a distance above zero to divide by.
  dist = std::clamp(dist, std::fabs(upper - lower) + 1e-4f, reach);
  // The bend plane holds the chain and the pole; a pole on the chain's line bends forward.
  vec3 side = pole - root;
  // Removes the part of side that runs along the chain, leaving the direction square to it.
  vec3 bend = side - dir * glm::dot(side, dir);
  if (glm::dot(bend, bend) < 1e-10f) bend = glm::cross(dir, std::fabs(dir.y) < 0.9f ? kUp : kRight);
  bend = glm::normalize(bend);
  // Law of cosines for the angle at the root. With upper 3, lower 4 and distance 5 it gives 18 /
  // 30 = 0.6, so the middle joint lies 1.8 along the chain and 2.4 out towards the pole.
  float cosA = std::clamp((upper * upper + dist * dist - lower * lower) / (2 * upper * dist), -1.0f, 1.0f);
  float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
  return root + dir * (upper * cosA) + bend * (upper * sinA);
}

void Animator::CaptureBindPose() {
  rest_.clear();
  // An empty bone still gets an entry, because rest_ and bones share their indices.
  for (const Ref<Node>& b : bones) rest_.push_back(b ? Rest{b->LocalPosition(), b->LocalRotation()} : Rest{});
  for (int g = 0; g < kIkGoalCount; ++g)
    if (Node* end = rig.limbs[static_cast<size_t>(g)].end.Get()) endRest_[static_cast<size_t>(g)] = RestRelative(*end);
  if (Node* hips = rig.hips.Get()) hipsRest_ = RestRelative(*hips);
  captured_ = true;
}

// The bone's turn as seen from the animator node. Multiplying a wanted body turn by it gives the
// bone's own turn, so targets and goals need not know how the bone's axes lie.
quat Animator::RestRelative(const Node& bone) const { return glm::inverse(GetNode().Rotation()) * bone.Rotation(); }

void Animator::SetGoalPosition(IkGoal g, const vec3& p) { goals_[Index(g)].position = p; }
void Animator::SetGoalRotation(IkGoal g, const quat& r) { goals_[Index(g)].rotation = r; }
void Animator::SetGoalPositionWeight(IkGoal g, float w) { goals_[Index(g)].positionWeight = Clamp01(w); }
void Animator::SetGoalRotationWeight(IkGoal g, float w) { goals_[Index(g)].rotationWeight = Clamp01(w); }
void Animator::SetHintPosition(IkGoal g, const vec3& p) { goals_[Index(g)].hint = p; }
void Animator::SetHintWeight(IkGoal g, float w) { goals_[Index(g)].hintWeight = Clamp01(w); }

bool Animator::WouldPose() const {
  // The first pose skips the culling tests below; poses_ rises only when a pose is completed.
  if (poses_ == 0) return true;
  // A pose is for the picture: with no frame drawn for a while, none is wanted.
  if (!GetWorld().DrawnSoon()) return false;
  if (cullingMode == AnimatorCulling::AlwaysAnimate) return true;
  for (const Ref<Renderer>& r : renderers)
    if (r && r->IsVisible()) return true;
  return false;
}

void Animator::LateTick() { UpdatePose(Time::Delta()); }

void Animator::UpdatePose(float dt) {
  if (!captured_) CaptureBindPose();
  // A culled update also leaves time_ alone, so the clip resumes where it stopped.
  if (!WouldPose()) return;
  time_ = clip.length > 0 ? std::fmod(time_ + dt * speed, clip.length) : 0.0f;
  ApplyBaseMotion();
  FollowBodyTargets();
  // Only the weights are cleared. Positions, rotations and hints keep their old values, which have
  // no effect until a listener raises a weight again.
  for (Goal& g : goals_) g.positionWeight = g.rotationWeight = g.hintWeight = 0;
  for (auto& b : GetNode().Behaviours())
    if (b->IsLive())
      if (auto* listener = dynamic_cast<IkPassListener*>(b.get())) listener->OnIkPass(*this);
  for (int g = 0; g < kIkGoalCount; ++g) SolveLimb(static_cast<IkGoal>(g), goals_[static_cast<size_t>(g)]);
  ++poses_;
}

void Animator::ApplyBaseMotion() {
  // Starting again from the bind pose keeps the turns added below from piling up from frame to
  // frame.
  for (size_t i = 0; i < bones.size() && i < rest_.size(); ++i)
    if (Node* b = bones[i].Get()) b->SetLocalPose(rest_[i].position, rest_[i].rotation);
  for (const auto& track : clip.tracks) {
    if (track.bone < 0 || static_cast<size_t>(track.bone) >= bones.size()) continue;
    // The clip's turn is multiplied on the right, so it acts in the bone's own bind axes.
    if (Node* b = bones[static_cast<size_t>(track.bone)].Get())
      b->SetLocalRotation(rest_[static_cast<size_t>(track.bone)].rotation * clip.Sample(track, time_));
  }
}

void Animator::FollowBodyTargets() {
  Node* hips = rig.hips.Get();
  if (!hips) return;
  if (Node* t = bodyTarget.Get()) hips->SetPose(t->Position(), t->Rotation() * hipsRest_);
  Node* spine = rig.spine.Get();
  Node* chest = rig.chest.Get();
  Node* target = spineTarget.Get();
  if (!spine || !chest || !target) return;
  // The chest's top is where the neck starts: the first child of the chest on the way up.
  Node* neck = chest->ChildCount() > 0 ? chest->Child(0) : nullptr;
  if (!neck) return;
  vec3 aim = target->Position();
  // Share the bend between the two spine bones, lower half first, as a back curls.
  for (Node* bone : {spine, chest}) {
    // Read afresh for each bone, since turning the spine first moves what hangs from it.
    vec3 from = neck->Position() - bone->Position();
    vec3 to = aim - bone->Position();
    quat turn = FromTo(from, to);
    // With spineBend 1 the spine takes half of its turn, and the chest then takes all of the turn
    // that is left.
    float share = bone == spine ? 0.5f * spineBend : spineBend;
    bone->SetRotation(glm::slerp(kIdentity, turn, share) * bone->Rotation());
  }
}

void Animator::SolveLimb(IkGoal which, const Goal& goal) {
  const BodyRig::Limb& limb = rig.limbs[Index(which)];
  Node* upper = limb.upper.Get();
  Node* lower = limb.lower.Get();
  Node* end = limb.end.Get();
  if (!upper || !lower || !end) return;
  if (goal.positionWeight > 0) {
    vec3 a = upper->Position(), b = lower->Position(), c = end->Position();
    // Lengths are measured from the current pose, so they need no setup and follow any scaling of
    // the skeleton.
    float lu = glm::distance(a, b), ll = glm::distance(b, c);
    // A weight of 0.25 moves the target a quarter of the way from the base motion's end to the
    // goal.
    vec3 target = glm::mix(c, goal.position, goal.positionWeight);
    // Bend as the base motion bends, leaning on the limb's natural bend, unless the hint is asked for.
    vec3 natural = b + GetNode().Rotation() * limb.bend;
    vec3 pole = glm::mix(natural, goal.hint, goal.hintWeight);
    vec3 middle = SolveTwoBoneMiddle(a, target, pole, lu, ll);
    upper->SetRotation(FromTo(b - a, middle - a) * upper->Rotation());
    // Turning the upper bone has carried the lower ones along, so their positions must be read
    // again before the lower bone is aimed.
    vec3 b2 = lower->Position(), c2 = end->Position();
    lower->SetRotation(FromTo(c2 - b2, target - b2) * lower->Rotation());
  }
  // Done after the position part, whose turns also swing the end bone and would spoil a rotation
  // set earlier.
  if (goal.rotationWeight > 0) {
    quat want = goal.rotation * endRest_[Index(which)];
    end->SetRotation(glm::slerp(end->Rotation(), want, goal.rotationWeight));
  }
}

}  // namespace km
