#include "race/RaceTimes.h"

#include <algorithm>
#include <cmath>

#include "bikes/ArcadeBikeController.h"
#include "platform/core/App.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"
#include "profile/GameProgress.h"
#include "profile/OnlineNames.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "screens/ScreenKit.h"

using km::UiAlign;
using km::vec2;
using km::vec4;

namespace {

const vec4 kWhite{1, 1, 1, 1};
const vec4 kGold{1, 0.82f, 0.2f, 1};
const vec4 kNewBest{0.3f, 1, 0.4f, 1};
const vec2 kTopLeft{0, 1}, kCentre{0.5f, 0.5f}, kBottomCentre{0.5f, 0};

// Bold, outlined and touch-transparent, as every text over the race.
km::UiText* HudText(km::Node* parent, const std::string& name, const std::string& content, int size, UiAlign align,
                    const vec4& colour) {
  km::UiText* text = screenkit::PlainText(parent, name, content, screenkit::Font(), size, km::UiFontStyle::Bold,
                                          align, colour);
  auto* outline = text->GetNode().Add<km::UiOutline>();
  outline->effectColour = vec4(0, 0, 0, 0.8f);
  outline->effectDistance = vec2(2, -2);
  return text;
}

km::UiRect* Panel(km::Node* parent, const std::string& name, vec2 anchor, vec2 position, vec2 size) {
  km::UiRect* rt = km::UiRect::Create(parent, name);
  rt->Place(anchor, position, size);
  auto* image = rt->GetNode().Add<km::UiImage>();
  image->colour = RaceManager::PanelDark;
  // The overlay draws above the touch controls, so a panel that took touches could keep them from
  // the controls.
  image->touchTarget = false;
  return rt;
}

// One line of the lap panel: a muted caption on the left, the time on the right.
km::UiText* LapLine(km::Node* panel, const std::string& caption, float y, int size) {
  km::UiRect* line = km::UiRect::Create(panel, "Line_" + caption);
  line->SetAnchors(vec2(0, 1), vec2(1, 1));
  line->pivot = vec2(0.5f, 1);
  line->anchoredPosition = vec2(0, y);
  line->sizeDelta = vec2(-52, 34);  // inset 34 on the left (past the badge's stripe), 18 on the right
  // Both anchors span the panel's width, so the line is 52 narrower than it, 26 at each side;
  // moving it 8 to the right makes that 34 and 18.
  line->anchoredPosition.x = 8;
  HudText(&line->GetNode(), "Caption", caption, size, UiAlign::MiddleLeft, RaceManager::TextMuted)->Rect()->Stretch();
  km::UiText* value = HudText(&line->GetNode(), "Value", PersonalBests::FormatTime(-1), size, UiAlign::MiddleRight, kWhite);
  value->Rect()->Stretch();
  return value;
}

}  // namespace

// --- reading ---------------------------------------------------------------------------------

const RaceTimes::Rider* RaceTimes::Find(const RaceParticipant* p) const {
  // riders_ is empty until the start is seen, so before then a lookup finds nobody. The pointer
  // returned goes into the vector and must not be kept while riders are still being added.
  for (const Rider& r : riders_)
    if (r.p.Get() == p) return &r;
  return nullptr;
}

const std::vector<float>& RaceTimes::LapTimes(const RaceParticipant* p) const {
  // Static, because the method returns a reference that must outlive the call.
  static const std::vector<float> kNone;
  const Rider* r = Find(p);
  return r ? r->laps : kNone;
}

float RaceTimes::RaceTime(const RaceParticipant* p) const {
  // A rider still racing, a race not yet started and a finish without a stamp all give -1. With a
  // start at 12.5 and a finish at 95.0 the result is 82.5.
  if (!p || !p->finished || startedAt_ < 0 || p->finishTime < 0) return -1;
  return p->finishTime - startedAt_;
}

float RaceTimes::BestLap(const RaceParticipant* p) const {
  const std::vector<float>& laps = LapTimes(p);
  // min_element on an empty list returns end(), which must not be dereferenced, hence the check
  // first.
  return laps.empty() ? -1 : *std::min_element(laps.begin(), laps.end());
}

float RaceTimes::CurrentLap() const {
  const Rider* r = Find(player_.Get());
  if (!r || startedAt_ < 0) return 0;
  // TrackLaps moves lapStartedAt to the finish time, so after the finish the subtraction below
  // would count up from the line again. The last lap is held instead.
  if (r->p && r->p->finished) return r->laps.empty() ? 0 : r->laps.back();
  return std::max(0.0f, km::Time::SinceSceneLoad() - r->lapStartedAt);
}

