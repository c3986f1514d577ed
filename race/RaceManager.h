#pragma once
// One race, from scene load to the player leaving: gathers the participants, dresses the
// player's bike, names the riders, builds the race screens, holds everyone through the countdown
// (with the optional fly-over), releases them at "GO!", orders the riders every frame and, when
// the player finishes, shows the finish panel, applies the unlock rule and offers the way on.
//
//   state          entered by                          left by
//   created        OnCreate: Instance set, lock on     OnStart
//   counting down  OnStart: riders, screens, routine   "GO!"
//   racing         "GO!": RaceStarted, lock off        the player's participant finishes
//   finished       ShowFinish: panel, lock on again    a finish button loads another scene
//
// The scene's singleton: a second manager destroys its own object when created. The race
// screens (badge, countdown, live standings, finish panel) are operations of this class too,
// in RaceHud.cpp.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bikes/RaceStatus.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Random.h"
#include "race/RaceParticipant.h"

class AdsController;
class RaceIntroCinematic;

namespace km {
class Node;
class UiButton;
class UiFont;
class UiImage;
class UiRect;
class UiScrollView;
class UiText;
enum class UiAlign;
}  // namespace km

class RaceManager : public RaceStatus {
 public:
  // --- flow ------------------------------------------------------------------------
  static RaceManager* Instance() { return static_cast<RaceManager*>(Scene()); }

  km::Ref<AdsController> adsController;       ///< found in the scene when created
  int totalLaps = 5;                          ///< laps of the race
  int countdownFrom = 5;                      ///< first number of the countdown; ≤ 0 goes straight to "GO!"
  km::Ref<RaceIntroCinematic> introCinematic; ///< optional fly-over during the countdown

  bool RaceStarted() const override { return _raceStarted; }
  // The player's finish has been handled: the finish panel is up.
  bool FinishShown() const { return finished; }

  std::vector<km::Ref<RaceParticipant>> participants;  ///< in scene-search order
  km::Ref<RaceParticipant> player;

  // Called by a participant when it completes its last lap: hands out finish orders 1, 2, ...
  void OnParticipantFinished(RaceParticipant* p);
  // 1 + the number of other participants with a strictly higher score (ties share the better place).
  int ComputePosition(const RaceParticipant* who) const;
  // All participants by RankScore, highest first; equal scores keep their collection order.
  std::vector<RaceParticipant*> Standings() const;

  // Finish panel buttons. Each releases the movement lock before leaving; a way out to a scene
  // the build does not hold goes to the garage instead, and with no garage nothing is released.
  void Restart();
  void NextRace();
  void GoToGarage();

  // A race is entered through the loading scene, which stands above the race: content/ connects
  // it. `canEnter` says whether entering a race scene leads anywhere (the race, or the garage
  // instead); `enter` goes. Unconnected, the ways to a race stay on the finish panel.
  struct RaceEntrance {
    std::function<bool(const std::string& raceScene)> canEnter;
    std::function<void(const std::string& raceScene)> enter;
  };
  static inline RaceEntrance entrance;
  static constexpr const char* kGarageScene = "Garage";

  template <class T>
  static void Shuffle(std::vector<T>& list) {
    for (int i = static_cast<int>(list.size()) - 1; i >= 1; --i) {
      int j = km::Random::Range(0, i + 1);
      std::swap(list[i], list[j]);
    }
  }

  // --- race screens (RaceHud.cpp) ----------------------------------------------------
  static const km::vec4 Accent;     // badge stripe, header underline, finish scrollbar handle
  static const km::vec4 PanelDark;  // badge and standings header backgrounds
  static const km::vec4 TextMuted;  // position line, finish list caption

  std::shared_ptr<km::UiFont> uiFont;             ///< every text's font, taken at the start
  km::Ref<km::Node> finishPanel;                  ///< a finish panel laid out in the scene; built when none
  km::Ref<km::UiText> finishText;                 ///< its result text; must be set with finishPanel
  km::Ref<km::UiButton> restartButton, garageButton;  ///< buttons of a scene-provided panel
  km::Ref<km::UiText> unlockBanner;               ///< built when none
  km::Ref<km::UiScrollView> standingsScroll;      ///< a scene-provided finish list (with standingsContent)
  km::Ref<km::UiRect> standingsContent;
  int leaderboardCount = 10;                      ///< rows visible in the live standings
  float lbRowHeight = 52.0f;                      ///< row pitch of the live standings, reference pixels
  float lbSlideSpeed = 9.0f;                      ///< share of the remaining distance a row slides per second
  float lbSettleSeconds = 0.3f;                   ///< how long a new order must hold before the rows move to it

  // The finish list's content (its rows follow the finishing order), once it is built.
  km::UiRect* FinishListContent() const;

  // One row of the live standings.
  struct LbRow {
    km::Ref<RaceParticipant> p;
    km::Ref<km::UiRect> rt;
    km::Ref<km::UiText> text;
    km::Ref<km::UiImage> bg;
  };

  // --- behaviour ---------------------------------------------------------------------
  void OnCreate() override;
  void OnStart() override;
  void Tick() override;
  void OnDestroy() override;

 private:
  void CollectParticipants();
  void AssignNames();
  void ApplyPlayerBike();
  km::Routine CountdownRoutine();
  void WarmupShaders();
  void ShowFinish();
  void ConfigureFinishButtons(int pos);
  void LeaveThroughLoading(const std::string& raceScene);

  // Race screens (RaceHud.cpp).
  void BuildUI();
  km::UiText* CreateText(km::Node* parent, const std::string& name, const std::string& content, km::vec2 anchor,
                         km::vec2 position, km::UiAlign alignment, int fontSize);
  void BuildLeaderboard(km::Node* parent);
  km::vec4 RowColor(const RaceParticipant* p) const;
  void UpdateLeaderboard();
  const std::vector<km::Ref<RaceParticipant>>& SettledStandings(const std::vector<RaceParticipant*>& now);
  void RaiseClimbingRows(const std::vector<km::Ref<RaceParticipant>>& before,
                         const std::vector<km::Ref<RaceParticipant>>& after);
  void UpdateHud();
  void BuildFinishPanel(km::Node* parent);
  void WireFinishPanel();
  void EnsureUnlockBanner();
  void BuildStandingsScroll();
  void PopulateStandings(const std::vector<RaceParticipant*>& sorted);
  void RevealPlayersFinishRow();
  void AttachFinishScroll(km::UiRect* scroll, km::UiRect* viewport, km::UiRect* content, km::UiRect* bar,
                          km::UiRect* handle);
  void ShowCountdown(const std::string& text, const km::vec4& colour);
  void HideCountdown();

  km::Ref<km::UiText> countdownText, lapText, posText;
  km::Ref<km::UiButton> restartBtn;
  km::Ref<km::UiImage> restartImg;
  km::Ref<km::UiText> restartLabel;
  km::Ref<km::UiScrollView> finishScroll;
  km::Ref<km::UiRect> finishContent;
  km::Ref<km::UiRect> finishPlayersRow;
  bool standingsBuilt = false;
  km::Ref<km::UiRect> lbViewport;
  std::vector<LbRow> lbRows;
  std::vector<km::Ref<RaceParticipant>> lbShown, lbPending;  // the order on screen, and one waiting to hold
  float lbPendingHeld = 0;                                    // seconds lbPending has held

  bool _shadersWarmed = false;  // each race its own: another track draws with other variants
  bool _raceStarted = false;
  bool finished = false;
  int finishCounter = 0;
};
