#pragma once
// The point the player hears from: 3D sources are attenuated by their distance to it and panned
// by where they sit to its right or left. The mixer uses the first live listener; with none,
// nothing is heard.
#include "platform/core/Behaviour.h"

namespace km {

class AudioListener : public Behaviour {
 public:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace km
