// Race screens of RaceManager: badge, countdown, live standings and finish panel.
// Drawn with the UI toolkit once it is part of the build; until then the flow runs without them.
#include "race/RaceManager.h"

const km::vec4 RaceManager::Accent{0.86f, 0.13f, 0.16f, 1.0f};
const km::vec4 RaceManager::PanelDark{0.05f, 0.06f, 0.09f, 0.82f};
const km::vec4 RaceManager::TextMuted{0.62f, 0.66f, 0.74f, 1.0f};

void RaceManager::BuildUI() {}
void RaceManager::UpdateLeaderboard() {}
void RaceManager::UpdateHud() {}
void RaceManager::ShowCountdown(const std::string&, const km::vec4&) {}
void RaceManager::HideCountdown() {}
void RaceManager::ShowFinishPanel(const std::string&, const std::vector<RaceParticipant*>&) {}
void RaceManager::SetRestartButton(const std::string&, const km::vec4&, bool) {}
void RaceManager::SetUnlockBanner(bool, const std::string&, const km::vec4&) {}