float RaceTimes::PlayerSpeedKmh() const {
  const ArcadeBikeController* bike = playerBike_.Get();
  // The length of the velocity has no sign, so rolling backwards reads positive too. 20 units per
  // second give 72 km/h.
  return bike ? KmhFromWorldSpeed(glm::length(bike->bikeVelocity)) : 0.0f;
}

// --- building --------------------------------------------------------------------------------

void RaceTimes::OnStart() {
  if (RaceManager* race = RaceManager::Instance()) {
    player_ = race->player;
    if (RaceParticipant* p = race->player.Get()) playerBike_ = p->GetNode().GetInChildren<ArcadeBikeController>(true);
  }
  // Must follow the lookup of the player, since BuildHud leaves out the lap panel when there is
  // none.
  BuildHud();
}

void RaceTimes::BuildHud() {
  km::UiCanvas* canvas = screenkit::Overlay(&GetNode(), "RaceTimesCanvas", kDrawOrder);
  km::Node* root = &canvas->GetNode();

  // Between the steering pair and gas/brake, where a thumb never rests.
  km::UiRect* speed = Panel(root, "SpeedPanel", kBottomCentre, vec2(0, 34), vec2(260, 128));
  speedText_ = HudText(&speed->GetNode(), "SpeedValue", "0", 76, UiAlign::MiddleCenter, kWhite);
  speedText_->Rect()->Stretch(vec2(0, 30), vec2(0, 0));
  HudText(&speed->GetNode(), "SpeedUnit", "km/h", 26, UiAlign::LowerCenter, RaceManager::TextMuted)
      ->Rect()
      ->Stretch(vec2(0, 8), vec2(0, 0));

  // Under the badge, as wide as it.
  if (!player_) return;
  km::UiRect* laps = Panel(root, "LapTimesPanel", kTopLeft, vec2(26, -184), vec2(340, 120));
  currentText_ = LapLine(&laps->GetNode(), "CURRENT", -8, 28);
  lastText_ = LapLine(&laps->GetNode(), "LAST", -46, 26);
  bestText_ = LapLine(&laps->GetNode(), "BEST", -80, 26);
}

// --- per frame -------------------------------------------------------------------------------

void RaceTimes::LateTick() {
  RaceManager* race = RaceManager::Instance();
  if (race && race->RaceStarted()) {
    float now = km::Time::SinceSceneLoad();
    if (startedAt_ < 0) {
      // "GO!" comes from the countdown after this frame's ticks: the race began at this frame's time.
      startedAt_ = now;
      // The riders are gathered once, at the start, all with the same lap start. A participant
      // that joins the manager's list later gets no times.
      for (auto& ref : race->participants)
        if (ref) riders_.push_back({ref, {}, now, 0});
    }
    // Runs before the readouts are refreshed, so a lap shows in the frame that records it.
    TrackLaps(now);
  }
  RefreshHud();
  if (!finishRows_.empty()) RefreshFinishRows();
}

void RaceTimes::TrackLaps(float now) {
  for (Rider& r : riders_) {
    RaceParticipant* p = r.p.Get();
    if (!p) continue;
    // lapsSeen counts the laps already stored, so a second call in the same frame adds nothing;
    // OnFinishShown relies on that. Each lap starts where the previous one ended, so the laps add
    // up to the race time: a start at 10 and ends at 42, 73 and 103.5 give 32, 31 and 30.5,
    // together 93.5.
    while (r.lapsSeen < p->lapsCompleted) {
      // A finish is stamped by the participant itself; every other lap ends at this frame's time.
      bool last = p->finished && r.lapsSeen + 1 == p->lapsCompleted && p->finishTime >= 0;
      float end = last ? p->finishTime : now;
      r.laps.push_back(end - r.lapStartedAt);
      r.lapStartedAt = end;
      ++r.lapsSeen;
    }
  }
}

void RaceTimes::RefreshHud() {
  // The texts say what the race is now: with no frame drawn soon nobody reads them, and the
  // first frame that will be drawn writes them afresh.
  if (!GetWorld().DrawnSoon()) return;
  if (km::UiText* speed = speedText_.Get()) {
    int kmh = static_cast<int>(std::lround(PlayerSpeedKmh()));
    if (kmh != shownKmh_) {
      speed->text = std::to_string(kmh);
      shownKmh_ = kmh;
    }
  }
  const Rider* r = Find(player_.Get());
  auto show = [](const km::Ref<km::UiText>& ref, float seconds) {
    km::UiText* text = ref.Get();
    if (!text) return;
    std::string shown = PersonalBests::FormatTime(seconds);
    if (text->text != shown) text->text = std::move(shown);
  };
  show(currentText_, r ? CurrentLap() : -1);
  if (!r) return;
  show(lastText_, r->laps.empty() ? -1 : r->laps.back());
  show(bestText_, BestLap(player_.Get()));
}

