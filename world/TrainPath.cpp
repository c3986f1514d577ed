/*
 * Turns control points into a chain of chords, with the running length at _samples[k] held in
 * _cum[k], so a distance can be mapped to a chord and a place on it. Length and position queries
 * pass through EnsureBuilt first, which may re-read the children and refill both tables. A pose is
 * made of two position queries a little apart on the line.
 */
#include "world/TrainPath.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Node.h"

using namespace km;

vec3 TrainPath::CatmullRom(const vec3& p0, const vec3& p1, const vec3& p2, const vec3& p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

void TrainPath::CollectChildren() {
  // Every query asks: the children are read again only once they have changed (or the list
  // was replaced from outside since).
  const uint64_t revision = GetNode().ChildrenRevision();
  if (revision == _collectedRevision && waypoints.size() == _collectedCount) return;
  _collectedRevision = revision;
  _scratch.clear();
  for (size_t i = 0; i < GetNode().ChildCount(); ++i) {
    Node* child = GetNode().Child(i);
    if (child->Name().rfind("Waypoint", 0) == 0) _scratch.push_back(child);
  }
  // With fewer than two matching children the existing list stays. The swap leaves the old list's
  // storage in _scratch for the next collection.
  if (_scratch.size() > 1) waypoints.swap(_scratch);
  _collectedCount = waypoints.size();
}

vec3 TrainPath::ControlPoint(int index) const {
  const Node* n = waypoints[static_cast<size_t>(index)].Get();
  return n ? n->Position() : vec3(0);
}

vec3 TrainPath::Eval(int seg, float t) const {
  const int n = static_cast<int>(waypoints.size());
  int i0 = seg - 1, i1 = seg, i2 = seg + 1, i3 = seg + 2;
  if (loop) {
    // C++ % keeps the sign, hence the second step: with n = 5, index -1 gives -1, then 4.
    auto wrap = [n](int i) { return ((i % n) + n) % n; };
    i0 = wrap(i0), i1 = wrap(i1), i2 = wrap(i2), i3 = wrap(i3);
  } else {
    // An open line has no neighbours past its ends, so the end points are used twice.
    i0 = std::max(i0, 0);
    i2 = std::min(i2, n - 1);
    i3 = std::min(i3, n - 1);
  }
  return CatmullRom(ControlPoint(i0), ControlPoint(i1), ControlPoint(i2), ControlPoint(i3), t);
}

void TrainPath::Clear() {
  _samples.clear();
  _cum.clear();
  _length = 0;
}

void TrainPath::Rebuild() {
  if (autoCollectChildren) CollectChildren();
  const int n = static_cast<int>(waypoints.size());
  _builtCount = n;
  Clear();
  if (n <= 1) return;
  const int segments = n - 1 + (loop ? 1 : 0);
  const int per = std::max(samplesPerSegment, 1);
  _samples.reserve(static_cast<size_t>(per * segments + 1));
  for (int seg = 0; seg < segments; ++seg)
    for (int i = 0; i < per; ++i) _samples.push_back(Eval(seg, static_cast<float>(i) / static_cast<float>(per)));
  // The loop stops short of t = 1 in each segment, since the next one starts there; only the last
  // end is missing. Four looped points at 12 per segment give 4 * 12 + 1 = 49 samples.
  _samples.push_back(Eval(segments - 1, 1.0f));
  _cum.assign(_samples.size(), 0.0f);
  for (size_t k = 0; k + 1 < _samples.size(); ++k) _cum[k + 1] = _cum[k] + glm::distance(_samples[k], _samples[k + 1]);
  _length = _cum.back();
}

void TrainPath::EnsureBuilt() {
  if (autoCollectChildren) CollectChildren();
  const int count = static_cast<int>(waypoints.size());
  if (!_samples.empty() && _builtCount == count) return;
  Rebuild();
}

float TrainPath::GetPathLength() {
  EnsureBuilt();
  return _length;
}

vec3 TrainPath::GetPositionAtDistance(float d) {
  EnsureBuilt();
  if (_samples.empty()) return GetNode().Position();
  if (_length <= 0.0001f) return _samples[0];
  // floor also wraps negative distances: with length 100, -5 becomes 95. The clamp absorbs
  // rounding at the ends.
  if (loop) d = std::clamp(d - _length * std::floor(d / _length), 0.0f, _length);
  else d = std::clamp(d, 0.0f, _length);
  // Throughout the search _cum[lo] <= d, and it ends with lo and hi adjacent, so lo is the start
  // of the chord holding d.
  size_t lo = 0, hi = _cum.size() - 1;
  while (lo + 1 < hi) {
    const size_t mid = (lo + hi) / 2;
    if (d >= _cum[mid]) lo = mid;
    else hi = mid;
  }
  const size_t k = std::min(lo, _samples.size() - 2);
  const float span = _cum[k + 1] - _cum[k];
  const float f = span > 0.0001f ? Clamp01((d - _cum[k]) / span) : 0.0f;
  return _samples[k] + (_samples[k + 1] - _samples[k]) * f;
}

quat TrainPath::GetRotationAtDistance(float d) {
  vec3 position;
  quat rotation;
  GetPoseAtDistance(d, position, rotation);
  return rotation;
}

void TrainPath::GetPoseAtDistance(float d, vec3& position, quat& rotation) {
  const vec3 a = GetPositionAtDistance(d);
  const vec3 b = GetPositionAtDistance(d + 0.6f);
  const vec3 along = b - a;
  position = a;
  // At the end of an open line both queries clamp to the same point; normalizing that zero vector
  // would give NaN, so the rotation is identity.
  rotation = glm::dot(along, along) < 0.00001f ? kIdentity : LookRotation(glm::normalize(along), kUp);
}
