#pragma once
// The camera fly-over during the countdown: a camera of its own travels a hand-placed path over
// the start, looking at the player's bike, holds at the path's end, and when the race starts
// glides into the race camera (or cuts, with no glide time).
//
//   state    entered by                         cinematic camera      left by
//   idle     creation                           off                   BeginIntro (camera, 2+ points)
//   flying   BeginIntro                         on, along the path    travel time used up
//   holding  the path's end reached             on, turning to bike   EndIntro
//   gliding  EndIntro with a glide and a target on, towards the race   the glide time used up
//   done     the glide ends / EndIntro, no glide off
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class Camera;
class Node;
class VirtualCamera;
}  // namespace km

class RaceIntroCinematic : public km::Behaviour {
 public:
  km::Ref<km::Camera> cinematicCamera;       ///< shows the fly-over; none: no fly-over
  km::Ref<km::Node> lookTarget;              ///< what the camera looks at (the player's bike)
  float lookHeight = 1.5f;                   ///< world units above lookTarget
  km::Ref<km::VirtualCamera> gameplayVcam;   ///< the race camera, snapped to the path's end at the start
  float handoffDuration = 0.4f;              ///< seconds of glide into the race camera; <= 0 cuts
  std::vector<km::Ref<km::Node>> waypoints;  ///< the path: positions, and orientations when not aiming
  float travelDuration = 3.0f;               ///< seconds for the whole path
  bool lookAtPlayer = true;                  ///< aim at the look point rather than the waypoints' turn

  // Starts the fly-over from the path's start (the countdown calls this).
  void BeginIntro();
  // Ends it: the race camera takes the fly-over's last pose and the view glides over to it.
  void EndIntro();

  bool IsRunning() const { return running; }
  bool IsHandingOff() const { return handoff; }

  void OnCreate() override;
  void LateTick() override;

 private:
  void ApplyAt(float t);
  km::vec3 SamplePath(float t) const;
  km::quat SampleRotation(float t) const;
  static km::vec3 CatmullRom(const km::vec3& p0, const km::vec3& p1, const km::vec3& p2, const km::vec3& p3,
                             float s);
  km::Node* ResolveGameplayCameraTransform() const;
  km::Node* CameraNode() const;
  void SetCameraOn(bool on);
  km::vec3 LookPoint() const;

  bool running = false;
  float elapsed = 0;
  bool handoff = false;
  float handoffElapsed = 0;
  km::vec3 handoffStartPos{0};
  km::quat handoffStartRot{1, 0, 0, 0};
  km::Ref<km::Node> gameplayCamTf;
};
