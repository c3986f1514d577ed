/*
 * Scalar, vector and rotation helpers as free functions that keep no state; SmoothDamp alone
 * writes back, into the velocity its caller must carry from step to step. The vector forms of
 * SmoothDamp and CatmullRom run the scalar form on each axis. Rotations are built from directions
 * passed through SafeNormalize, whose fallback stands in for a direction too short to use.
 */
#include "platform/core/Math.h"

#include <algorithm>
#include <cmath>

namespace km {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

float InverseLerp(float a, float b, float v) {
  if (a == b) return 0;
  return Clamp01((v - a) / (b - a));
}

float MoveTowards(float current, float target, float maxDelta) {
  // Landing on the target exactly avoids stepping back and forth across it. A negative maxDelta
  // moves away from the target instead.
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

float Repeat(float t, float length) {
  // The upper end can come out: t = -1e-9 with length 360 gives -1e-9 + 360, which rounds to 360.
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float DeltaAngle(float fromDeg, float toDeg) {
  float d = Repeat(toDeg - fromDeg, 360.0f);
  // From 10 to 350 the wrapped difference is 340, which becomes -20. Exactly half a turn stays
  // +180.
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float LerpAngle(float aDeg, float bDeg, float t) { return aDeg + DeltaAngle(aDeg, bDeg) * Clamp01(t); }

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  // Critically damped spring (the usual closed-form approximation).
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  // Approximates exp(-x) with a polynomial, which stays between 0 and 1 for any x from 0 up, so a
  // long step cannot blow up.
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float maxChange = maxSpeed * smoothTime;
  // Limits speed by shortening the gap the spring sees: with maxSpeed 10 and smoothTime 0.5 it
  // pulls as if the target were at most 5 away.
  change = Clamp(change, -maxChange, maxChange);
  float adjustedTarget = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float result = adjustedTarget + (change + temp) * decay;
  // Both sides agree when the step has passed the target: going from 0 to 10, a result of 10.2
  // makes both true. The value then stops on the target and the velocity drops to 0.
  if ((target - current > 0.0f) == (result > target)) {
    result = target;
    velocity = dt > 0 ? (result - target) / dt : 0;
  }
  return result;
}

float SmoothStep01(float t) {
  t = Clamp01(t);
  return t * t * (3.0f - 2.0f * t);
}

float Smooth01(float e0, float e1, float x) {
  // Equal edges make a hard step at e1 instead of dividing by zero. With e0 above e1 the ramp runs
  // downwards.
  float t = (e1 == e0) ? (x >= e1 ? 1.0f : 0.0f) : (x - e0) / (e1 - e0);
  return SmoothStep01(t);
}

// Relies on the default floating-point rounding mode, where 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(float v) { return static_cast<int>(std::nearbyint(v)); }

vec3 MoveTowards(const vec3& current, const vec3& target, float maxDistance) {
  vec3 d = target - current;
  float len = glm::length(d);
  if (len <= maxDistance || len == 0.0f) return target;
  return current + d / len * maxDistance;
}

vec3 Lerp(const vec3& a, const vec3& b, float t) { return a + (b - a) * Clamp01(t); }

vec3 ClampMagnitude(const vec3& v, float maxLength) {
  float len = glm::length(v);
  return len > maxLength && len > 0 ? v * (maxLength / len) : v;
}

vec3 SafeNormalize(const vec3& v, const vec3& fallback) {
  float len = glm::length(v);
  return len > 1e-6f ? v / len : fallback;
}

vec3 ProjectOnPlane(const vec3& v, const vec3& n) {
  float nn = glm::dot(n, n);
  if (nn < 1e-12f) return v;
  // Dividing by n·n means n need not be unit length: v = (1, 2, 0) with n = (0, 2, 0) gives (1, 0,
  // 0).
  return v - n * (glm::dot(v, n) / nn);
}

vec3 SmoothDamp(const vec3& current, const vec3& target, vec3& velocity, float smoothTime, float dt) {
  return {SmoothDamp(current.x, target.x, velocity.x, smoothTime, dt),
          SmoothDamp(current.y, target.y, velocity.y, smoothTime, dt),
          SmoothDamp(current.z, target.z, velocity.z, smoothTime, dt)};
}

float Angle(const vec3& from, const vec3& to) {
  float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (denom < 1e-15f) return 0;
  // Rounding can push the cosine of parallel vectors just past 1, where acos would return NaN.
  float c = Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(c) * kRad2Deg;
}

float SignedAngle(const vec3& from, const vec3& to, const vec3& axis) {
  float angle = Angle(from, to);
  float sign = glm::dot(axis, glm::cross(from, to)) < 0 ? -1.0f : 1.0f;
  return angle * sign;
}

float CatmullRom(float p0, float p1, float p2, float p3, float t) {
  float t2 = t * t, t3 = t2 * t;
  return 0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                 (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
}

vec3 CatmullRom(const vec3& p0, const vec3& p1, const vec3& p2, const vec3& p3, float t) {
  return {CatmullRom(p0.x, p1.x, p2.x, p3.x, t), CatmullRom(p0.y, p1.y, p2.y, p3.y, t),
          CatmullRom(p0.z, p1.z, p2.z, p3.z, t)};
}

std::vector<vec3> CatmullRomCurve(const std::vector<vec3>& p, bool closedLoop, int samplesPerSegment) {
  std::vector<vec3> curve;
  const int n = static_cast<int>(p.size());
  if (n < 2) return curve;
  const int k = std::max(samplesPerSegment, 2);
  // A closed loop has one more segment, from the last point back to the first. Four points at k =
  // 2 give 6 samples open, and 8 plus the repeated start closed.
  const int segments = n - 1 + (closedLoop ? 1 : 0);
  // C++ keeps the sign of a remainder, hence the second wrap: with n = 4, index -1 becomes 3 and 5
  // becomes 1.
  auto at = [&](int i) { return p[static_cast<size_t>(((i % n) + n) % n)]; };
  curve.reserve(static_cast<size_t>(segments * k + 1));
  for (int s = 0; s < segments; ++s)
    for (int j = 0; j < k; ++j)
      curve.push_back(CatmullRom(at(s - 1), at(s), at(s + 1), at(s + 2), static_cast<float>(j) / k));
  if (closedLoop) curve.push_back(curve.front());
  return curve;
}

quat AngleAxis(float degrees, const vec3& axis) {
  return glm::angleAxis(degrees * kDeg2Rad, SafeNormalize(axis, kUp));
}

quat Euler(float x, float y, float z) {
  // Roll first, then pitch, then yaw: q = yaw * pitch * roll.
  return AngleAxis(y, kUp) * AngleAxis(x, kRight) * AngleAxis(z, kForward);
}
quat Euler(const vec3& d) { return Euler(d.x, d.y, d.z); }

static float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  // Adding 360 to a tiny negative remainder such as -1e-9 rounds to 360 itself, which has to read
  // as 0.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

vec3 EulerAngles(const quat& qIn) {
  mat3 m = glm::mat3_cast(glm::normalize(qIn));
  // glm is column-major: m[col][row]. For R = Ry * Rx * Rz:
  // r12 = -sin x, r02 = cos x sin y, r22 = cos x cos y, r10 = cos x sin z, r11 = cos x cos z.
  float r12 = m[2][1], r02 = m[2][0], r22 = m[2][2], r10 = m[0][1], r11 = m[1][1];
  float sx = Clamp(-r12, -1.0f, 1.0f);
  float x = std::asin(sx), y, z;
  if (std::fabs(sx) < 0.99999f) {
    y = std::atan2(r02, r22);
    z = std::atan2(r10, r11);
  } else {
    // Looking straight up or down: yaw and roll share an axis; put it all in yaw.
    float r00 = m[0][0], r20 = m[0][2];
    // Both r02 and r22 carry the factor cos x, nearly 0 here, so yaw comes from the first column:
    // with roll 0 it holds cos y and -sin y.
    y = std::atan2(-r20, r00);
    z = 0;
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

quat LookRotation(const vec3& forwardIn, const vec3& upIn) {
  vec3 f = SafeNormalize(forwardIn);
  if (f == vec3(0)) return kIdentity;
  vec3 r = glm::cross(upIn, f);
  if (glm::dot(r, r) < 1e-10f) {
    // Forward parallel to up: pick any perpendicular right axis.
    r = glm::cross(std::fabs(f.y) < 0.9f ? kUp : kForward, f);
  }
  r = glm::normalize(r);
  vec3 u = glm::cross(f, r);
  mat3 m(r, u, f);  // columns: where +x, +y, +z go
  return glm::normalize(glm::quat_cast(m));
}

quat FromToRotation(const vec3& from, const vec3& to) {
  vec3 a = SafeNormalize(from), b = SafeNormalize(to);
  if (a == vec3(0) || b == vec3(0)) return kIdentity;
  float d = glm::dot(a, b);
  if (d > 0.999999f) return kIdentity;
  // Opposite directions have no usable cross product, so this makes a half turn about an axis
  // perpendicular to `a`, trying another base axis when `a` lies along kRight.
  if (d < -0.999999f) {
    vec3 axis = glm::cross(kRight, a);
    if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(kUp, a);
    return glm::angleAxis(kPi, glm::normalize(axis));
  }
  vec3 c = glm::cross(a, b);
  // (1 + cos, cross) is the half-angle quaternion before scaling: from +x to +y it is (1, 0, 0,
  // 1), which normalizes to 90 degrees about z.
  return glm::normalize(quat(1.0f + d, c.x, c.y, c.z));
}

quat Slerp(const quat& a, const quat& b, float t) { return glm::normalize(glm::slerp(a, b, Clamp01(t))); }

float Angle(const quat& a, const quat& b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped.
  float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

quat RotateTowards(const quat& from, const quat& to, float maxDegrees) {
  float angle = Angle(from, to);
  // Angle reports 0 for differences under roughly 0.16 degrees, so the last bit is closed in one
  // go and the division below never sees 0.
  if (angle == 0.0f) return to;
  return glm::normalize(glm::slerp(from, to, std::min(1.0f, maxDegrees / angle)));
}

quat Normalized(const quat& q) { return glm::normalize(q); }

}  // namespace km
