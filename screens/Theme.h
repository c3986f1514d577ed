#pragma once
// The game's colours, shared by every screen so that one change of brand reaches them all. Each
// screen class still keeps its own named palette; the colours they have in common come from here.
// The font is screenkit::Font(): every screen's text is in it.
#include "platform/core/Math.h"

namespace theme {

inline constexpr km::vec4 Accent{0.86f, 0.13f, 0.16f, 1};     ///< the brand red: stripes, underlines, buttons
inline constexpr km::vec4 TextMain{0.96f, 0.97f, 0.99f, 1};   ///< titles and body text
inline constexpr km::vec4 TextMuted{0.58f, 0.62f, 0.70f, 1};  ///< captions and hints
inline constexpr km::vec4 Panel{0.10f, 0.11f, 0.14f, 0.99f};  ///< a dialog's card
inline constexpr km::vec4 RowBg{0.14f, 0.15f, 0.18f, 0.92f};  ///< a list row or field behind its text

}  // namespace theme
