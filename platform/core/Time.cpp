/*
 * Gives access to the clock of the current World, looked up anew on each call, so a change of
 * world takes effect at once. With no world, reads and writes go to a fallback clock whose
 * settings do not pass to a world made later.
 */
#include "platform/core/Time.h"

#include "platform/core/World.h"

namespace km::Time {
namespace {
Clock& C() {
  static Clock fallback;  // before any world exists, everything reads zero
  World* w = World::Current();
  return w ? w->GetClock() : fallback;
}
}  // namespace

float Delta() { return C().delta; }
float UnscaledDelta() { return C().unscaledDelta; }
float Now() { return static_cast<float>(C().gameTime); }
float RealNow() { return static_cast<float>(C().realTime); }
double NowPrecise() { return C().gameTime; }
double RealNowPrecise() { return C().realTime; }
float Scale() { return C().timeScale; }
// Negative scales become 0, so game time can stop but not run backwards.
void SetScale(float scale) { C().timeScale = scale < 0 ? 0 : scale; }
float SinceSceneLoad() { return static_cast<float>(C().gameTime - C().sceneLoadGameTime); }
float FixedStep() { return C().fixedStep; }
// Zero and negative steps are ignored because RunPhysicsSteps divides by this value.
void SetFixedStep(float seconds) { if (seconds > 0) C().fixedStep = seconds; }
int64_t Frame() { return C().frame; }

}  // namespace km::Time
