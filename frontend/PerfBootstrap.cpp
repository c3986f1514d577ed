/*
 * Overwrites the frame pacing settings and lowers the shadow distance only when it exceeds the
 * cap.
 */
#include "frontend/PerfBootstrap.h"

#include "platform/core/Device.h"

void PerfBootstrap::Init() {
  km::Quality::Settings& q = km::Quality::Current();
  q.vSyncCount = 0;
  q.targetFrameRate = 60;
  if (q.shadowDistance > kMaxShadowDistance) q.shadowDistance = kMaxShadowDistance;
}
