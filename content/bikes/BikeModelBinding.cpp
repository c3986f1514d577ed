#include "content/bikes/BikeModelBinding.h"

#include "bikes/ArcadeBikeController.h"
#include "bikes/BikeReferences.h"
#include "bikes/EnemyBikeController.h"
#include "platform/core/Node.h"

namespace km::content {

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

void BikeModelBinding::Bind(int model) {
  const Entry& e = models[static_cast<size_t>(model - 1)];
  bound_ = model;
  Node& root = GetNode();
  // The opponent's controller copied the donor's handlebar when it woke: both follow the model.
  if (auto* c = root.Get<ArcadeBikeController>()) c->Handle = e.steer;
  if (auto* c = root.Get<EnemyBikeController>()) c->Handle = e.steer;
  if (BikeReferences* own = e.refs.Get()) {
    if (auto* refs = root.Get<BikeReferences>()) {
      refs->HandlePivot = own->HandlePivot;
      refs->Animation_Points = own->Animation_Points;
    }
  }
}

}  // namespace km::content
