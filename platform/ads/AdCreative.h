#pragma once
// Creatives as the game server sends them, checked before a card may show them:
//
//   { "id": "track-02",            letters, digits, '-' and '_', 1..40 of them
//     "title": "Harbour Night Run", text, shown literally; control characters are dropped,
//     "cta": "RACE IT",             at most 48 (title) and 20 (cta) characters are kept
//     "image": "<base64 PNG>",      32..2048 pixels each way
//     "accent": [0.86, 0.13, 0.16]  optional colour of the card's button, 0..1 each }
//
// Anything else in the object is ignored. A creative that fails a check is refused with the
// reason, so the load fails as a broken creative and the card never sees it.
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdTypes.h"

namespace km::ads {

struct CreativeCheck {
  std::optional<AdCreative> creative;
  std::string problem;          // why it was refused
  bool malformedReply = false;  // the reply itself is not a creative object (rather than a bad one)
};

// Reads one creative from a server reply body.
CreativeCheck ParseCreative(const std::string& json);
// Checks a creative made in the game (a packaged house ad) by the same rules.
CreativeCheck CheckCreative(AdCreative creative);

// Text shown on a card: control characters removed, at most `maxChars` characters kept.
std::string CleanAdText(const std::string& utf8, size_t maxChars);
std::string Base64Encode(const std::vector<unsigned char>& bytes);
std::optional<std::vector<unsigned char>> Base64Decode(const std::string& text);

}  // namespace km::ads
