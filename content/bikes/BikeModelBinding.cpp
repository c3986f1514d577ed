/*
 * Points the controllers' handlebar and the riders' limb and body targets at the shown model's
 * nodes. Tick polls for the shown model and calls Bind only on a change, while Rebind binds even
 * if the model is the same. With no model shown, the last binding stays.
 */
#include "content/bikes/BikeModelBinding.h"

#include "bikes/ArcadeBikeController.h"
#include "bikes/BikeReferences.h"
#include "bikes/BikerAnimation.h"
#include "bikes/EnemyBikerAnimation.h"
#include "bikes/EnemyBikeController.h"
#include "platform/core/Node.h"

namespace km::content {

// The first active key part wins, and index 2 gives model 3.
int BikeModelBinding::ShownModel() const {
  for (size_t i = 0; i < models.size(); ++i)
    if (const Node* key = models[i].keyPart.Get(); key && key->ActiveSelf()) return static_cast<int>(i) + 1;
  return 0;
}

void BikeModelBinding::Rebind() {
  int shown = ShownModel();
  if (shown != 0) Bind(shown);
}

void BikeModelBinding::Tick() {
  int shown = ShownModel();
  if (shown != 0 && shown != bound_) Bind(shown);
}

// Needs a model from 1 to 5, since 0 would index before the array. bound_ is set first, so a model
// without refs gets its handlebar and isn't retried each frame.
void BikeModelBinding::Bind(int model) {
  const Entry& e = models[static_cast<size_t>(model - 1)];
  bound_ = model;
  Node& root = GetNode();
  // The opponent's controller copied the donor's handlebar when it woke: both follow the model.
  if (auto* c = root.Get<ArcadeBikeController>()) c->Handle = e.steer;
  if (auto* c = root.Get<EnemyBikeController>()) c->Handle = e.steer;
  BikeReferences* own = e.refs.Get();
  if (!own) return;
  if (auto* refs = root.Get<BikeReferences>()) {
    refs->HandlePivot = own->HandlePivot;
    refs->Animation_Points = own->Animation_Points;
  }
  // Every rider figure, shown or not: the one the opponent's chooser switches on must be ready.
  const AnimationPoints& p = own->Animation_Points;
  auto bindRider = [&](auto& anim) {
    // The order is fixed: right hand, left hand, right foot, left foot.
    anim.IKSettings.IKPoints = {p.rightHand, p.leftHand, p.rightFoot, p.leftFoot};
    anim.RootPositionTarget = p.RootPositionTarget;
    anim.SplineTarget = p.SpineTarget;
    anim.splineTargetOffset = e.spineOffset;
    if (Animator* a = anim.GetNode().template Get<Animator>()) {
      a->bodyTarget = p.RootPositionTarget;
      a->spineTarget = p.SpineTarget;
    }
  };
  for (auto* a : root.GetAllInChildren<BikerAnimation>(true)) bindRider(*a);
  for (auto* a : root.GetAllInChildren<EnemyBikerAnimation>(true)) bindRider(*a);
}

}  // namespace km::content
