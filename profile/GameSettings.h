#pragma once
// The player's settings, kept in the preference store under keys of their own and read afresh
// on every call (like GameProgress: nothing cached, every write flushed at once). This is the
// record only; what a setting does to the game (the mixer, the picture, the touch controls) is
// applied by frontend/SettingsApply. The difficulty keeps its own record (race/RaceDifficulty).
//
//   key                  stored as                               default   anything else stored
//   "km_music_volume"    int percent 0..100                      100       logged, default
//   "km_effects_volume"  int percent 0..100                      100       logged, default
//   "km_quality"         "Auto", "Low", "Medium" or "High"       "Auto"    logged, default
//   "km_steering"        "Left" or "Right"                       "Left"    logged, default
//   "km_language"        "Both", "English" or "Indonesian"       "Both"    logged, default
//   "km_analytics"       "Unasked", "Yes" or "No"                "Unasked" logged, "No"
//
// A damaged value is never rewritten by a read: the file keeps what it had until the player
// changes that setting.
#include <optional>
#include <string>

enum class QualitySetting { Auto = 0, Low = 1, Medium = 2, High = 3 };
enum class SteeringSide { Left = 0, Right = 1 };
// Which lines of the game's two-language texts are shown: both (Indonesian above English, as
// the game always showed them), or one of the two alone.
enum class TextLanguage { Both = 0, English = 1, Indonesian = 2 };
// Whether the player lets usage analytics leave the device. Until they answer, nothing does.
enum class AnalyticsConsent { Unasked = 0, Yes = 1, No = 2 };

namespace GameSettings {
inline constexpr const char* kMusicKey = "km_music_volume";
inline constexpr const char* kEffectsKey = "km_effects_volume";
inline constexpr const char* kQualityKey = "km_quality";
inline constexpr const char* kSteeringKey = "km_steering";
inline constexpr const char* kLanguageKey = "km_language";
inline constexpr const char* kAnalyticsKey = "km_analytics";
inline constexpr int kVolumeStep = 10;  // percent per step of the panel's volume rows

int MusicVolume();    // percent 0..100
int EffectsVolume();  // percent 0..100
QualitySetting Quality();
SteeringSide Steering();
TextLanguage Language();
// A damaged value reads as No: a yes is never assumed.
AnalyticsConsent Analytics();

// Each clamps or checks its value, stores it and flushes the store.
void SetMusicVolume(int percent);
void SetEffectsVolume(int percent);
void SetQuality(QualitySetting q);
void SetSteering(SteeringSide s);
void SetLanguage(TextLanguage l);
// The record alone; OnlineNames::SetAnalyticsConsent also starts or stops the uploads.
void SetAnalytics(AnalyticsConsent c);

const char* Name(QualitySetting q);
const char* Name(SteeringSide s);
const char* Name(TextLanguage l);
const char* Name(AnalyticsConsent c);
std::optional<QualitySetting> QualityFromName(const std::string& name);
std::optional<SteeringSide> SteeringFromName(const std::string& name);
std::optional<TextLanguage> LanguageFromName(const std::string& name);
std::optional<AnalyticsConsent> AnalyticsFromName(const std::string& name);

// Clears the player's progress: owned motors, unlocked tracks and best times. The racing name,
// the device's identity, the race counters and every setting stay.
void ResetProgress();
}  // namespace GameSettings
