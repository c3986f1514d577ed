#pragma once
// The ads service as the game sees it: privacy switches, an initialisation with its completion
// event, and two ad units (interstitial and rewarded) with is-loaded, load, show and their
// events. A studio could put a commercial network behind this same face; ours is a small house
// network of our own:
//
//   source      with a game server set (AdSettings::server): GET <server>/ads/v1/creative per
//               load, POST <server>/ads/v1/impression per show; otherwise the house ads that the
//               game registers with SetHouseAds, after AdSettings::latency seconds, filled at
//               AdSettings::fillRate.
//   privacy     with the GDPR switch on, no device identifier goes with any request.
//   events      always delivered on the main thread, from the frame's first step and never from
//               inside the call that caused them, so a handler that calls again (a failed
//               initialisation that initialises again) waits at least a frame.
//   back-off    with automatic back-off on, each failed load in a row doubles the wait before
//               the next one starts (1, 2, 4 ... 30 s); loads asked for meanwhile join it.
//
// Unit states:   idle --Load--> loading --ok--> ready --Show--> showing --close--> idle
//                                   \--fail--> idle (or backing off --time--> loading)
// A Load while loading, ready or backing off joins what is there; a Show when not ready fails
// to open. The card shown is drawn over everything and takes the input until it closes.
//
// One service per World (worlds are one per run; tests make their own): Service() finds it.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdSettings.h"
#include "platform/ads/AdTypes.h"
#include "platform/core/World.h"

namespace km::ads {

class AdHttp;
class AdService;
class AdCardView;

class AdUnit {
 public:
  enum class State { Idle, Loading, BackingOff, Ready };

  AdFormat Format() const { return format_; }
  bool IsLoaded() const { return state_ == State::Ready; }
  State GetState() const { return state_; }
  // Whether this unit's card is on screen (the next ad may be loading meanwhile).
  bool Showing() const { return showing_; }
  void Load();
  void Show();
  void SetAutomaticBackoff(bool on) { backoff_ = on; }
  bool AutomaticBackoff() const { return backoff_; }
  int FailuresInARow() const { return failuresInARow_; }
  int LoadsStarted() const { return loadsStarted_; }
  // The creative that is ready to show.
  const AdCreative* Creative() const { return creative_ ? &*creative_ : nullptr; }

  AdEvent<> Loaded;
  AdEvent<const AdError&> LoadFailed;
  AdEvent<> Opened;
  AdEvent<const AdError&> OpenFailed;
  AdEvent<> Closed;
  AdEvent<> Earned;  // rewarded unit only: the card was watched to the end

 private:
  friend class AdService;
  friend class AdCardView;
  AdUnit(AdService& service, AdFormat format) : service_(service), format_(format) {}
  void StartLoad();
  void Finish(std::optional<AdCreative> creative, const AdError& error);

  AdService& service_;
  AdFormat format_;
  State state_ = State::Idle;
  bool showing_ = false;
  bool backoff_ = false;
  bool wantLoad_ = false;       // asked for before the service was initialised
  double resumeAt_ = 0;         // end of the back-off, real clock
  double readyAt_ = 0;          // when a packaged load completes, real clock
  std::optional<AdCreative> pending_;
  AdError pendingError_;
  uint64_t attempt_ = 0;        // tells a late server reply from the current one
  std::optional<AdCreative> creative_;
  int failuresInARow_ = 0;
  int loadsStarted_ = 0;
};

class AdService final : public WorldSystem {
 public:
  explicit AdService(World& world);
  ~AdService() override;

  // The current world's service, made on first use with the deployment's settings.
  static AdService& Get();
  static AdService* Find();

  // Where house ads come from when no server is set: called once per format when a packaged
  // load first needs them (the pictures are made then), and kept for the run. Process-wide.
  using HouseAdSource = std::function<std::vector<AdCreative>(AdFormat)>;
  static void SetHouseAds(HouseAdSource source);

  // Replaces the settings (tests and tools set up the network this way).
  void Configure(const AdSettings& settings);
  const AdSettings& Settings() const { return settings_; }

  // --- SDK-wide ----------------------------------------------------------------
  void SetCoppa(bool on) { coppa_ = on; }
  void SetGdpr(bool on) { gdpr_ = on; }
  void SetCcpa(bool on) { ccpa_ = on; }
  bool Coppa() const { return coppa_; }
  bool Gdpr() const { return gdpr_; }
  bool Ccpa() const { return ccpa_; }
  // Starts initialising; a call while one is under way joins it. Completion: Initialised.
  void Initialise();
  bool Initialised() const { return initialised_; }
  int InitialisationsStarted() const { return initsStarted_; }
  AdEvent<bool, const AdError&> InitialisedEvent;

  AdUnit& Interstitial() { return interstitial_; }
  AdUnit& Rewarded() { return rewarded_; }
  AdUnit& Unit(AdFormat f) { return f == AdFormat::Interstitial ? interstitial_ : rewarded_; }
  // Whether a card is on screen (it holds the input then).
  bool Showing() const;
  AdCardView* Card() const;
  // Server requests still under way (tests wait on this, never on the clock).
  bool NetworkIdle() const;

  int Order() const override { return -50; }  // before the UI reads this frame's pointers
  void OnFrameBegin(World& world) override;

 private:
  friend class AdUnit;
  friend class AdCardView;
  void Post(std::function<void()> event);  // delivered at the next OnFrameBegin
  double Now() const;
  AdHttp& Http();
  std::string DeviceQuery() const;
  void LoadFromServer(AdUnit& unit);
  void LoadHouseAd(AdUnit& unit);
  size_t NextHouseAd(AdFormat format, size_t count);  // the poster whose turn it is, 0..count - 1
  void CountImpression(const AdUnit& unit, const AdCreative& creative);
  const std::vector<AdCreative>& HouseAds(AdFormat format);
  void OpenCard(AdUnit& unit, AdCreative creative);
  void CardReachedEnd(AdUnit& unit);
  void CardClosed(AdUnit& unit);

  World& world_;
  AdSettings settings_;
  bool coppa_ = false, gdpr_ = false, ccpa_ = false;
  bool initialising_ = false, initialised_ = false;
  double initDoneAt_ = 0;
  int initsStarted_ = 0;
  AdUnit interstitial_{*this, AdFormat::Interstitial};
  AdUnit rewarded_{*this, AdFormat::Rewarded};
  std::deque<std::function<void()>> events_;
  std::unique_ptr<AdHttp> http_;
  std::vector<AdCreative> houseAds_[2];
  bool houseAdsMade_[2] = {false, false};
  Ref<AdCardView> card_;
  uint64_t random_ = 0x2545F4914F6CDD1Dull;
};

}  // namespace km::ads
