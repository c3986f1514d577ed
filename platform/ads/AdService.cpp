/*
 * Runs ad loading and showing as state machines that OnFrameBegin advances once a frame. A load is
 * started by AdUnit, filled either from the house ads or from the server, and both ways end in
 * AdUnit::Finish, which stores the creative or records the failure. Show hands the creative to
 * OpenCard, and the card reports back through CardReachedEnd and CardClosed. Events for the game
 * go through Post into events_ and fire at the end of OnFrameBegin, after the states have changed.
 */
#include "platform/ads/AdService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/ads/AdCard.h"
#include "platform/ads/AdCreative.h"
#include "platform/core/Prefs.h"
#include "platform/ads/AdHttp.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"

namespace km::ads {
namespace {

AdService::HouseAdSource& HouseSource() {
  static AdService::HouseAdSource source;
  return source;
}

std::string UrlEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would be invalid for isalnum and would index
  // outside kHex. A space becomes %20.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
    else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

const char* FormatName(AdFormat format) { return format == AdFormat::Interstitial ? "interstitial" : "rewarded"; }

std::string AdError::ToString() const {
  static const char* kNames[] = {"none",       "internal error", "not initialised", "no fill",
                                 "network error", "timeout",     "broken creative", "bad reply",
                                 "no ad loaded", "an ad is already on screen", "ads are switched off"};
  // The code indexes the table, so the names must stay in the order of the codes; a code outside
  // 0..10 takes the nearest name.
  std::string text = Str(kNames[std::clamp<int>(code, 0, 10)], " (", static_cast<int>(code), ")");
  if (!message.empty()) text += ": " + message;
  return text;
}

// --- the unit ----------------------------------------------------------------------------

void AdUnit::Load() {
  if (state_ != State::Idle) return;  // joins the load under way, the ready ad or the back-off
  if (!service_.initialised_) {
    // Remembered until an initialisation succeeds; OnFrameBegin then starts the load.
    wantLoad_ = true;
    return;
  }
  if (!service_.settings_.enabled) {
    service_.Post([this] { LoadFailed.Fire(AdError{AdError::Disabled, ""}); });
    return;
  }
  // Only parks the unit: OnFrameBegin starts the load once resumeAt_ is reached. With back-off
  // off, the load starts at once.
  if (backoff_ && failuresInARow_ > 0 && service_.Now() < resumeAt_) {
    state_ = State::BackingOff;
    return;
  }
  StartLoad();
}

void AdUnit::StartLoad() {
  state_ = State::Loading;
  ++loadsStarted_;
  // Raised before the request goes out, so the reply handler captures this load's own number.
  ++attempt_;
  if (service_.settings_.server.empty()) service_.LoadHouseAd(*this);
  else service_.LoadFromServer(*this);
}

void AdUnit::Finish(std::optional<AdCreative> creative, const AdError& error) {
  if (creative) {
    state_ = State::Ready;
    creative_ = std::move(creative);
    failuresInARow_ = 0;
    service_.Post([this] { Loaded.Fire(); });
    return;
  }
  // A failure leaves the unit idle and does not retry by itself. The wait applies when the next
  // Load arrives.
  state_ = State::Idle;
  ++failuresInARow_;
  const AdSettings& s = service_.settings_;
  // With a first wait of 1 s and a maximum of 30 s, the third failure gives 1 * 2^2 = 4 s, and the
  // sixth gives 32 s, cut to 30. The exponent stops at 16 so that a long run of failures cannot
  // overflow it.
  double wait = s.backoffFirst * std::pow(2.0, std::min(failuresInARow_ - 1, 16));
  resumeAt_ = service_.Now() + std::min<double>(wait, s.backoffMax);
  service_.Post([this, error] { LoadFailed.Fire(error); });
}

void AdUnit::Show() {
  if (service_.Showing()) {
    service_.Post([this] { OpenFailed.Fire(AdError{AdError::AlreadyShowing, ""}); });
    return;
  }
  if (state_ != State::Ready || !creative_) {
    service_.Post([this] { OpenFailed.Fire(AdError{AdError::NotLoaded, ""}); });
    return;
  }
  // The creative is taken out and the unit set to idle before the card opens, so each creative is
  // shown once and the next load can run behind the card.
  AdCreative shown = std::move(*creative_);
  creative_.reset();
  state_ = State::Idle;
  showing_ = true;
  service_.OpenCard(*this, std::move(shown));
}

// --- the service -------------------------------------------------------------------------

AdService::AdService(World& world) : world_(world), settings_(AdSettings::FromDeployment()) {}

AdService::~AdService() = default;

// Needs a current world; code that may run without one uses Find and checks for null.
AdService& AdService::Get() { return World::Current()->System<AdService>(); }

AdService* AdService::Find() {
  World* world = World::Current();
  return world ? world->FindSystem<AdService>() : nullptr;
}

void AdService::SetHouseAds(HouseAdSource source) { HouseSource() = std::move(source); }

void AdService::Configure(const AdSettings& settings) {
  settings_ = settings;
  while (!settings_.server.empty() && settings_.server.back() == '/') settings_.server.pop_back();
}

double AdService::Now() const { return world_.GetClock().realTime; }

void AdService::Post(std::function<void()> event) { events_.push_back(std::move(event)); }

AdHttp& AdService::Http() {
  if (!http_) http_ = std::make_unique<AdHttp>();
  return *http_;
}

bool AdService::NetworkIdle() const { return !http_ || http_->Idle(); }

bool AdService::Showing() const {
  AdCardView* card = card_.Get();
  return card && !card->Closed();
}

AdCardView* AdService::Card() const { return card_.Get(); }

void AdService::Initialise() {
  if (initialising_) return;
  initialising_ = true;
  ++initsStarted_;
  // Even a result known at once comes a little later, so a handler that starts again never spins.
  initDoneAt_ = Now() + settings_.initLatency;
}

// The order lets results travel within one frame: replies are collected first, then initialisation
// and loads move on, and the events they posted go out last.
void AdService::OnFrameBegin(World&) {
  if (http_) http_->Collect();

  if (initialising_ && Now() >= initDoneAt_) {
    initialising_ = false;
    AdError error;
    if (!settings_.enabled) error = {AdError::Disabled, "the deployment switches ads off"};
    else if (settings_.server.empty() && !HouseSource())
      error = {AdError::Internal, "no game server is set and no house ads are packaged"};
    initialised_ = !error;
    // Posted before the waiting loads start, so the game hears of the initialisation before any
    // result of those loads.
    Post([this, error] { InitialisedEvent.Fire(!error, error); });
    if (initialised_)
      for (AdUnit* unit : {&interstitial_, &rewarded_})
        if (std::exchange(unit->wantLoad_, false)) unit->Load();
  }

  for (AdUnit* unit : {&interstitial_, &rewarded_}) {
    // Starting comes before the completion test, so a packaged load with no latency can finish in
    // the same pass.
    if (unit->state_ == AdUnit::State::BackingOff && Now() >= unit->resumeAt_) unit->StartLoad();
    if (unit->state_ == AdUnit::State::Loading && settings_.server.empty() && Now() >= unit->readyAt_)
      unit->Finish(std::move(unit->pending_), unit->pendingError_);
  }

  // Handlers that ask for more (a load after a failure) see its events from the next frame on.
  std::deque<std::function<void()>> due;
  // Handlers may post while this loop runs, and pushing into a deque during iteration would
  // invalidate its iterators.
  due.swap(events_);
  for (auto& event : due) event();
}

const std::vector<AdCreative>& AdService::HouseAds(AdFormat format) {
  int f = static_cast<int>(format);
  if (!houseAdsMade_[f]) {
    // Marked before the source is asked, so an empty result is kept as well and not asked for
    // again. The source must therefore be registered before a format's first load.
    houseAdsMade_[f] = true;
    if (HouseSource())
      for (AdCreative& made : HouseSource()(format)) {
        CreativeCheck check = CheckCreative(std::move(made));
        if (check.creative) houseAds_[f].push_back(std::move(*check.creative));
        else LogWarning(Str("[AdHub] a packaged house ad is left out: ", check.problem));
      }
  }
  return houseAds_[f];
}

// The turn goes on from one run to the next: a player who races once a day would otherwise
// meet the first poster every time. Kept with the preferences, flushed with them.
size_t AdService::NextHouseAd(AdFormat format, size_t count) {
  const std::string key = Str("ads_next_", FormatName(format));
  int stored = Prefs::GetInt(key, 0);
  // The modulo copes with a list that has become shorter: a stored 5 with 3 ads gives 2, and 0 is
  // stored for the next turn. A negative value starts at 0.
  size_t next = stored > 0 ? static_cast<size_t>(stored) % count : 0;
  Prefs::SetInt(key, static_cast<int>((next + 1) % count));
  return next;
}

// The outcome is decided here but held in pending_ and pendingError_ until OnFrameBegin sees
// readyAt_ pass.
void AdService::LoadHouseAd(AdUnit& unit) {
  const auto& ads = HouseAds(unit.format_);
  unit.readyAt_ = Now() + settings_.latency;
  unit.pending_.reset();
  unit.pendingError_ = {};
  // A xorshift step; its state must not be 0, or it would stay 0.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 7;
  random_ ^= random_ << 17;
  // The top 53 bits divided by 2^53 give a value from 0 up to but not including 1, so a fillRate
  // of 1 fills every load and 0 fills none.
  double roll = static_cast<double>(random_ >> 11) / 9007199254740992.0;
  if (ads.empty()) unit.pendingError_ = {AdError::NoFill, "no house ad of this format"};
  else if (roll >= settings_.fillRate) unit.pendingError_ = {AdError::NoFill, ""};
  else {
    // NextHouseAd also stores the advance, so it is called only for a filled load; a refused one
    // does not use up a turn.
    unit.pending_ = ads[NextHouseAd(unit.format_, ads.size())];
    // Painted ahead only where cards are seen; otherwise the card paints it if it ever opens.
    if (unit.pending_->later && world_.FrameDrawn()) unit.pending_->later->PaintSoon();
  }
}

std::string AdService::DeviceQuery() const {
  // Any one of the three switches is enough to leave the identifier out; CountImpression applies
  // the same test.
  if (gdpr_ || coppa_ || ccpa_) return "";
  return "&device=" + UrlEncode(Device::Id());
}

void AdService::LoadFromServer(AdUnit& unit) {
  std::string url = Str(settings_.server, "/ads/v1/creative?format=", FormatName(unit.format_), DeviceQuery());
  uint64_t attempt = unit.attempt_;
  float timeout = settings_.timeout;
  // The handler can hold the unit by reference because it runs from Collect, called by the service
  // that owns the unit. The attempt number and state drop a reply whose load is no longer the
  // current one.
  Http().Get(url, timeout, [&unit, attempt, timeout](const HttpReply& reply) {
    if (unit.attempt_ != attempt || unit.state_ != AdUnit::State::Loading) return;  // superseded
    if (!reply.error.empty()) {
      if (reply.timedOut) unit.Finish(std::nullopt, {AdError::Timeout, Str("no answer within ", timeout, " s")});
      else unit.Finish(std::nullopt, {AdError::Network, reply.error});
      return;
    }
    // Tested before the general status check, so that an empty answer counts as no fill and not as
    // a bad reply.
    if (reply.status == 204) return unit.Finish(std::nullopt, {AdError::NoFill, ""});
    if (reply.status != 200)
      return unit.Finish(std::nullopt, {AdError::BadReply, Str("the server answered ", reply.status)});
    CreativeCheck check = ParseCreative(reply.body);
    if (!check.creative) {
      AdError::Code code = check.malformedReply ? AdError::BadReply : AdError::BadCreative;
      return unit.Finish(std::nullopt, {code, check.problem});
    }
    unit.Finish(std::move(check.creative), {});
  });
}

void AdService::CountImpression(const AdUnit& unit, const AdCreative& creative) {
  if (settings_.server.empty()) return;
  nlohmann::json body = {{"id", creative.id}, {"format", FormatName(unit.format_)}};
  if (!(gdpr_ || coppa_ || ccpa_)) body["device"] = Device::Id();
  // No completion is passed: a failed report has no effect on the unit.
  Http().Post(settings_.server + "/ads/v1/impression", body.dump(), settings_.timeout, nullptr);
}

void AdService::OpenCard(AdUnit& unit, AdCreative creative) {
  // Must come before Open, which moves the creative away.
  CountImpression(unit, creative);
  card_ = AdCardView::Open(world_, unit, std::move(creative), settings_);
  Post([&unit] { unit.Opened.Fire(); });
}

void AdService::CardReachedEnd(AdUnit& unit) {
  if (unit.format_ == AdFormat::Rewarded) Post([&unit] { unit.Earned.Fire(); });
}

void AdService::CardClosed(AdUnit& unit) {
  // Cleared at once, while Closed fires from a later OnFrameBegin. By then the card counts as
  // closed, so the handler may show another ad.
  unit.showing_ = false;
  Post([&unit] { unit.Closed.Fire(); });
}

}  // namespace km::ads
