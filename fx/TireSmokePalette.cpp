/*
 * Looks up a smoke colour by bike number, reading the optional JSON record on the first request
 * and keeping the result for later ones. A record that fails validation is dropped whole, so the
 * colours come either from the file or from the built-in list, never a mix. The cache is two plain
 * globals without a lock.
 */
#include "fx/TireSmokePalette.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Resources.h"

namespace {
std::unique_ptr<TireSmokePalette> g_inst;
// Kept apart from the pointer, so an absent or rejected file is not looked for again on each
// request.
bool g_loaded = false;

std::unique_ptr<TireSmokePalette> Parse(const std::string& text) {
  // With exceptions turned off, malformed text yields a discarded value, which the next test
  // catches.
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("playerColors") || !doc["playerColors"].is_array()) {
    km::LogWarning("TireSmokePalette: the packaged record is not {\"playerColors\": [...]}; built-in colours used");
    return nullptr;
  }
  auto palette = std::make_unique<TireSmokePalette>();
  // A new palette starts filled with DEFAULTS, so it is emptied before the file's colours are
  // appended.
  palette->playerColors.clear();
  for (const auto& entry : doc["playerColors"]) {
    if (!entry.is_array() || entry.size() < 3 || entry.size() > 4 ||
        !std::all_of(entry.begin(), entry.end(), [](const auto& c) { return c.is_number(); })) {
      km::LogWarning("TireSmokePalette: a colour is not [r, g, b] or [r, g, b, a]; built-in colours used");
      return nullptr;
    }
    palette->playerColors.emplace_back(entry[0].get<float>(), entry[1].get<float>(), entry[2].get<float>(),
                                       entry.size() == 4 ? entry[3].get<float>() : 1.0f);
  }
  return palette;
}
}  // namespace

const std::vector<km::vec4> TireSmokePalette::DEFAULTS = {
    {1.00f, 1.00f, 1.00f, 1}, {0.10f, 0.45f, 0.12f, 1}, {0.45f, 0.78f, 1.00f, 1},
    {1.00f, 0.45f, 0.75f, 1}, {1.00f, 0.92f, 0.15f, 1}, {0.92f, 0.13f, 0.13f, 1},
};

const TireSmokePalette* TireSmokePalette::Loaded() {
  if (!g_loaded) {
    g_loaded = true;
    // The palette file is optional: without one the defaults stand, with nothing to report.
    if (km::Resources::FindFile("TireSmokePalette", {".json"}))
      if (auto text = km::Resources::ReadText("TireSmokePalette", {".json"})) g_inst = Parse(*text);
  }
  return g_inst.get();
}

km::vec4 TireSmokePalette::PlayerColor(int motorIdx) {
  const TireSmokePalette* palette = Loaded();
  const auto& colors = palette && !palette->playerColors.empty() ? palette->playerColors : DEFAULTS;
  // Bike numbers start at 1. With the six built-in colours, bike 10 clamps to index 5, the last
  // entry.
  return colors[std::clamp(motorIdx - 1, 0, static_cast<int>(colors.size()) - 1)];
}

void TireSmokePalette::ResetForTests() {
  g_inst.reset();
  g_loaded = false;
}
