#include "app/MenuKeys.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "platform/ads/AdCard.h"
#include "platform/ads/AdService.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Scenes.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "profile/GameProgress.h"
#include "race/RaceManager.h"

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

bool SettingsOpen(World& world) { return world.FindNode("SettingsCanvas") != nullptr; }
bool ResetAsked(World& world) { return world.FindNode("ResetConfirm") != nullptr; }

// The button that has the focus (by keys or the last press), when a key may press it now: a
// button left selected behind a dialog that opened since is not.
UiButton* Focused(World& world) {
  UiEventDispatcher* events = UiEventDispatcher::Current();
  Node* selected = events ? events->Selected() : nullptr;
  UiButton* button = selected ? selected->Get<UiButton>() : nullptr;
  if (!button || !selected->ActiveInHierarchy() || !button->IsInteractable()) return nullptr;
  auto reachable = UiFocus::Reachable(world);
  return std::find(reachable.begin(), reachable.end(), button) != reachable.end() ? button : nullptr;
}

// What Enter presses when nothing has the focus, and where the first arrow puts the focus.
UiButton* MainButton(World& world) {
  if (ResetAsked(world)) return Shown(world, "Btn_ResetCancel");
  if (SettingsOpen(world)) return Shown(world, "Btn_SettingsDone");
  if (world.FindNode("NamePromptCanvas")) return Shown(world, "SaveButton");
  if (world.FindNode("IntroDialogCanvas")) return Shown(world, "GoButton");
  // Enter before an answer is chosen shares nothing; the garage behind waits either way.
  if (world.FindNode("AnalyticsConsentCanvas")) return Shown(world, "Btn_ConsentNo");
  if (world.FindNode("TrackBoardCanvas")) return Shown(world, "Btn_BoardClose");
  if (UiButton* b = FirstShown(world, {"Btn_PauseResume", "RestartButton", "Btn_Start", "Btn_BuyMotor"})) return b;
  return HighestOpenCard(world);
}

UiButton* FirstFocus(World& world) {
  if (!ResetAsked(world) && SettingsOpen(world))
    if (UiButton* row = Shown(world, "Set_Music")) return row;
  return MainButton(world);
}

// Escape in a race (a pad's B, a phone's back key): the race's own panels' way back. This is
// the one place the race's Escape is decided: the race pause takes it here.
UiButton* RaceBack(World& world) { return Shown(world, "GarageButton"); }

UiButton* BackButton(World& world) {
  if (ResetAsked(world)) return Shown(world, "Btn_ResetCancel");
  if (SettingsOpen(world)) return Shown(world, "Btn_SettingsClose");
  if (world.FindNode("NamePromptCanvas")) return nullptr;
  if (world.FindNode("IntroDialogCanvas")) return Shown(world, "GoButton");
  if (world.FindNode("AnalyticsConsentCanvas")) return Shown(world, "Btn_ConsentNo");
  if (world.FindNode("TrackBoardCanvas")) return Shown(world, "Btn_BoardClose");
  if (RaceManager::Instance()) return RaceBack(world);
  return FirstShown(world, {"GarageButton", "BackButton"});
}

std::optional<UiMove> MoveKeyBy(bool (*state)(Key)) {
  auto any = [state](Key a, Key b) { return state(a) || state(b); };
  if (any(Key::Up, Key::PadUp)) return UiMove::Up;
  if (any(Key::Down, Key::PadDown)) return UiMove::Down;
  if (any(Key::Left, Key::PadLeft)) return UiMove::Left;
  if (any(Key::Right, Key::PadRight)) return UiMove::Right;
  return std::nullopt;
}

// A move pressed this frame (`fresh`), or a held one whose repeat is due (a volume swept by
// holding right).
std::optional<UiMove> MoveKey(World& world, bool& fresh) {
  fresh = false;
  if (std::optional<UiMove> pressed = MoveKeyBy(&Input::KeyDown)) {
    fresh = true;
    return pressed;
  }
  UiFocus* focus = UiFocus::Find(world);
  std::optional<UiMove> held = MoveKeyBy(&Input::KeyHeld);
  if (held && focus && focus->Focused() && focus->Held(*held, Time::UnscaledDelta())) return held;
  return std::nullopt;
}

// Moves the focus, and starts the hold of a move freshly pressed.
void Move(World& world, UiMove move, bool fresh, UiSelectable* preferred) {
  UiFocus& focus = UiFocus::Ensure(world);
  focus.Move(move, preferred);
  if (fresh) focus.Pressed(move);
}

void Navigate(World& world, UiMove move, bool fresh) {
  // In a race the arrows steer: they reach the buttons only while a panel holds the screen.
  if (RaceManager::Instance() && !UiFocus::ModalShown(world)) return;
  Move(world, move, fresh, FirstFocus(world));
}

// An advert on screen holds the keys: Escape is the card's own (it closes it when it may), the
// arrows reach only its close button, and Enter presses that. Nothing behind it moves.
UiButton* AdvertKeys(World& world, ads::AdService& service) {
  ads::AdCardView* card = service.Card();
  UiButton* close = card ? card->CloseButton() : nullptr;
  bool fresh = false;
  if (std::optional<UiMove> move = MoveKey(world, fresh)) {
    Move(world, *move, fresh, close);
    return nullptr;
  }
  if (!Input::KeyDown(Key::Enter) || !close || !close->IsInteractable()) return nullptr;
  close->Click();
  return close;
}

}  // namespace

UiButton* HandleBackKey(World& world) {
  if (ads::AdService* service = ads::AdService::Find(); service && service->Showing()) {
    if (ads::AdCardView* card = service->Card()) card->RequestClose();
    return nullptr;
  }
  if (RaceManager::Instance()) return nullptr;  // the race pause answers the back key itself
  UiButton* back = BackButton(world);
  if (back) back->Click();
  return back;
}

UiButton* HandleMenuKeys(World& world) {
  if (ads::AdService* service = ads::AdService::Find(); service && service->Showing())
    return AdvertKeys(world, *service);
  bool fresh = false;
  if (std::optional<UiMove> move = MoveKey(world, fresh)) {
    Navigate(world, *move, fresh);
    return nullptr;
  }
  UiButton* pressed = nullptr;
  if (Input::KeyDown(Key::Enter)) {
    pressed = Focused(world);
    if (!pressed) pressed = MainButton(world);
  } else if (Input::KeyDown(Key::Escape)) {
    pressed = BackButton(world);
  }
  if (pressed) pressed->Click();
  return pressed;
}

}  // namespace km::app
