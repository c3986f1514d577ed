#pragma once
// Keeps what steers and what the rider holds on the model that is shown. Every model has its own
// handlebar and its own grips, pegs and seat; dressing (from the garage, the race or at random)
// shows one model's body, and this behaviour then points the bike controllers' handlebar and the
// riders' limb and body targets at that model's points. It looks at five flags per frame and
// rebinds only when the shown model changes.
#include <array>

#include "content/bikes/BikeModels.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

namespace km::content {

class BikeModelBinding : public Behaviour {
 public:
  struct Entry {
    Ref<Node> keyPart;
    Ref<Node> steer;
    Ref<BikeReferences> refs;  // on the model's own group
    vec3 spineOffset{0, 3, 3};
  };
  std::array<Entry, 5> models;

  // The base model whose body is shown now (1..5), 0 when none is.
  int ShownModel() const;
  int BoundModel() const { return bound_; }
  // Binds to the shown model now (the frame tick does the same when the shown model changes).
  void Rebind();

  void OnStart() override { Rebind(); }
  void Tick() override;

 private:
  void Bind(int model);
  int bound_ = 0;
};

}  // namespace km::content
