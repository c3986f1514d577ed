#include "app/MenuKeys.h"

#include <initializer_list>

#include "platform/ads/AdService.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Scenes.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "profile/GameProgress.h"

namespace km::app {

namespace {

UiButton* Shown(World& world, const char* name) {
  Node* node = world.FindNode(name);
  UiButton* button = node ? node->Get<UiButton>() : nullptr;
  return button && button->IsInteractable() ? button : nullptr;
}

UiButton* FirstShown(World& world, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (UiButton* b = Shown(world, name)) return b;
  return nullptr;
}

UiButton* HighestOpenCard(World& world) {
  for (int level = GameProgress::UnlockedLevels(); level >= 1; --level)
    if (Scenes::Has(GameProgress::SceneForLevel(level)))
      if (UiButton* card = Shown(world, ("Card_" + std::to_string(level)).c_str())) return card;
  return nullptr;
}

// The button that last took a press, when it is still there to press.
UiButton* Focused() {
  UiEventDispatcher* events = UiEventDispatcher::Current();
  Node* selected = events ? events->Selected() : nullptr;
  UiButton* button = selected ? selected->Get<UiButton>() : nullptr;
  return button && selected->ActiveInHierarchy() && button->IsInteractable() ? button : nullptr;
}

UiButton* MainButton(World& world) {
  if (world.FindNode("NamePromptCanvas")) {
    UiButton* focused = Focused();
    return focused ? focused : Shown(world, "SaveButton");
  }
  if (world.FindNode("IntroDialogCanvas")) return Shown(world, "GoButton");
  if (UiButton* focused = Focused()) return focused;
  if (UiButton* b = FirstShown(world, {"RestartButton", "Btn_Start", "Btn_BuyMotor"})) return b;
  return HighestOpenCard(world);
}

UiButton* BackButton(World& world) {
  if (world.FindNode("NamePromptCanvas")) return nullptr;
  if (world.FindNode("IntroDialogCanvas")) return Shown(world, "GoButton");
  return FirstShown(world, {"GarageButton", "BackButton"});
}

}  // namespace

UiButton* HandleMenuKeys(World& world) {
  // An advert on screen takes the keys itself (Escape closes it): nothing behind it moves.
  if (ads::AdService* service = ads::AdService::Find(); service && service->Showing()) return nullptr;
  UiButton* pressed = nullptr;
  if (Input::KeyDown(Key::Enter)) pressed = MainButton(world);
  else if (Input::KeyDown(Key::Escape)) pressed = BackButton(world);
  if (pressed) pressed->Click();
  return pressed;
}

}  // namespace km::app
