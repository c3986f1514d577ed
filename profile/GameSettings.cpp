/*
 * Each getter reads the preference store through ReadPercent or ReadChoice, which turn a missing
 * or unusable entry into a value the caller can use without checking. Choices are stored as text:
 * the name tables turn an enum into its name on the way in, and Lookup turns the name back on the
 * way out. Setters write one key and flush straight away. ResetProgress stands apart: it deletes
 * progress entries, not settings.
 */
#include "profile/GameSettings.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Prefs.h"
#include "profile/GameProgress.h"
#include "profile/PersonalBests.h"
#include "profile/PlayerProfile.h"

namespace GameSettings {

namespace {

constexpr int kDefaultVolume = 100;

// An int setting in 0..100; a value of another type or out of range reads as the default.
int ReadPercent(const char* key) {
  if (!km::Prefs::Has(key)) return kDefaultVolume;
  // INT_MIN is the fallback handed to GetInt. It lies outside 0..100, so it can never be mistaken
  // for a usable volume.
  int v = km::Prefs::GetInt(key, INT_MIN);
  if (v == INT_MIN) {
    km::LogWarning(km::Str("settings: \"", key, "\" does not hold a whole number; using ", kDefaultVolume));
    return kDefaultVolume;
  }
  // Replaced, not clamped to the nearer end: a stored 130 and a stored -5 both read as 100.
  if (v < 0 || v > 100) {
    km::LogWarning(km::Str("settings: \"", key, "\" holds ", v, ", not a volume from 0 to 100; using ", kDefaultVolume));
    return kDefaultVolume;
  }
  return v;
}

// A named choice; a name that is not one of the choices reads as the default.
template <class T>
T ReadChoice(const char* key, T fallback, std::optional<T> (*fromName)(const std::string&)) {
  // A key that was never written is the normal first-run case, so it gives the fallback without a
  // log line.
  if (!km::Prefs::Has(key)) return fallback;
  // None of the choice names equals this marker, so getting it back means no text was read, and
  // the warning can say so.
  const std::string marker = "\x01";
  std::string stored = km::Prefs::GetString(key, marker);
  std::optional<T> parsed = stored == marker ? std::nullopt : fromName(stored);
  if (parsed) return *parsed;
  km::LogWarning(km::Str("settings: \"", key, "\" holds ", stored == marker ? std::string("no text") : "\"" + stored + "\"",
                         ", not one of its choices; using \"", Name(fallback), "\""));
  return fallback;
}

void Store(const char* key, const std::string& value) {
  km::Prefs::SetString(key, value);
  km::Prefs::Flush();
}

// The position in the table becomes the enum value. The match is exact, so "low" does not find
// "Low" and gives nullopt.
template <class T, size_t N>
std::optional<T> Lookup(const std::array<const char*, N>& names, const std::string& name) {
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<T>(i);
  return std::nullopt;
}

// Each table must keep the order of its enum's numbers: Medium is 2, so "Medium" stands at index
// 2. These strings are also what is saved; after a rename, a previously stored name would read as
// unknown.
const std::array<const char*, 4> kQualityNames = {"Auto", "Low", "Medium", "High"};
const std::array<const char*, 2> kSteeringNames = {"Left", "Right"};
const std::array<const char*, 3> kLanguageNames = {"Both", "English", "Indonesian"};
const std::array<const char*, 3> kAnalyticsNames = {"Unasked", "Yes", "No"};

}  // namespace

// The enum value is used directly as an index, so it must be one of the declared enumerators.
const char* Name(QualitySetting q) { return kQualityNames[static_cast<size_t>(q)]; }
const char* Name(SteeringSide s) { return kSteeringNames[static_cast<size_t>(s)]; }
const char* Name(TextLanguage l) { return kLanguageNames[static_cast<size_t>(l)]; }
const char* Name(AnalyticsConsent c) { return kAnalyticsNames[static_cast<size_t>(c)]; }
std::optional<QualitySetting> QualityFromName(const std::string& n) { return Lookup<QualitySetting>(kQualityNames, n); }
std::optional<SteeringSide> SteeringFromName(const std::string& n) { return Lookup<SteeringSide>(kSteeringNames, n); }
std::optional<TextLanguage> LanguageFromName(const std::string& n) { return Lookup<TextLanguage>(kLanguageNames, n); }
std::optional<AnalyticsConsent> AnalyticsFromName(const std::string& n) {
  return Lookup<AnalyticsConsent>(kAnalyticsNames, n);
}

int MusicVolume() { return ReadPercent(kMusicKey); }
int EffectsVolume() { return ReadPercent(kEffectsKey); }
QualitySetting Quality() { return ReadChoice(kQualityKey, QualitySetting::Auto, &QualityFromName); }
SteeringSide Steering() { return ReadChoice(kSteeringKey, SteeringSide::Left, &SteeringFromName); }
TextLanguage Language() { return ReadChoice(kLanguageKey, TextLanguage::Both, &LanguageFromName); }
AnalyticsConsent Analytics() {
  // Tested before ReadChoice, whose fallback here is No: without this line a player who was never
  // asked would read as having refused.
  if (!km::Prefs::Has(kAnalyticsKey)) return AnalyticsConsent::Unasked;
  // Asked and answered, but the answer is unreadable: the safe side is no.
  return ReadChoice(kAnalyticsKey, AnalyticsConsent::No, &AnalyticsFromName);
}

void SetMusicVolume(int percent) {
  // Writing clamps to the nearer end, unlike reading: -5 is stored as 0.
  km::Prefs::SetInt(kMusicKey, std::clamp(percent, 0, 100));
  km::Prefs::Flush();
}
void SetEffectsVolume(int percent) {
  km::Prefs::SetInt(kEffectsKey, std::clamp(percent, 0, 100));
  km::Prefs::Flush();
}
void SetQuality(QualitySetting q) { Store(kQualityKey, Name(q)); }
void SetSteering(SteeringSide s) { Store(kSteeringKey, Name(s)); }
void SetLanguage(TextLanguage l) { Store(kLanguageKey, Name(l)); }
void SetAnalytics(AnalyticsConsent c) { Store(kAnalyticsKey, Name(c)); }

void ResetProgress() {
  GameProgress::ResetProgress();
  // Covers the keys "skin2" up to "skin" followed by BikeCount, inclusive.
  for (int motor = 2; motor <= PlayerProfile::BikeCount; ++motor) km::Prefs::Delete("skin" + std::to_string(motor));
  km::Prefs::Delete(PlayerProfile::K_OWNED);
  PersonalBests::ClearAll();
  // One flush follows all the deletions. If it fails, only a warning is logged and nothing deleted
  // is put back.
  if (!km::Prefs::Flush()) km::LogWarning("settings: the progress reset could not be written to disk");
  km::Log("settings: progress reset (owned motors, unlocked tracks, best times)");
}

}  // namespace GameSettings
