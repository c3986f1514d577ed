#pragma once
// Math in the house convention: left-handed, +x right, +y up, +z forward. A positive angle
// about +y turns clockwise seen from above (a right-hand bend). Euler angles are degrees,
// applied roll (z) first, then pitch (x), then yaw (y); angles read back lie in 0..360.
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace km {

using vec2 = glm::vec2;
using vec3 = glm::vec3;
using vec4 = glm::vec4;
using quat = glm::quat;
using mat4 = glm::mat4;
using mat3 = glm::mat3;

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

inline const vec3 kRight{1, 0, 0};
inline const vec3 kUp{0, 1, 0};
inline const vec3 kForward{0, 0, 1};
inline const quat kIdentity{1, 0, 0, 0};

// --- scalars -------------------------------------------------------------------
float Clamp01(float v);
float Clamp(float v, float lo, float hi);
float Lerp(float a, float b, float t);          // t clamped to 0..1
float LerpUnclamped(float a, float b, float t);
float InverseLerp(float a, float b, float v);   // clamped to 0..1; 0 when a == b
float MoveTowards(float current, float target, float maxDelta);
float Repeat(float t, float length);            // t wrapped into 0..length
float DeltaAngle(float fromDeg, float toDeg);   // shortest signed difference, -180..180
float LerpAngle(float aDeg, float bDeg, float t);
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed = 1e30f);
// t = (x - e0) / (e1 - e0) clamped to 0..1, then t² (3 - 2t).
float Smooth01(float e0, float e1, float x);
float SmoothStep01(float t);
// Banker's rounding, as colour channels are quantised.
int RoundHalfEven(float v);

// --- vectors -------------------------------------------------------------------
vec3 MoveTowards(const vec3& current, const vec3& target, float maxDistance);
vec3 Lerp(const vec3& a, const vec3& b, float t);
vec3 ClampMagnitude(const vec3& v, float maxLength);
vec3 SafeNormalize(const vec3& v, const vec3& fallback = vec3(0));
vec3 ProjectOnPlane(const vec3& v, const vec3& planeNormal);
vec3 SmoothDamp(const vec3& current, const vec3& target, vec3& velocity, float smoothTime, float dt);
float Angle(const vec3& from, const vec3& to);  // unsigned, degrees
float SignedAngle(const vec3& from, const vec3& to, const vec3& axis);  // degrees, + clockwise about axis
// Uniform Catmull-Rom through P1..P2 with P0, P3 as neighbours, t in 0..1.
float CatmullRom(float p0, float p1, float p2, float p3, float t);
vec3 CatmullRom(const vec3& p0, const vec3& p1, const vec3& p2, const vec3& p3, float t);
// The smoothed curve through `points`: samplesPerSegment (at least 2) samples of every segment,
// start points only, and the first point again at the end of a closed loop. Neighbours wrap
// around even on an open path, so its two ends are bent by the far end. Under 2 points: empty.
std::vector<vec3> CatmullRomCurve(const std::vector<vec3>& points, bool closedLoop, int samplesPerSegment);

// --- rotations -------------------------------------------------------------------
quat AngleAxis(float degrees, const vec3& axis);
quat Euler(float pitchX, float yawY, float rollZ);
quat Euler(const vec3& degrees);
vec3 EulerAngles(const quat& q);  // each component in 0..360
quat LookRotation(const vec3& forward, const vec3& up = vec3(0, 1, 0));
quat FromToRotation(const vec3& from, const vec3& to);
quat Slerp(const quat& a, const quat& b, float t);  // t clamped to 0..1
quat RotateTowards(const quat& from, const quat& to, float maxDegrees);
float Angle(const quat& a, const quat& b);  // degrees between two rotations
quat Normalized(const quat& q);

}  // namespace km
