#pragma once
// The full-screen card the house network shows, drawn over every overlay of the game and
// holding the game while it is up, as a phone does when an advert takes the screen: touches
// stop at its backdrop, the game's axes read 0 and game time stands still (so a race, and any
// routine waiting on game time, carries on where it was once the card closes). It lives on its
// own root node that survives scene loads, and times itself on the real clock.
//
//   interstitial  the close button shows a countdown of AdSettings::closeAfter seconds, then
//                 a cross; the cross or Escape closes the card.
//   rewarded      a progress bar fills over AdSettings::rewardSeconds; at the end the reward is
//                 earned. The cross or Escape may close it at any time; before the end that
//                 earns nothing.
//   autoClose     the card closes itself as soon as it could be closed (a rewarded one after
//                 its end): headless runs have nobody to tap.
#include <string>

#include "platform/ads/AdSettings.h"
#include "platform/ads/AdTypes.h"
#include "platform/core/Behaviour.h"
#include "platform/core/Object.h"

#include "platform/ui/UiButton.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiText.h"

namespace km {
class World;
}  // namespace km

namespace km::ads {

class AdUnit;

class AdCardView : public Behaviour {
 public:
  static constexpr int kDrawOrder = 32000;

  static AdCardView* Open(World& world, AdUnit& unit, AdCreative creative, const AdSettings& settings);

  AdFormat Format() const { return format_; }
  const AdCreative& Shown() const { return creative_; }
  double Elapsed() const;       // seconds of real time on screen
  bool CanClose() const;
  bool ReachedEnd() const { return reachedEnd_; }
  bool Closed() const { return closed_; }
  // What a tap on the cross does; ignored while closing is not allowed.
  void RequestClose();

  UiButton* CloseButton() const { return closeButton_.Get(); }
  UiRect* ProgressFill() const { return progressFill_.Get(); }

  void Tick() override;
  void OnDestroy() override;

 private:
  void Build();
  void ShowPicture();
  void Refresh();
  void Close();
  void Resume();

  AdUnit* unit_ = nullptr;
  AdFormat format_ = AdFormat::Interstitial;
  AdCreative creative_;
  AdSettings settings_;
  double openedAt_ = 0;
  float resumeScale_ = 1;  // the game's time scale before the card stopped it
  bool reachedEnd_ = false;
  bool closed_ = false;
  int shownSecond_ = -1;
  Ref<UiButton> closeButton_;
  Ref<UiText> closeLabel_;
  Ref<UiText> status_;
  Ref<UiRect> progressFill_;
  Ref<UiRect> panel_;
  Ref<UiImage> picture_;
  bool pictureShown_ = false;
};

}  // namespace km::ads
