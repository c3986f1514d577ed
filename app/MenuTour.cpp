#include "app/MenuTour.h"

#include <algorithm>

#include "platform/ads/AdCard.h"
#include "platform/ads/AdService.h"
#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Scenes.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "profile/GameProgress.h"
#include "race/RaceManager.h"

namespace km::app {

namespace {
constexpr int kFinger = 7;
constexpr long kSettleFrames = 40;  // lets a screen finish its opening animation before a tap
constexpr int kDragFrames = 12;     // a drag's finger moves over this many frames...
constexpr int kHoldFrames = 20;     // ...and rests this long before it lifts, so the grid does not coast
constexpr int kMostDrags = 24;      // drags in one scene before the tour gives up on finding a card
constexpr int kMostSameTaps = 6;    // taps at one button, the scene unchanged, before the tour gives up
}  // namespace

void MenuTour::Tap(vec2 screen) {
  Input::TouchBegan(kFinger, screen);
  fingerDown_ = true;
  fingerAt_ = screen;
  waitUntil_ = framesInScene_ + kSettleFrames;  // what the tap opens or closes has time to move
}

void MenuTour::Drag(vec2 from, vec2 by) {
  Log(Str("[tour] drag from (", static_cast<int>(from.x), ", ", static_cast<int>(from.y), ") by (", static_cast<int>(by.x),
          ", ", static_cast<int>(by.y), ")"));
  Input::TouchBegan(kFinger, from);
  fingerDown_ = true;
  fingerAt_ = from;
  dragStep_ = by / static_cast<float>(kDragFrames);
  dragFramesLeft_ = kDragFrames;
  holdFramesLeft_ = kHoldFrames;
  ++dragsInScene_;
  waitUntil_ = framesInScene_ + kDragFrames + kHoldFrames + kSettleFrames;
}

// The finger of a drag under way moves, then rests; false once it is ready to lift.
bool MenuTour::MoveFinger() {
  if (dragFramesLeft_ > 0) {
    --dragFramesLeft_;
    fingerAt_ += dragStep_;
    Input::TouchMoved(kFinger, fingerAt_);
    return true;
  }
  if (holdFramesLeft_ > 0) {
    --holdFramesLeft_;
    return true;
  }
  return false;
}

bool MenuTour::TapNode(World& world, const std::string& name) {
  Node* node = world.FindNode(name);
  UiRect* rect = node ? node->Get<UiRect>() : nullptr;
  if (!rect) return false;
  // The same button again and again with nothing changing is a tour that does not go on.
  sameTaps_ = name == lastTap_ ? sameTaps_ + 1 : 1;
  lastTap_ = name;
  if (sameTaps_ > kMostSameTaps) {
    GiveUp(Str("\"", name, "\" was tapped ", kMostSameTaps, " times in \"", scene_, "\" and nothing changed"));
    return true;
  }
  vec2 at = rect->ScreenBox().Centre();
  Log(Str("[tour] tap \"", name, "\" at (", static_cast<int>(at.x), ", ", static_cast<int>(at.y), ")"));
  Tap(at);
  return true;
}

void MenuTour::Finish(const std::string& why) {
  if (finished_) return;
  finished_ = true;
  Log(Str("[tour] ", why));
  App::Quit();
}

void MenuTour::GiveUp(const std::string& why) {
  if (finished_) return;
  failure_ = why;
  LogError(Str("[tour] cannot go on: ", why, "; the tour ends"));
  finished_ = true;
  App::Quit();
}

void MenuTour::BeforeFrame(World& world) {
  if (finished_) return;
  if (fingerDown_) {  // a tap is a down on one frame and an up on the next, in the same place
    if (MoveFinger()) return;
    Input::TouchEnded(kFinger, fingerAt_);
    fingerDown_ = false;
    return;
  }
  if (racesLeft_ < 0) racesLeft_ = races;
  if (AdShowing(world)) return;
  if (framesInScene_ < waitUntil_) return;
  if (world.GetClock().gameTime - world.GetClock().sceneLoadGameTime > giveUpSeconds) {
    GiveUp(Str("\"", scene_, "\" has not moved on after ", giveUpSeconds, " s"));
    return;
  }
  if (scene_ == "Garage") GarageStep(world);
  else if (GameProgress::LevelFromScene(scene_) > 0) RaceStep(world);
  else if (world.FindFirst<UiScrollView>() && world.FindNode("BackButton")) TrackSelectStep(world);
}

void MenuTour::GarageStep(World& world) {
  if (framesInScene_ < kSettleFrames) return;
  if (racesLeft_ == 0) {
    if (framesInScene_ >= 2 * kSettleFrames) Finish("back in the garage after the races: the tour is over");
    return;
  }
  if (world.FindNode("IntroDialogCanvas")) {
    TapNode(world, "GoButton");
    return;
  }
  if (world.FindNode("AnalyticsConsentCanvas")) {
    // A demo shares nothing it was not asked to: it answers as a careful player would.
    TapNode(world, "Btn_ConsentNo");
    return;
  }
  if (world.FindNode("NamePromptCanvas")) {
    if (!typed_) {
      // The field takes text once a tap has focused it; the keyboard's text arrives a frame later.
      if (TapNode(world, "Input")) typed_ = true;
      return;
    }
    if (Node* field = world.FindNode("Input"); field && field->Get<UiInputField>() &&
                                                field->Get<UiInputField>()->Text().empty()) {
      Input::AddText(racingName);
      waitUntil_ = framesInScene_ + 10;
      return;
    }
    TapNode(world, "SaveButton");
    return;
  }
  if (framesInScene_ < waitUntil_ + kSettleFrames) return;
  if (std::find(shotsTaken_.begin(), shotsTaken_.end(), "garage") == shotsTaken_.end()) {
    pendingShot_ = "garage";
    waitUntil_ = framesInScene_ + 2;
    return;
  }
  if (garageVisits_ == 1 && !doneBuying_) {
    BuyStep(world);
    return;
  }
  TapNode(world, "Btn_Start");
}

bool MenuTour::AdShowing(World& world) {
  // A full-screen advert holds the screen: a player looks at it until it closes, then goes on.
  ads::AdService* service = world.FindSystem<ads::AdService>();
  ads::AdCardView* card = service && service->Showing() ? service->Card() : nullptr;
  if (!card) return false;
  std::string shot = card->Format() == ads::AdFormat::Interstitial ? "interstitial" : "rewarded";
  if (card->Elapsed() > 1.0 && std::find(shotsTaken_.begin(), shotsTaken_.end(), shot) == shotsTaken_.end())
    pendingShot_ = shot;
  waitUntil_ = framesInScene_ + kSettleFrames;
  return true;
}

void MenuTour::BuyStep(World& world) {
  // The next motor, bought with a rewarded advert watched to the end; then START RACE is back.
  Node* buy = world.FindNode("Btn_BuyMotor");
  bool buyShown = buy && buy->ActiveInHierarchy();
  if (!buyShown && !steppedMotor_) {
    steppedMotor_ = true;
    TapNode(world, "Arrow_>");
    return;
  }
  if (buyShown && buyTaps_ < 5) {  // with no advert loaded yet a tap only loads one: tap again later
    ++buyTaps_;
    TapNode(world, "Btn_BuyMotor");
    return;
  }
  doneBuying_ = true;
  Log(buyShown ? "[tour] no rewarded advert came; the motor stays locked" : "[tour] the motor shown is owned");
}

void MenuTour::TrackSelectStep(World& world) {
  if (framesInScene_ < kSettleFrames) return;
  if (std::find(shotsTaken_.begin(), shotsTaken_.end(), "trackselect") == shotsTaken_.end()) {
    pendingShot_ = "trackselect";
    waitUntil_ = framesInScene_ + 2;
    return;
  }
  // The highest unlocked track whose race this build holds.
  for (int level = GameProgress::UnlockedLevels(); level >= 1; --level)
    if (Scenes::Has(GameProgress::SceneForLevel(level))) {
      TapCard(world, level);
      return;
    }
  GiveUp("no track of this build is unlocked");
}

// Taps the card when the grid shows it whole; otherwise drags the grid to bring it to the middle
// of the view, as a player scrolls to a track further down the list.
bool MenuTour::TapCard(World& world, int level) {
  const std::string name = "Card_" + std::to_string(level);
  Node* node = world.FindNode(name);
  UiRect* card = node ? node->Get<UiRect>() : nullptr;
  UiScrollView* grid = world.FindFirst<UiScrollView>();
  UiRect* view = grid ? (grid->viewport.Get() ? grid->viewport.Get() : grid->GetNode().Get<UiRect>()) : nullptr;
  if (!card || !view) {
    GiveUp(Str("the track select has no ", card ? "grid" : name));
    return false;
  }
  const UiBox shown = view->ScreenBox(), box = card->ScreenBox();
  if (shown.Contains(box.min) && shown.Contains(box.max)) return TapNode(world, name);
  if (dragsInScene_ >= kMostDrags) {
    GiveUp(Str(kMostDrags, " drags on the track grid did not bring ", name, " into view"));
    return false;
  }
  // At most most of the view's height a drag, starting from its middle, so the finger stays on it.
  vec2 by = shown.Centre() - box.Centre();
  const vec2 most = shown.Size() * 0.4f;
  by = glm::clamp(by, -most, most);
  if (!grid->horizontal) by.x = 0;
  if (!grid->vertical) by.y = 0;
  Drag(shown.Centre() - by * 0.5f, by);
  return false;
}

void MenuTour::RaceStep(World& world) {
  RaceManager* race = RaceManager::Instance();
  if (!race || leftRace_) return;
  Node* panel = race->finishPanel.Get();
  if (!panel || !panel->ActiveInHierarchy()) {
    if (race->RaceStarted() && std::find(shotsTaken_.begin(), shotsTaken_.end(), "race") == shotsTaken_.end() &&
        framesInScene_ > 900) {
      pendingShot_ = "race";
    }
    waitUntil_ = framesInScene_ + 1;
    return;
  }
  std::string finishShot = "finish" + std::to_string(races - racesLeft_ + 1);
  if (std::find(shotsTaken_.begin(), shotsTaken_.end(), finishShot) == shotsTaken_.end()) {
    pendingShot_ = finishShot;
    waitUntil_ = framesInScene_ + kSettleFrames;  // the standings scroll in first
    return;
  }
  --racesLeft_;
  leftRace_ = true;
  TapNode(world, racesLeft_ > 0 ? "RestartButton" : "GarageButton");
}

std::string MenuTour::ShotAfterFrame(World& world) {
  if (world.ScenesLoaded() != sceneLoads_) {
    sceneLoads_ = world.ScenesLoaded();
    scene_ = world.ActiveSceneName();
    framesInScene_ = 0;
    waitUntil_ = 0;
    dragsInScene_ = 0;
    lastTap_.clear();
    leftRace_ = false;
    typed_ = false;
    if (scene_ == "Garage") ++garageVisits_;
    if (scene_ == "Loading" && std::find(shotsTaken_.begin(), shotsTaken_.end(), "loading") == shotsTaken_.end())
      pendingShot_ = "loading";
  } else {
    ++framesInScene_;
  }
  if (pendingShot_.empty() || (pendingShot_ == "loading" && framesInScene_ < 12)) return "";  // the wheel has turned
  std::string shot = pendingShot_;
  pendingShot_.clear();
  shotsTaken_.push_back(shot);
  return shot;
}

}  // namespace km::app
