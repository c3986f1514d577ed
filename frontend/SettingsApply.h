#pragma once
// What the player's settings (profile/GameSettings) do to the running game. Each is applied at
// start-up and again whenever the settings panel changes it, so a change is heard and seen at
// once and a restart comes back the same:
//   music and effects volume   the mixer's two volume controls
//   quality                    Auto lets the automatic stepper choose; a level pins it there
//   steering side              every set of touch controls, now and in each scene that loads
//   language                   read by the screens as they build their texts (frontend/Bilingual)
// The difficulty is read by every race as it loads (race/RaceDifficulty).
#include "profile/GameSettings.h"

namespace km {
class World;
}

namespace SettingsApply {
void Audio();
void Picture();
void Controls(km::World& world);
void All(km::World& world);
// The stepper's level a setting pins (-1: Auto, the stepper chooses).
int QualityLevelFor(QualitySetting q);
// Start-up hook: applies everything once and keeps the touch controls of every scene loaded
// later on the player's side.
void Bootstrap();
}  // namespace SettingsApply