// --- at the finish ---------------------------------------------------------------------------

void RaceTimes::OnFinishShown(const std::vector<RaceParticipant*>& order) {
  // The finish is seen in the manager's tick, before this frame's LateTick: catch the laps up.
  RaceManager* race = RaceManager::Instance();
  if (race && race->RaceStarted() && startedAt_ >= 0) TrackLaps(km::Time::SinceSceneLoad());

  RaceParticipant* player = player_.Get();
  int track = race ? GameProgress::LevelFromScene(GetWorld().ActiveSceneName()) : 0;
  // A race shortened or lengthened from the command line is no race of this track's length.
  float raceTime = km::App::Current().laps > 0 ? -1 : RaceTime(player);
  if (player && player->finished) {
    outcome_ = PersonalBests::Submit(track, raceTime, BestLap(player));
    UploadBests(track);
  }
  BuildFinishAdditions(order);
}

// The track's leaderboard holds the player's bests, not this race's times: a slower race must not
// replace a faster one there.
void RaceTimes::UploadBests(int track) {
  PersonalBests::Record best = PersonalBests::For(track);
  auto ms = [](float seconds) { return seconds > 0 ? static_cast<int64_t>(std::llround(seconds * 1000.0)) : int64_t{0}; };
  if (best.bestLap > 0 || best.raceTime > 0) OnlineNames::UploadTrackBests(track, ms(best.bestLap), ms(best.raceTime));
}

void RaceTimes::BuildFinishAdditions(const std::vector<RaceParticipant*>& order) {
  RaceManager* race = RaceManager::Instance();
  if (!race) return;
  // Each row of the finish list gets its rider's time at its right end, so it scrolls with it.
  finishRows_.clear();
  if (km::UiRect* content = race->FinishListContent()) {
    std::vector<km::Node*> rows = content->GetNode().Children();
    // Row i belongs to order[i], so both lists must run in the same order, and order must hold no
    // null. The shorter list sets the end.
    for (size_t i = 0; i < rows.size() && i < order.size(); ++i) {
      RaceParticipant* p = order[i];
      km::UiText* time = HudText(rows[i], "RaceTime", "", 28, UiAlign::MiddleRight, p->isPlayer ? kGold : kWhite);
      time->Rect()->Stretch(vec2(20, 0), vec2(14, 0));
      finishRows_.push_back({p, time});
    }
    // Fills in the times at once, so that the rows do not stay blank until the next LateTick.
    RefreshFinishRows();
  }

  km::UiText* result = race->finishText.Get();
  km::Node* box = result ? result->GetNode().Parent() : nullptr;
  RaceParticipant* player = player_.Get();
  if (!box || !player) return;
  km::UiText* line = HudText(box, "FinishTimes", "", 26, UiAlign::MiddleCenter, kWhite);
  line->Rect()->Place(kBottomCentre, vec2(0, 329), vec2(620, 40));
  line->Rect()->pivot = kCentre;
  line->richText = true;  // only our own figures go in here
  auto figure = [](float seconds, bool isNew) {
    std::string t = PersonalBests::FormatTime(seconds);
    // The tag is kNewBest in hex: 0.3, 1 and 0.4 of 255 are 4d, ff and 66. Change the two
    // together.
    return isNew ? "<color=#4dff66>" + t + "</color>" : t;
  };
  // The race time is asked for afresh here, so it is shown even when the lap count was set from
  // the command line and it was not submitted.
  line->text = "YOUR TIME " + figure(RaceTime(player), outcome_.newRace) + "     BEST LAP " +
               figure(BestLap(player), outcome_.newLap);
  // One badge serves both bests; the coloured figure tells which of them is new.
  if (outcome_.newRace || outcome_.newLap) {
    // Just above the panel, where nothing of the result sits.
    km::UiText* badge = HudText(box, "NewBest", "NEW BEST!", 48, UiAlign::LowerCenter, kNewBest);
    badge->Rect()->Place(vec2(0.5f, 1), vec2(0, 14), vec2(600, 64));
    badge->Rect()->pivot = vec2(0.5f, 0);
  }
}

void RaceTimes::RefreshFinishRows() {
  for (FinishRow& row : finishRows_) {
    km::UiText* text = row.time.Get();
    RaceParticipant* p = row.p.Get();
    // The rows hold references to objects owned elsewhere, so a text or rider that has gone is
    // passed over.
    if (!text || !p) continue;
    float t = RaceTime(p);
    // A rider still on the track shows a dash, which a later LateTick replaces once the finish is
    // stamped.
    std::string shown = t >= 0 ? PersonalBests::FormatTime(t) : "-";
    if (text->text != shown) text->text = shown;
  }
}
