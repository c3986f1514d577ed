#pragma once
// Start-up hook: a steady 60 frames per second without vertical sync, and shadows kept near.
class PerfBootstrap {
 public:
  static constexpr float kMaxShadowDistance = 90.0f;  // world units
  static void Init();
};
