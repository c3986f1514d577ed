// What a page script can ask of the running game, for the browser test and for a developer at the
// page's console: the scene, where the named buttons are on the page, what the player's driving
// buttons and the keys and pads' axes hold, whether the race is on or over, an advert's cross, and the stored progress. Read only: a script
// plays the game through the page's touch and key events like a player.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "bikes/MobileInput.h"
#include "platform/ads/AdCard.h"
#include "platform/ads/AdService.h"
#include "platform/core/Device.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/ui/Ui.h"
#include "profile/GameProgress.h"
#include "profile/PlayerProfile.h"
#include "race/RaceManager.h"

namespace {

// The centre of a live on-screen rectangle, in the page's CSS pixels from the top left.
nlohmann::json WhereOnPage(km::Node* node) {
  km::UiRect* rect = node && node->ActiveInHierarchy() ? node->Get<km::UiRect>() : nullptr;
  if (!rect) return nullptr;
  double ratio = emscripten_get_device_pixel_ratio();
  km::vec2 at = rect->ScreenBox().Centre();
  return {at.x / ratio, (km::Screen::Height() - at.y) / ratio};
}

// A full-screen advert, and where its cross is once it may be closed.
nlohmann::json AdState(km::World& world) {
  km::ads::AdService* service = world.FindSystem<km::ads::AdService>();
  km::ads::AdCardView* card = service && service->Showing() ? service->Card() : nullptr;
  if (!card) return nullptr;
  km::UiButton* cross = card->CanClose() ? card->CloseButton() : nullptr;
  return {{"close", cross ? WhereOnPage(&cross->GetNode()) : nullptr}};
}

nlohmann::json RaceState() {
  RaceManager* race = RaceManager::Instance();
  if (!race) return nullptr;
  km::Node* panel = race->finishPanel.Get();
  return {{"started", race->RaceStarted()}, {"finished", panel && panel->ActiveInHierarchy()}};
}

}  // namespace

// `names`: the rectangles asked for, separated by commas. The text lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* km_probe(const char* names) {
  static std::string answer;
  km::World* world = km::World::Current();
  nlohmann::json j;
  j["scene"] = world ? world->ActiveSceneName() : "";
  j["unlocked"] = GameProgress::UnlockedLevels();
  j["races"] = PlayerProfile::RaceCount();
  j["ad"] = world ? AdState(*world) : nullptr;
  j["race"] = RaceState();
  MobileInput* input = MobileInput::Instance();
  j["buttons"] = {{"steer", input ? input->HorizontalTarget() : 0.0f}, {"throttle", input ? input->VerticalTarget() : 0.0f}};
  j["axes"] = {{"horizontal", km::Input::AxisRaw("Horizontal")}, {"vertical", km::Input::AxisRaw("Vertical")}};
  j["nodes"] = nlohmann::json::object();
  std::stringstream list(names ? names : "");
  for (std::string name; world && std::getline(list, name, ',');)
    if (!name.empty()) j["nodes"][name] = WhereOnPage(world->FindNode(name));
  answer = j.dump();
  return answer.c_str();
}
