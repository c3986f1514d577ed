#pragma once
// The clocks of the current world. Game time runs at the time scale; real time does not.
#include <cstdint>

namespace km {

struct Clock {
  double gameTime = 0;         // seconds of game time since the world started
  double realTime = 0;         // seconds of real time since the world started
  double sceneLoadGameTime = 0;
  float delta = 0;             // game seconds of this frame (the fixed step inside PhysicsTick)
  float unscaledDelta = 0;     // real seconds of this frame
  float frameDelta = 0;        // game seconds of this frame, also inside PhysicsTick
  float timeScale = 1;
  float fixedStep = 0.02f;     // seconds per physics step
  int maxStepsPerFrame = 8;    // beyond this a slow frame drops physics time instead of spiralling
  int stepsThisFrame = 0;
  int64_t frame = 0;           // frames completed before this one
  double accumulator = 0;
  bool inPhysicsStep = false;
};

namespace Time {
float Delta();
float UnscaledDelta();
float Now();                 // game clock
float RealNow();             // real clock
double NowPrecise();
double RealNowPrecise();
float Scale();
void SetScale(float scale);
float SinceSceneLoad();
float FixedStep();
void SetFixedStep(float seconds);
int64_t Frame();
}  // namespace Time

}  // namespace km
